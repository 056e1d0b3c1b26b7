/*
 * Shows a slide by writing its name into the desktop's GSettings background keys. Both public
 * setters end in setPicture; for several monitors the slides are first joined into one bitmap.
 * setPicture does all its checks (session bus, schema, name, encoding) before the first write, so
 * a refusal there leaves the settings as they were.
 */
#include "desktop/GSettingsRoute.h"

#include "base/Log.h"
#include "desktop/AlternatingFile.h"
#include "desktop/DesktopRoutes.h"
#include "desktop/MonitorSpan.h"
#include "picture/BmpWriter.h"

#include <QFile>

#include <cerrno>
// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

// What differs between the families; `plainPath` tells that the key holds a bare path and not a
// URI.
struct SchemaInfo
{
    const char* id;
    const char* pictureKey;
    bool plainPath;
};

SchemaInfo schemaOf(CGSettingsRoute::Family family)
{
    switch (family) {
    case CGSettingsRoute::Family::Cinnamon:
        return {"org.cinnamon.desktop.background", "picture-uri", false};
    case CGSettingsRoute::Family::Mate:
        return {"org.mate.background", "picture-filename", true};
    default:
        return {"org.gnome.desktop.background", "picture-uri", false};
    }
}

bool setString(GSettings* settings, GSettingsSchema* schema, const char* key, const char* value)
{
    // GLib aborts the program when a key is not in the schema, so it is looked up first. False
    // therefore means either a missing key or a refused write.
    if (!g_settings_schema_has_key(schema, key))
        return false;
    return g_settings_set_string(settings, key, value);
}

} // namespace

const char* CGSettingsRoute::Name() const
{
    switch (m_family) {
    case Family::Cinnamon:
        return "cinnamon";
    case Family::Mate:
        return "mate";
    default:
        return "gnome";
    }
}

const char* CGSettingsRoute::OptionFor(int code)
{
    return code == WallpaperTiled ? "wallpaper" : code == WallpaperStretched ? "stretched" : "centered";
}

RouteResult CGSettingsRoute::SetWallpaper(const QByteArray& path, int code, const QImage*)
{
    return setPicture(path, OptionFor(code));
}

RouteResult CGSettingsRoute::SetMonitorWallpapers(const std::vector<MonitorWallpaper>& monitors, int code)
{
    // The list must hold at least one monitor. A single one keeps the style of `code`; a spanned
    // picture ignores it, since each slide already has its place in the picture.
    if (monitors.size() < 2)
        return SetWallpaper(monitors.front().path, code, monitors.front().canvas);
    const QImage spanned = SpanMonitorPictures(monitors);
    const QByteArray path = m_aliasFolder + "/slide-spanned.bmp";
    // The span is null when one of the slides cannot be read, and the failure is then reported as
    // EIO like a failed write.
    if (spanned.isNull() || !SaveBitmapFile(spanned, QFile::decodeName(path))) {
        LogMessage(LogLevel::Error, "ERROR: no picture spanning the monitors: %s", path.constData());
        return RouteResult::Failed(EIO);
    }
    return setPicture(path, "spanned");
}

RouteResult CGSettingsRoute::setPicture(const QByteArray& path, const char* option)
{
    LOG_TRACE();
    // dconf writes through its service on the session bus.
    if (const RouteResult bus = SessionBusReady(Name()); !bus)
        return bus;
    const SchemaInfo info = schemaOf(m_family);
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // The lookup returns null for a missing schema, where g_settings_new would abort. From here on
    // each way out has to release the schema.
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, info.id, TRUE) : nullptr;
    if (!schema) {
        LogMessage(LogLevel::Error, "ERROR: GSettings schema %s is not installed", info.id);
        return RouteResult::Failed(ENOENT);
    }
    const QByteArray name = MakeAlternateName(path, m_aliasFolder);
    if (name.isEmpty()) {
        g_settings_schema_unref(schema);
        return RouteResult::Failed(EIO);
    }
    // A GSettings string is UTF-8; MATE stores the bare path, which must therefore be valid UTF-8.
    const QByteArray value = info.plainPath ? name : FileUri(name);
    // A bare path with a Latin-1 accented letter in it, for example, is refused here with EILSEQ.
    if (!g_utf8_validate(value.constData(), value.size(), nullptr)) {
        LogMessage(LogLevel::Error, "ERROR: %s cannot hold the path %s", info.id, name.constData());
        g_settings_schema_unref(schema);
        return RouteResult::Failed(EILSEQ);
    }
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    bool ok = setString(settings, schema, info.pictureKey, value.constData());
    // The dark style has a key of its own; it gets the same picture so that the slide shows in
    // either style.
    if (ok && m_family == Family::Gnome && g_settings_schema_has_key(schema, "picture-uri-dark"))
        ok = setString(settings, schema, "picture-uri-dark", value.constData());
    if (ok)
        ok = setString(settings, schema, "picture-options", option);
    // GSettings may pass writes on after the call has returned; this waits for them, so they are
    // not lost if the program ends soon after. It reports no errors: `ok` comes from the set calls
    // alone.
    g_settings_sync();
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    if (!ok) {
        LogMessage(LogLevel::Error, "ERROR: %s could not be written", info.id);
        return RouteResult::Failed(EACCES);
    }
    return RouteResult::Shown();
}
