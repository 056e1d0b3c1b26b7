/*
 * Checks moving files to the trash and copying them under a free name. A trashed file ends up in
 * files/, with a record of its old path and deletion time in info/, and the tests read both back.
 * Paths are passed as bytes, because a file name need not be valid text. Almost everything happens
 * in temporary folders; the test for a second file system also writes to the trash of /dev/shm and
 * cleans up there itself.
 */
#include "core/Trash.h"
#include "core/UniqueCopy.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read by the path's own bytes, which a QString may not hold.
QByteArray readBytes(const QByteArray& path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY);
    char buffer[4096];
    // With a failed open the condition stops before read, so the result is empty, the same as for
    // an empty file.
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, n);
    if (fd >= 0)
        ::close(fd);
    return data;
}

// The '=' belongs to the comparison, so "Path" does not match a longer key. For "Path=/a" the
// value starts at 4 + 1 = 5. The value is returned as it stands, still percent-encoded, and a
// missing key gives an empty one.
QByteArray infoValue(const QByteArray& infoPath, const QByteArray& key)
{
    for (const QByteArray& line : readBytes(infoPath).split('\n'))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return {};
}

class TrashTest : public ::testing::Test
{
protected:
    // Must stay the first member: members are initialised in the order of their declaration, and
    // the two paths below are built from this folder.
    QTemporaryDir m_dir;
    // SetUp does not create this folder, so the first move has to make it, including its parent.
    QString m_home = m_dir.path() + QStringLiteral("/data/Trash");
    TrashPlaces places() const { return {QFile::encodeName(m_home)}; }
    QString m_pictures = m_dir.path() + QStringLiteral("/pictures");
    void SetUp() override { QDir().mkpath(m_pictures); }
};

// The file and its .trashinfo, as a file manager reads them; a second file of the same name gets a
// number, and a file in the trash without its .trashinfo is never replaced.
TEST_F(TrashTest, AFileGoesIntoTheHomeTrashWithItsRecordAndNothingIsReplaced)
{
    const QDateTime when(QDate(2027, 1, 4), QTime(9, 8, 7));
    const struct
    {
        QString name;
        QByteArray content;
        QString expectedName;
    } cases[] = {
        {QStringLiteral("photo.jpg"), "first", QStringLiteral("photo.jpg")},
        {QStringLiteral("photo.jpg"), "second", QStringLiteral("photo.2.jpg")},
        {QStringLiteral("photo.jpg"), "fourth", QStringLiteral("photo.4.jpg")}, // photo.3.jpg: an orphan
        {QStringLiteral("noextension"), "x", QStringLiteral("noextension")},
        {QStringLiteral("a b%c.jpg"), "spaces", QStringLiteral("a b%c.jpg")},
    };
    bool orphanPlanted = false;
    // The cases build on each other: the second photo.jpg meets the first in the trash, and the
    // third also meets photo.2.jpg and the orphan. Their order must not change.
    for (const auto& c : cases) {
        if (c.expectedName == QLatin1String("photo.4.jpg") && !orphanPlanted) {
            // Planted only now because files/ does not exist before the first move.
            WriteFileBytes(m_home + QStringLiteral("/files/photo.3.jpg"), "orphan");
            orphanPlanted = true;
        }
        const QString file = m_pictures + QLatin1Char('/') + c.name;
        WriteFileBytes(file, c.content);
        const TrashOutcome outcome = MoveToTrash(QFile::encodeName(file), places(), when);
        ASSERT_TRUE(outcome.ok()) << c.name.toStdString() << " " << int(outcome.status);
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(outcome.trashedPath, QFile::encodeName(m_home + QStringLiteral("/files/") + c.expectedName));
        EXPECT_EQ(ReadFileBytes(QFile::decodeName(outcome.trashedPath)), c.content);
        EXPECT_EQ(outcome.infoPath,
            QFile::encodeName(m_home + QStringLiteral("/info/") + c.expectedName + QStringLiteral(".trashinfo")));
        EXPECT_TRUE(ReadFileBytes(QFile::decodeName(outcome.infoPath)).startsWith("[Trash Info]\n"));
        // The name "a b%c.jpg" passes only if its percent sign is escaped as well, since decoding
        // would otherwise take it for the start of an escape.
        EXPECT_EQ(QByteArray::fromPercentEncoding(infoValue(outcome.infoPath, "Path")), QFile::encodeName(file));
        EXPECT_EQ(infoValue(outcome.infoPath, "DeletionDate"), "2027-01-04T09:08:07");
    }
    EXPECT_EQ(ReadFileBytes(m_home + QStringLiteral("/files/photo.3.jpg")), "orphan");
    // Trying number 3 must not leave a record behind, or the orphan would appear to come from the
    // pictures folder.
    EXPECT_FALSE(QFileInfo::exists(m_home + QStringLiteral("/info/photo.3.jpg.trashinfo")));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(m_home).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the trash is the user's alone";
}

