// The writers' temporaries: one name pattern, and the clean-up at the first instance's start that
// removes what killed runs left behind and nothing else.
#include "base/ReplacementFile.h"
#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the link's own text without resolving it, so a dangling link still gives its target.
// readlink() adds no terminator, hence the zeroed buffer with one byte held back. A path that is
// missing or is no link gives an empty string.
std::string linkTarget(const QString& link)
{
    char buffer[PATH_MAX] = {};
    return ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer - 1) > 0 ? buffer : "";
}

// Hidden entries count because the temporaries start with a dot, and System brings in dangling
// links. Sorting by name lets a test compare the result with a fixed list.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A writer that dies (as by kill -9) after making its temporary, before renaming it: what stays.
QString abandonedTemporary(const QString& finalPath)
{
    // The listing must be taken before the fork: the temporary's name has a random part, so it can
    // only be found as the entry that was not there before.
    const QStringList before = entries(QFileInfo(finalPath).path());
    const pid_t child = ::fork();
    if (child == 0) {
        // The child writes but never finishes the replacement, so the final name does not appear.
        // Its exit status tells the parent whether the temporary was open.
        CReplacementFile file(QFile::encodeName(finalPath).toStdString(), 0600);
        file.Write("half", 4);
        ::_exit(file.IsOpen() ? 0 : 1); // no destructor runs, as in a killed process
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WIFEXITED is checked as well, since a child ended by a signal has no exit status to read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const QString& name : entries(QFileInfo(finalPath).path())) {
        if (!before.contains(name))
            return name;
    }
    // An empty name means that nothing new appeared; the caller has to check for it.
    return {};
}

