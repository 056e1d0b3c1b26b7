/*
 * Checks setting a lock screen picture from outside, by reading back what another program sees.
 * The GNOME test changes the picture several times and asks the gsettings tool, over a private
 * session bus, what is stored. The Plasma test puts a recording kwriteconfig5 script first on PATH
 * and compares the argument lists it logged. The bus has to exist before the first gsettings call,
 * and the fixture restores PATH after each test, so a script placed by one test is not found by
 * the next.
 */
#include <gtest/gtest.h>

#include "desktop/LockScreen.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/SessionBus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Reads the key in a separate process, so a value held only in this process's memory would not
// show up. The result keeps the quotes gsettings prints around strings. If the tool does not
// start, the result is empty.
QString gsettings(const char* schema, const char* key)
{
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QLatin1String(schema), QLatin1String(key)});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A kwriteconfig that records each call's arguments (NUL after each, a line per call) and ends with
// `status`.
void writeKwriteconfig(const QString& path, const QString& record, int status)
{
    // printf repeats its format for each argument, so the arguments a and b c are recorded as a,
    // NUL, b c, NUL, and spaces inside an argument stay distinguishable from the gaps between
    // them.
    WriteFileBytes(path,
        QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" >> '%1'\necho >> '%1'\nexit %2\n")
            .arg(record)
            .arg(status)
            .toUtf8());
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

class LockScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Held by a static pointer that is not deleted, so the bus outlives every test in the
        // suite.
        static PrivateSessionBus* bus = new PrivateSessionBus;
        ASSERT_TRUE(bus->IsRunning());
    }
    void SetUp() override
    {
        m_picture = m_dir.path() + QStringLiteral("/slide.bmp");
        WriteFileBytes(m_picture, "BM the slide");
        m_bin = m_dir.path() + QStringLiteral("/bin");
        QDir().mkpath(m_bin);
        // Prepended, not replaced: the test's own bin folder wins, while gsettings and the shell
        // are still found further along.
        qputenv("PATH", QFile::encodeName(m_bin) + ':' + m_savedPath);
    }
    void TearDown() override { qputenv("PATH", m_savedPath); }

    // Must stay declared before m_aliases, whose initialiser uses its path.
    QTemporaryDir m_dir;
    QString m_picture;
    QString m_bin;
    QByteArray m_aliases = QFile::encodeName(m_dir.path()) + "/lock";
    QByteArray m_savedPath = qgetenv("PATH");
};

} // namespace

// The GNOME lock screen through the real dconf service: a new name at every change, holding the
// slide; the desktop's own background key is not touched.
TEST_F(LockScreenTest, GnomeGetsANewNameAtEveryChangeAndTheBackgroundStays)
{
    ASSERT_TRUE(HasLockScreenPicture("gnome"));
    const QString background = gsettings("org.gnome.desktop.background", "picture-uri");
    const std::unique_ptr<ILockScreen> lock = LoadLockScreen("gnome", m_aliases);
    ASSERT_NE(lock, nullptr);
    // Starting from the value stored before the loop makes the first change count as well.
    QString previous = gsettings("org.gnome.desktop.screensaver", "picture-uri");
    for (int change = 0; change < 3; ++change) {
        // The path stays the same while the bytes differ, so only the content tells one change
        // from the next.
        WriteFileBytes(m_picture, "BM slide " + QByteArray::number(change));
        const LockScreenResult result = lock->SetPicture(QFile::encodeName(m_picture));
        ASSERT_TRUE(result.ok()) << int(result.status) << " " << result.error;
        const QString value = gsettings("org.gnome.desktop.screensaver", "picture-uri");
        EXPECT_NE(value, previous) << "change " << change;
        const QString file = QUrl(value.mid(1, value.size() - 2)).toLocalFile();
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFile::decodeName(m_aliases));
        EXPECT_EQ(ReadFileBytes(file), "BM slide " + QByteArray::number(change));
        EXPECT_EQ(gsettings("org.gnome.desktop.screensaver", "picture-options"), QStringLiteral("'centered'"));
        previous = value;
    }
    EXPECT_EQ(gsettings("org.gnome.desktop.background", "picture-uri"), background);
}

// Plasma's locker file, written by its own tool with exact argument lists; a tool that fails makes
// the change fail with its status.
TEST_F(LockScreenTest, PlasmaWritesTheLockersFileThroughKwriteconfig)
{
    EXPECT_FALSE(HasLockScreenPicture("kde")) << "no kwriteconfig on PATH";
    EXPECT_EQ(LoadLockScreen("kde", m_aliases), nullptr);
    const QString record = m_dir.path() + QStringLiteral("/calls");
    writeKwriteconfig(m_bin + QStringLiteral("/kwriteconfig5"), record, 0);
    ASSERT_TRUE(HasLockScreenPicture("kde"));
    const std::unique_ptr<ILockScreen> lock = LoadLockScreen("kde", m_aliases);
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(lock->SetPicture(QFile::encodeName(m_picture)).ok());
    // Each call ends in a newline, so the split leaves an empty last item, which is dropped before
    // counting.
    QList<QByteArray> calls = ReadFileBytes(record).split('\n');
    calls.removeAll(QByteArray());
    ASSERT_EQ(calls.size(), 3);
    // Joins arguments in the form the script records, a NUL after each one, so whole calls can be
    // compared byte for byte.
    const auto args = [](std::initializer_list<const char*> list) {
        QByteArray joined;
        for (const char* a : list)
            joined += QByteArray(a) + '\0';
        return joined;
    };
    const QByteArray head = args({"--file", "kscreenlockerrc", "--group", "Greeter"});
    const QByteArray image = args({"--group", "Wallpaper", "--group", "org.kde.image", "--group", "General"});
    EXPECT_EQ(calls[0], head + args({"--key", "WallpaperPlugin", "org.kde.image"}));
    const QByteArray imageKey = head + image + args({"--key", "Image"});
    ASSERT_TRUE(calls[1].startsWith(imageKey + "file://")) << calls[1].constData();
    // The file name inside the URI is not fixed in advance, so it is cut out of the recorded call,
    // without its closing NUL, and then expected again for PreviewImage.
    const QByteArray uri = calls[1].mid(imageKey.size()).chopped(1);
    EXPECT_EQ(calls[2], head + image + args({"--key", "PreviewImage"}) + uri + '\0');
    EXPECT_EQ(ReadFileBytes(QUrl(QString::fromUtf8(uri)).toLocalFile()), "BM the slide");

    // Same tool path, but now it exits with 3, which has to come back as the error.
    writeKwriteconfig(m_bin + QStringLiteral("/kwriteconfig5"), record, 3);
    const LockScreenResult failed = LoadLockScreen("kde", m_aliases)->SetPicture(QFile::encodeName(m_picture));
    EXPECT_EQ(failed.status, LockScreenResult::Status::WriteFailed);
    EXPECT_EQ(failed.error, 3);
}

TEST_F(LockScreenTest, DesktopsWithoutALockScreenPictureHaveNone)
{
    for (const char* route : {"x11", "sway", "wlroots", "xfce", "lxqt", "mate", "cinnamon", "hyprland", "none"}) {
        EXPECT_FALSE(HasLockScreenPicture(route)) << route;
        EXPECT_EQ(LoadLockScreen(route, m_aliases), nullptr) << route;
    }
}