// A name of bytes that are not UTF-8 is trashed and recorded byte for byte.
TEST_F(TrashTest, ANameThatIsNotUtf8IsRecordedAsItsBytes)
{
    // Neither \xe9 before a blank nor \xff can occur in UTF-8, so a detour through QString could
    // change the name. That is why the file is made and looked up with system calls.
    const QByteArray raw = QFile::encodeName(m_pictures) + "/caf\xe9 \xff.jpg";
    {
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "latin1", 6), 6);
        ::close(fd);
    }
    const TrashOutcome outcome = MoveToTrash(raw, places());
    ASSERT_TRUE(outcome.ok()) << int(outcome.status);
    EXPECT_EQ(outcome.trashedPath, QFile::encodeName(m_home) + "/files/caf\xe9 \xff.jpg");
    struct stat st = {};
    EXPECT_EQ(::lstat(outcome.trashedPath.constData(), &st), 0);
    EXPECT_NE(::lstat(raw.constData(), &st), 0);
    const QByteArray path = infoValue(outcome.infoPath, "Path");
    EXPECT_EQ(QByteArray::fromPercentEncoding(path), raw);
    // Bytes above 127 fail this check whether char is signed or not: they are either negative or
    // too large.
    for (const char c : path)
        EXPECT_TRUE(c > ' ' && c < 127) << "escaped: " << path.constData();
}