TEST(WriterTempTest, OnlyTheWritersTemporariesAreRemovedAndNoLinkIsFollowed)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/f");
    // Lies beside the cleaned folder, not in it, so it can only be harmed through the link made
    // below.
    const QString outside = dir.path() + QStringLiteral("/outside.txt");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFileBytes(outside, "keep");

    const QString fromWriter = abandonedTemporary(folder + QStringLiteral("/backdrift.ini"));
    ASSERT_FALSE(fromWriter.isEmpty());
    // Only the file name of the result is kept, so the file can be made in the test folder. This
    // ties the names that writers generate to the pattern that the clean-up accepts.
    const QString random = QFileInfo(QString::fromStdString(WriterTemp::RandomName("x/slide-a.bmp"))).fileName();
    const struct
    {
        QString name;
        char type; // 'f' file, 'd' folder, 'l' link to outside.txt
        bool removed;
    } cases[] = {
        {fromWriter, 'f', true},
        {random, 'f', true},
        {QStringLiteral(".slide.bmp.bdtmp-a1B2c3"), 'f', true},
        {QStringLiteral("slide.bmp.bdtmp-a1B2c3"), 'f', false}, // no leading dot
        {QStringLiteral(".slide.bmp.bdtmp-a1B2c"), 'f', false}, // five characters
        {QStringLiteral(".slide.bmp.bdtmp-a1B2c34"), 'f', false},
        {QStringLiteral(".slide.bmp.bdtmp-a1B-c3"), 'f', false},
        {QStringLiteral(".slide.bmp.BDTMP-a1B2c3"), 'f', false},
        {QStringLiteral(".bdtmp-a1B2c3"), 'f', false},    // no final name
        {QStringLiteral("slide.bmp.a1B2c3"), 'f', false}, // a user's file (and the old pattern)
        {QStringLiteral("backdrift.ini"), 'f', false},
        {QStringLiteral(".notes.bdtmp-a1B2c3"), 'd', false},
        {QStringLiteral(".link.bdtmp-a1B2c3"), 'l', false},
    };
    for (const auto& c : cases) {
        const QString path = folder + QLatin1Char('/') + c.name;
        // The dead writer's file is there already and keeps its real content; the other files are
        // made here.
        if (c.type == 'f' && !QFile::exists(path)) {
            WriteFileBytes(path, "x");
        } else if (c.type == 'd') {
            // The entry inside makes a removal that goes into folders show up, even if the outer
            // name were spared.
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
        } else if (c.type == 'l') {
            // The link's name fits the pattern in full, so only its being a link can spare it.
            ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0);
        }
    }

    const std::vector<std::string> removed = WriterTemp::RemoveStale(QFile::encodeName(folder).toStdString());
    for (const auto& c : cases) {
        struct stat st = {};
        // lstat() looks at the entry itself. A check that follows links would report on
        // outside.txt instead of the link.
        EXPECT_EQ(::lstat(QFile::encodeName(folder + QLatin1Char('/') + c.name).constData(), &st) != 0, c.removed)
            << c.name.toStdString();
    }
    // Matches the three rows marked true, so the returned list names no entry beyond those
    // expected to go.
    EXPECT_EQ(removed.size(), 3u);
    EXPECT_EQ(ReadFileBytes(outside), QByteArray("keep"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/.notes.bdtmp-a1B2c3/inner")));
}

TEST(WriterTempTest, TheFirstStartCleansTheUserFolderAndBesideItsOwnEntriesOnly)
{
    // The test environment's XDG folders: the user folder, autostart and systemd user units.
    TestEnvironment env;
    const QString user = GetUserFolder(true);
    const QString autostart = env.configHome() + QStringLiteral("/autostart");
    const QString units = env.configHome() + QStringLiteral("/systemd/user");
    const QString dotfiles = env.root() + QStringLiteral("/dotfiles");
    for (const QString& folder : {autostart, units, dotfiles})
        ASSERT_TRUE(QDir().mkpath(folder));
    // The settings file links into a dotfiles folder, where its temporaries are made.
    WriteFileBytes(dotfiles + QStringLiteral("/my.ini"), "[General]\n");
    // symlink() fails if the name is taken, so this also requires that no settings file exists
    // yet.
    ASSERT_EQ(::symlink(QFile::encodeName(dotfiles + QStringLiteral("/my.ini")).constData(),
                  QFile::encodeName(GetSettingsFilePath()).constData()),
        0);
    const QString title = GetProgramTitle();
    const struct
    {
        // In the user folder a temporary goes whatever its final name is. Elsewhere the final name
        // must be one of the program's own: .my.ini.bdtmp-Q1w2e3 goes, .other.ini.bdtmp-Q1w2e3
        // beside it stays. The last row has an own name but lies in a folder where no such entry
        // was passed.
        QString path;
        bool removed;
    } cases[] = {
        {user + QStringLiteral("/.slide.bmp.bdtmp-000000"), true},
        {user + QStringLiteral("/.anything.bdtmp-abcdef"), true},
        {dotfiles + QStringLiteral("/.my.ini.bdtmp-Q1w2e3"), true},
        {dotfiles + QStringLiteral("/.other.ini.bdtmp-Q1w2e3"), false},
        {autostart + QStringLiteral("/.") + title + QStringLiteral(".desktop.bdtmp-abc123"), true},
        {autostart + QStringLiteral("/.other.desktop.bdtmp-abc123"), false},
        {units + QStringLiteral("/.") + title + QStringLiteral(".service.bdtmp-abc123"), true},
        {units + QStringLiteral("/.") + title + QStringLiteral(".timer.bdtmp-abc123"), true},
        {units + QStringLiteral("/.other.service.bdtmp-abc123"), false},
        {env.configHome() + QStringLiteral("/.") + title + QStringLiteral(".desktop.bdtmp-abc123"), false},
    };
    for (const auto& c : cases)
        WriteFileBytes(c.path, "x");

    // The arguments are final paths, not temporaries. The settings file is not among them, yet its
    // row in the dotfiles folder must go, so the function has to follow that link by itself.
    RemoveStaleTemporaries({autostart + QLatin1Char('/') + title + QStringLiteral(".desktop"),
        units + QLatin1Char('/') + title + QStringLiteral(".service"),
        units + QLatin1Char('/') + title + QStringLiteral(".timer")});
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(c.path), !c.removed) << c.path.toStdString();
    // The clean-up works beside the link's target, so both the link and the file behind it must
    // come through unchanged.
    EXPECT_EQ(linkTarget(GetSettingsFilePath()), QFile::encodeName(dotfiles + QStringLiteral("/my.ini")).toStdString());
    EXPECT_EQ(ReadFileBytes(dotfiles + QStringLiteral("/my.ini")), QByteArray("[General]\n"));
}

