/*
 * Checks where the program expects its own files. User files lie in a folder below XDG_DATA_HOME
 * or the home folder, and skins, layouts and help lie below the data folder. Settings, read from
 * an ini file in a temporary folder, can choose another skin, layout or location database. The
 * expected paths contain the name of the test executable. The environment is shared by all tests
 * of the process, so the test that changes it puts it back.
 */
#include "core/Paths.h"
#include "core/IniFile.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(Paths, ProgramNamesComeFromTheExecutable)
{
    // The title comes from the name of the running file, so renaming the test executable means
    // changing this and the paths below.
    EXPECT_EQ(GetProgramTitle(), QStringLiteral("test_core"));
    EXPECT_EQ(GetProgramFolder(), QFileInfo(GetProgramPath()).absolutePath());
    EXPECT_TRUE(QFileInfo(GetProgramPath()).isExecutable());
}

TEST(Paths, UserFilesLiveInAPrivateFolderNamedAfterTheProgram)
{
    // The folder built from this value is deleted next, so XDG_DATA_HOME must be set and lead to a
    // place meant for tests.
    const QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    const QString folder = dataHome + QStringLiteral("/test_core");
    QDir(folder).removeRecursively();
    EXPECT_EQ(GetUserFolder(false), folder);
    EXPECT_FALSE(QFile::exists(folder)) << "a lookup without create leaves the disk alone";

    // Unlike the lookup above, asking for the settings file creates the folder, which the stat
    // below relies on.
    EXPECT_EQ(GetSettingsFilePath(), folder + QStringLiteral("/test_core.ini"));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask keeps the permission bits: 0700 is access for the owner alone, while a plain mkdir
    // with mode 0777 and the common umask 022 would give 0755.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetLogFilePath(), folder + QStringLiteral("/test_core.log"));
    EXPECT_EQ(GetSlideDatabasePath(), folder + QStringLiteral("/slidesdb"));
    EXPECT_EQ(GetSlideClonePath(), folder + QStringLiteral("/slide.bmp"));
}

TEST(Paths, DataHomeFallsBackToTheHomeFolder)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // An empty value counts as not set, and a relative one is ignored, as it would depend on the
    // current folder.
    for (const QByteArray& value : {QByteArray(), QByteArray("relative/path")}) {
        qputenv("XDG_DATA_HOME", value);
        // EXPECT and not ASSERT: after a failure the test must still reach the lines that restore
        // the environment for the tests that follow.
        EXPECT_EQ(GetUserFolder(true), home.path() + QStringLiteral("/.local/share/test_core"));
        EXPECT_TRUE(IsExistingFolder(home.path() + QStringLiteral("/.local/share/test_core")));
    }
    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", savedData);
}

// Links are followed, so a link to a folder counts as a folder and not as a file. A missing or
// empty path is neither.
TEST(Paths, ExistenceTests)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/file");
    WriteFileBytes(file, "x");
    QFile::link(dir.path(), dir.path() + QStringLiteral("/link-to-dir"));
    const struct
    {
        QString path;
        bool folder;
        bool file;
    } cases[] = {
        {dir.path(), true, false},
        {file, false, true},
        {dir.path() + QStringLiteral("/missing"), false, false},
        {dir.path() + QStringLiteral("/link-to-dir"), true, false},
        {QString(), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsExistingFolder(c.path), c.folder) << qPrintable(c.path);
        EXPECT_EQ(IsExistingFile(c.path), c.file) << qPrintable(c.path);
    }
}

// An absolute path is returned unchanged. A relative one is appended to the base if that is an
// existing folder, otherwise to the program folder, which also covers an empty base. An empty path
// still gets the separator, so the result ends in '/'.
TEST(Paths, MakeAbsPath)
{
    QTemporaryDir dir;
    const QString program = GetProgramFolder();
    const struct
    {
        QString base;
        QString path;
        QString expected;
    } cases[] = {
        {dir.path(), QStringLiteral("slides"), dir.path() + QStringLiteral("/slides")},
        {dir.path() + QStringLiteral("/missing"), QStringLiteral("slides"), program + QStringLiteral("/slides")},
        {dir.path(), QStringLiteral("/etc/slides"), QStringLiteral("/etc/slides")},
        {dir.path(), QString(), dir.path() + QStringLiteral("/")},
        {QString(), QStringLiteral("a/b"), program + QStringLiteral("/a/b")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeAbsPath(c.base, c.path), c.expected) << qPrintable(c.base) << " + " << qPrintable(c.path);
}

// Three states of the setting are tried in turn: absent, naming a folder, and naming an existing
// file. The first two give the default in the user folder.
TEST(Paths, LocationDatabaseIsTheSettingOnlyWhenItNamesAFile)
{
    QTemporaryDir dir;
    CIniFile ini;
    // The ini file does not exist yet, so the first lookup finds no setting.
    ini.Init(dir.path() + QStringLiteral("/t.ini"), QStringLiteral("General"));
    const QString fallback = GetUserFolder(false) + QStringLiteral("/locationdatabase.dat");
    EXPECT_EQ(GetPathLocationDatabase(ini), fallback);

    ASSERT_TRUE(ini.SetString(QStringLiteral("LocationDatabase"), dir.path()));
    EXPECT_EQ(GetPathLocationDatabase(ini), fallback) << "a folder is not a folder list";

    const QString own = dir.path() + QStringLiteral("/folders.dat");
    WriteFileBytes(own, "/pics|true|true\n");
    ASSERT_TRUE(ini.SetString(QStringLiteral("LocationDatabase"), own));
    EXPECT_EQ(GetPathLocationDatabase(ini), own);
}

// The setting holds the name of a folder below skin/ or layout/, not a path, and "default" stands
// in while it is absent.
TEST(Paths, SkinAndLayoutFoldersFollowTheSettings)
{
    QTemporaryDir dir;
    CIniFile ini;
    ini.Init(dir.path() + QStringLiteral("/t.ini"), QStringLiteral("General"));
    const QString data = GetDataFolder();
    EXPECT_EQ(GetSkinFolder(ini), data + QStringLiteral("/skin/default"));
    EXPECT_EQ(GetLayoutFolder(ini), data + QStringLiteral("/layout/default"));
    EXPECT_EQ(GetHelpFilePath(), data + QStringLiteral("/backdrift.html"));
    ASSERT_TRUE(ini.SetString(QStringLiteral("Skin"), QStringLiteral("night")));
    ASSERT_TRUE(ini.SetString(QStringLiteral("Layout"), QStringLiteral("wide")));
    EXPECT_EQ(GetSkinFolder(ini), data + QStringLiteral("/skin/night"));
    EXPECT_EQ(GetLayoutFolder(ini), data + QStringLiteral("/layout/wide"));
    // Tests are built beside the program and its staged layout/ folder, like a build tree.
    ASSERT_TRUE(IsExistingFolder(GetProgramFolder() + QStringLiteral("/layout")));
    // With layout/ beside the executable, the program's own folder serves as the data folder.
    EXPECT_EQ(data, GetProgramFolder());
}

} // namespace
