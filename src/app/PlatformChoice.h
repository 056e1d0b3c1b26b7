#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Which Qt platform the first instance starts on, decided before Qt is asked to (Qt aborts the
// whole process when the platform it tries cannot start): the X11 platform when an X server
// answers at DISPLAY (Xwayland too: the root window and window placement work there); else the
// Wayland platform when a compositor answers at WAYLAND_DISPLAY and Qt's Wayland plugin loads; a
// platform the user named in QT_QPA_PLATFORM is kept. Nothing usable: the reason, for the user.
struct PlatformSession
{
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM
    QByteArray display;        // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray runtimeDir;     // XDG_RUNTIME_DIR (where a relative WAYLAND_DISPLAY lies)
    QStringList pluginFolders; // where Qt looks for platform plugins ("…/platforms")

    static PlatformSession FromEnvironment();
};

struct PlatformChoice
{
    QByteArray platform; // what QT_QPA_PLATFORM is to be; empty when the user's choice stands
    QString problem;     // not empty: no platform can start, and why
};

PlatformChoice ChoosePlatform(const PlatformSession& session);

// An X server answers at `display`.
bool X11DisplayAnswers(const QByteArray& display);
// A Wayland compositor listens at `waylandDisplay` (a name in `runtimeDir`, or an absolute path).
bool WaylandDisplayAnswers(const QByteArray& waylandDisplay, const QByteArray& runtimeDir);
// The plugin file of `platform` ("wayland", "xcb") in one of `folders` that loads; empty when none.
QString LoadablePlatformPlugin(const QStringList& folders, const QString& platform);