TEST_F(TrashTest, WhatIsNoFileOrHasNoSafeTrashStaysWhereItIs)
{
    EXPECT_EQ(MoveToTrash(QFile::encodeName(m_pictures + QStringLiteral("/none.jpg")), places()).status,
        TrashOutcome::Status::Missing);
    // A folder is refused even though it exists, and it must still be there afterwards.
    EXPECT_EQ(MoveToTrash(QFile::encodeName(m_pictures), places()).status, TrashOutcome::Status::NotAFile);
    EXPECT_TRUE(QFileInfo(m_pictures).isDir());

    // A trash that is a link (planted, or pointing elsewhere) is not trusted.
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    // The link itself is m_home, so its parent folder has to exist before the link can be made.
    QDir().mkpath(m_dir.path() + QStringLiteral("/data"));
    ASSERT_TRUE(QFile::link(elsewhere, m_home));
    const QString file = m_pictures + QStringLiteral("/kept.jpg");
    WriteFileBytes(file, "kept");
    EXPECT_EQ(MoveToTrash(QFile::encodeName(file), places()).status, TrashOutcome::Status::NoTrash);
    EXPECT_EQ(ReadFileBytes(file), "kept");
    // The refusal has to come before anything is written, otherwise files/ or info/ would turn up
    // in the folder behind the link.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// A file on another file system goes into that file system's own trash, with a relative Path.
TEST_F(TrashTest, AFileOnAnotherFileSystemGoesIntoItsOwnTrash)
{
    struct stat shm = {}, tmp = {};
    // The test needs two different devices, as a move within one file system would go to the home
    // trash. GTEST_SKIP ends the test here.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(m_dir.path()).constData(), &tmp) != 0
        || shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable second file system (/dev/shm) here";
    QTemporaryDir other(QStringLiteral("/dev/shm/bdtrash-XXXXXX"));
    const QString file = other.path() + QStringLiteral("/far.jpg");
    WriteFileBytes(file, "far away");
    const QString topTrash = QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid());
    // The user may already have a trash there with files of their own, so it is removed at the end
    // only if this test brought it about.
    const bool existed = QFileInfo::exists(topTrash);
    const TrashOutcome outcome = MoveToTrash(QFile::encodeName(file), places());
    ASSERT_TRUE(outcome.ok()) << int(outcome.status) << " " << outcome.error;
    EXPECT_EQ(outcome.trashedPath, QFile::encodeName(topTrash + QStringLiteral("/files/far.jpg")));
    EXPECT_EQ(ReadFileBytes(QFile::decodeName(outcome.trashedPath)), "far away");
    // The recorded path is relative to the top of the file system: the 9 characters of "/dev/shm/"
    // are cut off.
    EXPECT_EQ(QByteArray::fromPercentEncoding(infoValue(outcome.infoPath, "Path")),
        QFile::encodeName(file.mid(QStringLiteral("/dev/shm/").size())));
    EXPECT_FALSE(QFileInfo::exists(m_home)) << "the home trash is not used";
    // The trashed file lies outside the temporary folder, whose automatic removal would not reach
    // it.
    QFile::remove(QFile::decodeName(outcome.trashedPath));
    QFile::remove(QFile::decodeName(outcome.infoPath));
    if (!existed)
        QDir(topTrash).removeRecursively();
}

// A copy never replaces a file: the second copy of a name gets a number; the bytes and the
// modification time are the original's.
TEST(UniqueCopy, CopiesGetAFreeNameAndKeepBytesAndTime)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/photo.jpg");
    WriteFileBytes(file, QByteArray(200000, 'p'));
    // A time long past tells a kept modification time from that of a copy made just now.
    const QDateTime old(QDate(2020, 5, 6), QTime(7, 8, 9));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    f.close();
    const QString favourites = dir.path() + QStringLiteral("/Pictures/Backdrift Favorites");
    QDir().mkpath(favourites);
    // Takes number 2 in advance: the first copy keeps the plain name, the second has to pass over
    // 2 to 3, and the third becomes 4.
    WriteFileBytes(favourites + QStringLiteral("/photo (2).jpg"), "someone else's");
    const QString expected[]
        = {QStringLiteral("photo.jpg"), QStringLiteral("photo (3).jpg"), QStringLiteral("photo (4).jpg")};
    for (const QString& name : expected) {
        const CopyOutcome outcome = CopyIntoFolder(QFile::encodeName(file), favourites);
        ASSERT_TRUE(outcome.ok()) << int(outcome.status);
        EXPECT_EQ(outcome.copyPath, QFile::encodeName(favourites + QLatin1Char('/') + name));
        EXPECT_EQ(readBytes(outcome.copyPath), ReadFileBytes(file));
        EXPECT_EQ(QFileInfo(QFile::decodeName(outcome.copyPath)).lastModified(), old);
    }
    EXPECT_EQ(ReadFileBytes(favourites + QStringLiteral("/photo (2).jpg")), "someone else's");
    EXPECT_EQ(
        CopyIntoFolder(QFile::encodeName(dir.path()) + "/none.jpg", favourites).status, CopyOutcome::Status::Missing);
    // Without an extension the number goes to the end; in "photo (3).jpg" it stands before the
    // dot.
    EXPECT_EQ(NumberedName("README", 2), "README (2)");
}

} // namespace
