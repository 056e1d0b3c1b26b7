/*
 * Checks the desktop entry that starts the program at login by writing real entries and reading
 * them back from disk. One test writes entries for awkward program paths, has
 * desktop-file-validate judge the format, then splits the Exec line through GLib and compares the
 * arguments with the path that went in. The other flips the ini setting and watches the entry file
 * come and go. Both work on the single path GetAutostartFilePath returns, so one test can find the
 * other's file.
 */
#include "core/Autostart.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "tests/common/TestEnvironment.h"

#include <QFile>
#include <QProcess>

#include <glib.h>
#include <gtest/gtest.h>

namespace {

// What a desktop launcher makes of the entry's Exec line: GLib's key-file reader undoes the string
// escapes, its shell-style parser splits the arguments (the field codes are left to the caller).
QStringList launchArguments(const QString& desktopFile)
{
    GKeyFile* file = g_key_file_new();
    QStringList result;
    if (g_key_file_load_from_file(file, QFile::encodeName(desktopFile).constData(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        gint argc = 0;
        gchar** argv = nullptr;
        if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
            // A doubled percent sign stands for one in an Exec line and the shell parser leaves it
            // alone, so it is folded here: /100%%/%%f becomes /100%/%f.
            for (int i = 0; i < argc; ++i)
                result << QString::fromUtf8(argv[i]).replace(QStringLiteral("%%"), QStringLiteral("%"));
            g_strfreev(argv);
        }
        g_free(exec);
    }
    g_key_file_free(file);
    return result;
}

TEST(Autostart, EntryIsValidForAnyProgramPath)
{
    // After the plain first path, these hold characters with a meaning in the Exec syntax, the
    // shell-style quoting or the key-file escapes, such as blanks, $, %, quotes and a backslash.
    const QString paths[] = {
        QStringLiteral("/usr/bin/backdrift"),
        QStringLiteral("/opt/my apps/backdrift"),
        QStringLiteral("/home/u/$HOME/back`drift`"),
        QStringLiteral("/home/u/100%/%f/backdrift"),
        QStringLiteral("/home/u/\"quoted\" and 'single'/backdrift"),
        QStringLiteral("/home/u/back\\slash;|&<>~*?#()/backdrift"),
        QStringLiteral("/home/u/tab\there/backdrift"),
    };
    for (const QString& path : paths) {
        ASSERT_TRUE(WriteAutostartEntry(path)) << qPrintable(path);
        const QString file = GetAutostartFilePath();
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {file});
        ASSERT_TRUE(validate.waitForFinished(20000));
        const QByteArray output = validate.readAllStandardOutput() + validate.readAllStandardError();
        EXPECT_EQ(validate.exitCode(), 0) << qPrintable(path) << ": " << output.constData();
        EXPECT_FALSE(output.contains("error")) << qPrintable(path) << ": " << output.constData();
        EXPECT_EQ(launchArguments(file), (QStringList {path, QStringLiteral("-logon"), QStringLiteral("-hide")}))
            << qPrintable(path);
    }
}

TEST(Autostart, FollowsTheStartWithWindowsSetting)
{
    CIniFile ini;
    ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
    const QString file = GetAutostartFilePath();
    EXPECT_TRUE(file.endsWith(QStringLiteral("/autostart/test_core.desktop")));
    // An entry left behind by the other test would satisfy the first existence check without a
    // write, so it goes first.
    QFile::remove(file);

    UpdateAutostartEntry(ini); // absent key: true
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(ReadFileBytes(file).contains("Name=Backdrift\n"));
    ASSERT_TRUE(ini.SetBool(QStringLiteral("StartWithWindows"), false));
    UpdateAutostartEntry(ini);
    EXPECT_FALSE(QFile::exists(file));
    UpdateAutostartEntry(ini); // removing a missing entry is no error
    EXPECT_TRUE(RemoveAutostartEntry());
    ASSERT_TRUE(ini.SetBool(QStringLiteral("StartWithWindows"), true));
    UpdateAutostartEntry(ini);
    EXPECT_TRUE(ReadFileBytes(file).contains("Type=Application\n"));
}

} // namespace
