/*
 * Gives the lock screen its picture on GNOME and Plasma. LoadLockScreen picks the implementation
 * from the route's name; its SetPicture obtains an alternating name in the alias folder, turns it
 * into a URI and stores that, through GSettings in this process or by running Plasma's
 * configuration tool. HasLockScreenPicture answers beforehand whether the setting or the tool is
 * there, without creating an object or changing anything.
 */
#include "desktop/LockScreen.h"

#include "base/Log.h"
#include "core/ProgramRunner.h"
#include "desktop/AlternatingFile.h"

#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

constexpr const char* kGnomeSchema = "org.gnome.desktop.screensaver";

// The lock screen's two names, in a folder of their own beside the desktop's.
QByteArray lockAlias(const QByteArray& picture, const QByteArray& folder)
{
    // An existing folder is the normal case after the first slide, so EEXIST is no error. mkdir
    // makes only the last part of the path: the parent must exist already. On failure the empty
    // name tells the callers to stop.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        LogMessage(LogLevel::Error, "ERROR: cannot make the folder %s", folder.constData());
        return {};
    }
    return MakeAlternateName(picture, folder);
}

// Keeps only the folder between calls; schema and settings are opened anew for each picture and
// released on every way out.
class CGnomeLockScreen : public ILockScreen
{
public:
    explicit CGnomeLockScreen(QByteArray aliasFolder)
        : m_aliasFolder(std::move(aliasFolder))
    {
    }
    const char* Name() const override { return "gnome"; }
    LockScreenResult SetPicture(const QByteArray& picture) override
    {
        LOG_TRACE();
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kGnomeSchema, TRUE) : nullptr;
        // GLib aborts on a key that the schema lacks, so the key is checked before anything is
        // written. A missing schema and a missing key both count as NoSetting, but only a schema
        // that was found has to be released.
        if (schema == nullptr || !g_settings_schema_has_key(schema, "picture-uri")) {
            LogMessage(LogLevel::Error, "ERROR: GSettings schema %s with picture-uri is not installed", kGnomeSchema);
            if (schema != nullptr)
                g_settings_schema_unref(schema);
            return {LockScreenResult::Status::NoSetting, ENOENT};
        }
        const QByteArray name = lockAlias(picture, m_aliasFolder);
        const QByteArray uri = name.isEmpty() ? QByteArray() : FileUri(name);
        // A folder that cannot be made, a name that cannot be had and a URI that is not valid
        // UTF-8 all end here as BadPath with EILSEQ. The setting has not been touched yet.
        if (uri.isEmpty() || !g_utf8_validate(uri.constData(), uri.size(), nullptr)) {
            g_settings_schema_unref(schema);
            return {LockScreenResult::Status::BadPath, EILSEQ};
        }
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        bool ok = g_settings_set_string(settings, "picture-uri", uri.constData());
        // The slide is composed for the screen: shown as it is.
        if (ok && g_settings_schema_has_key(schema, "picture-options"))
            ok = g_settings_set_string(settings, "picture-options", "centered");
        // Waits until the queued writes have been passed on, before the settings object is
        // dropped.
        g_settings_sync();
        g_object_unref(settings);
        g_settings_schema_unref(schema);
        if (!ok) {
            LogMessage(LogLevel::Error, "ERROR: %s could not be written", kGnomeSchema);
            return {LockScreenResult::Status::WriteFailed, EACCES};
        }
        LogMessage(LogLevel::Info, "DEBUG: lock screen picture %s", uri.constData());
        return {};
    }

private:
    QByteArray m_aliasFolder;
};

// Plasma's screen locker reads its picture from kscreenlockerrc when it locks; kwriteconfig writes
// the file as Plasma itself does (with its locking and escaping), and is given an argument list.
class CPlasmaLockScreen : public ILockScreen
{
public:
    CPlasmaLockScreen(QByteArray tool, QByteArray aliasFolder)
        : m_tool(std::move(tool))
        , m_aliasFolder(std::move(aliasFolder))
    {
    }
    const char* Name() const override { return "kde"; }
    LockScreenResult SetPicture(const QByteArray& picture) override
    {
        LOG_TRACE();
        const QByteArray name = lockAlias(picture, m_aliasFolder);
        if (name.isEmpty())
            return {LockScreenResult::Status::BadPath, EIO};
        const QByteArray uri = FileUri(name);
        // Each further --group goes one level deeper, so together with Greeter below these name
        // the group [Greeter][Wallpaper][org.kde.image][General].
        const QList<QByteArray> image {"--group", "Wallpaper", "--group", "org.kde.image", "--group", "General"};
        // One run of the tool for each key. The plugin's key lies directly in Greeter and so takes
        // no further groups; the second run becomes: tool --file kscreenlockerrc --group Greeter
        // --group Wallpaper --group org.kde.image --group General --key Image <uri>.
        const QList<QList<QByteArray>> writes {
            {"--key", "WallpaperPlugin", "org.kde.image"},
            QList<QByteArray> {image} << "--key"
                                      << "Image" << uri,
            QList<QByteArray> {image} << "--key"
                                      << "PreviewImage" << uri,
        };
        for (const QList<QByteArray>& write : writes) {
            QList<QByteArray> argv {m_tool, "--file", "kscreenlockerrc", "--group", "Greeter"};
            argv += write;
            const int status = RunProgram(argv);
            // The first failure ends the loop, and keys written by earlier runs keep their new
            // values. The status is handed on as the result's error.
            if (status != 0) {
                LogMessage(LogLevel::Error, "ERROR: %s failed (%d)", m_tool.constData(), status);
                return {LockScreenResult::Status::WriteFailed, status};
            }
        }
        LogMessage(LogLevel::Info, "DEBUG: lock screen picture %s", uri.constData());
        return {};
    }

private:
    QByteArray m_tool;
    QByteArray m_aliasFolder;
};

// Plasma 6's tool, else Plasma 5's.
QByteArray plasmaTool()
{
    // The order decides when both are installed: the newer tool wins. The empty result for neither
    // is what both callers test for.
    for (const char* tool : {"kwriteconfig6", "kwriteconfig5"}) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return tool;
    }
    return {};
}

// Makes the same test as CGnomeLockScreen::SetPicture, so a yes here means that call will not end
// in NoSetting while the schema stays installed.
bool gnomeSchemaInstalled()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kGnomeSchema, TRUE) : nullptr;
    const bool has = schema != nullptr && g_settings_schema_has_key(schema, "picture-uri");
    if (schema != nullptr)
        g_settings_schema_unref(schema);
    return has;
}

} // namespace

// The GNOME object is created without looking at the schema, and a missing one shows up as
// NoSetting from SetPicture. For Plasma the tool is looked up here once and kept, and without it
// the result is null.
std::unique_ptr<ILockScreen> LoadLockScreen(const QByteArray& routeName, const QByteArray& aliasFolder)
{
    if (routeName == "gnome")
        return std::make_unique<CGnomeLockScreen>(aliasFolder);
    if (routeName == "kde") {
        const QByteArray tool = plasmaTool();
        if (!tool.isEmpty())
            return std::make_unique<CPlasmaLockScreen>(tool, aliasFolder);
    }
    return nullptr;
}

bool HasLockScreenPicture(const QByteArray& routeName)
{
    if (routeName == "gnome")
        return gnomeSchemaInstalled();
    return routeName == "kde" && !plasmaTool().isEmpty();
}
