#pragma once

#include "desktop/WallpaperRoute.h"

// GNOME and its relatives, through GIO's GSettings: GNOME, Unity and Budgie
// (org.gnome.desktop.background, with picture-uri-dark where the schema has it), Cinnamon
// (org.cinnamon.desktop.background) and MATE (org.mate.background, a plain path in
// picture-filename). A schema that is not installed makes the call fail; it never aborts.
// The desktop is handed an alternating name in the user folder (`aliasFolder`): a changed key
// value is the one signal every version of these desktops reloads on, whereas a file rewritten
// under the same name is only caught where the shell happens to watch it.
class CGSettingsRoute : public IWallpaperRoute
{
public:
    enum class Family { Gnome, Cinnamon, Mate };
    CGSettingsRoute(Family family, QByteArray aliasFolder)
        : m_family(family)
        , m_aliasFolder(std::move(aliasFolder))
    {
    }
    const char* Name() const override;
    RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) override;
    // With a slide on each monitor: one picture spanning them ("spanned"), written beside the slides.
    MonitorPictures Monitors() const override { return MonitorPictures::Spanned; }
    RouteResult SetMonitorWallpapers(const std::vector<MonitorWallpaper>& monitors, int code) override;

    static const char* OptionFor(int code); // "centered", "wallpaper", "stretched"

private:
    RouteResult setPicture(const QByteArray& path, const char* option);

    Family m_family;
    QByteArray m_aliasFolder;
};