TEST(WriterTempTest, AtomicWritesGoThroughLinksToTheirTarget)
{
    QTemporaryDir dir;
    const QString real = dir.path() + QStringLiteral("/real");
    ASSERT_TRUE(QDir().mkpath(real));
    WriteFileBytes(real + QStringLiteral("/entry.desktop"), "old");
    const struct
    {
        QString link;
        // Relative text, which the system resolves from the folder that holds the link.
        QByteArray pointsTo;
        QString written; // empty: the write fails
    } cases[] = {
        {QStringLiteral("/a.desktop"), "real/entry.desktop", real + QStringLiteral("/entry.desktop")},
        {QStringLiteral("/b.desktop"), "a.desktop", real + QStringLiteral("/entry.desktop")},
        {QStringLiteral("/c.desktop"), "real/new.desktop", real + QStringLiteral("/new.desktop")},
        {QStringLiteral("/d.desktop"), "missing/new.desktop", QString()},
        {QStringLiteral("/e.desktop"), "e.desktop", QString()},
    };
    // The order of the rows matters: b.desktop points to a.desktop, made one round earlier, so its
    // write passes two links to reach entry.desktop. The target of c.desktop does not exist yet
    // but its folder does, so the file is created. With d.desktop the folder is missing too, and
    // e.desktop points to itself and never ends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const QString link = dir.path() + c.link;
        ASSERT_EQ(::symlink(c.pointsTo.constData(), QFile::encodeName(link).constData()), 0);
        QString error;
        // The content carries the link's name, so the second write to entry.desktop can be told
        // from the first.
        EXPECT_EQ(WriteFileAtomically(link, "new " + c.link.toUtf8(), &error), !c.written.isEmpty());
        EXPECT_EQ(linkTarget(link), c.pointsTo.toStdString()) << "the link stays";
        if (c.written.isEmpty())
            EXPECT_FALSE(error.isEmpty());
        else
            EXPECT_EQ(ReadFileBytes(c.written).toStdString(), "new " + c.link.toStdString());
    }
    EXPECT_EQ(entries(real), (QStringList {QStringLiteral("entry.desktop"), QStringLiteral("new.desktop")}))
        << "no temporaries are left";
    // The failed write must not have created the missing folder on its way.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/missing")));
}

} // namespace

namespace {

// Moving a file over another without a sync: the target gets the new content in one step and
// nothing else stays in the folder; a folder or a link in the target's place is handled as
// rename() handles it.
TEST(WriterTempTest, MovingOverAFileLeavesOnlyTheNewOne)
{
    QTemporaryDir dir;
    const QString from = dir.path() + QStringLiteral("/.slide.bmp.bdtmp-abc123");
    const QString to = dir.path() + QStringLiteral("/slide.bmp");
    const auto move
        = [&] { return MoveOverUnsynced(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString()); };
    struct Case
    {
        const char* what;
        QByteArray before; // the target's content; empty: none
    };
    for (const Case& c : {Case {"over a file", "old slide"}, Case {"no target yet", {}}}) {
        SCOPED_TRACE(c.what);
        // Clears what the round before left, so that the row without a target really starts
        // without one.
        QFile::remove(to);
        if (!c.before.isEmpty())
            WriteFileBytes(to, c.before);
        WriteFileBytes(from, "new slide");
        ASSERT_TRUE(move());
        EXPECT_EQ(ReadFileBytes(to), QByteArray("new slide"));
        // A single entry shows both that the source name is gone and that no helper file was left.
        EXPECT_EQ(entries(dir.path()), QStringList {QStringLiteral("slide.bmp")});
    }

    // No source: false, the target stays.
    EXPECT_FALSE(move());
    // The source was used up by the last successful move, which is why the call above finds none.
    EXPECT_EQ(ReadFileBytes(to), QByteArray("new slide"));

    // A folder where the target should be is not swapped away.
    ASSERT_TRUE(QFile::remove(to));
    ASSERT_TRUE(QDir().mkdir(to));
    // The source is made anew, so the failure can only come from the folder in the target's place.
    WriteFileBytes(from, "new slide");
    EXPECT_FALSE(move());
    EXPECT_TRUE(QFileInfo(to).isDir());
    // A refused move keeps the new content under its old name, so nothing is lost.
    EXPECT_EQ(ReadFileBytes(from), QByteArray("new slide"));
}

} // namespace
