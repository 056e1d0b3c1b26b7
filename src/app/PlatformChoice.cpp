/*
 * Probes the environment for a display the program can really open, so that a start that cannot
 * succeed ends in a message rather than in an abort inside Qt. The environment is first captured
 * in a PlatformSession, and ChoosePlatform decides from that value alone. It tries X11 before
 * Wayland by making short-lived connections, and for Wayland it also test-loads the plugin. The
 * result is a platform to pass on, a problem text, or neither when the user's own choice stands.
 */
#include "app/PlatformChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

PlatformSession PlatformSession::FromEnvironment()
{
    PlatformSession session;
    session.qpaPlatform = qgetenv("QT_QPA_PLATFORM");
    session.display = qgetenv("DISPLAY");
    session.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    session.runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    // Where Qt looks for its platform plugins, in its order.
    const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!own.isEmpty())
        session.pluginFolders << own;
    for (const QString& folder : QCoreApplication::libraryPaths())
        session.pluginFolders << folder + QStringLiteral("/platforms");
    return session;
}

bool X11DisplayAnswers(const QByteArray& display)
{
    if (display.isEmpty())
        return false;
    // xcb_connect returns a connection object even when it fails, so the error has to be asked for
    // separately and the object released on both paths.
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

bool WaylandDisplayAnswers(const QByteArray& waylandDisplay, const QByteArray& runtimeDir)
{
    if (waylandDisplay.isEmpty())
        return false;
    const QByteArray path = waylandDisplay.startsWith('/') ? waylandDisplay : runtimeDir + '/' + waylandDisplay;
    sockaddr_un address {};
    // Without a runtime folder a relative name such as "wayland-0" would become "/wayland-0", a
    // socket in the root folder.
    if (runtimeDir.isEmpty() && !waylandDisplay.startsWith('/'))
        return false;
    // An equal length is refused too: the last byte must stay the zero that ends the path, already
    // set by the initialiser above.
    if (static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // Never blocks: a compositor that does not take connections must not hold the start. One whose
    // queue is full is there all the same.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // errno is read only when connect fails, and before close can change it.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
    ::close(fd);
    return ok;
}

QString LoadablePlatformPlugin(const QStringList& folders, const QString& platform)
{
    // "wayland" becomes libqwayland-generic*.so, while "xcb" becomes libqxcb*.so.
    const QString pattern
        = QStringLiteral("libq%1*.so")
              .arg(platform == QLatin1String("wayland") ? QStringLiteral("wayland-generic") : platform);
    for (const QString& folder : folders) {
        for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files)) {
            const QString file = folder + QLatin1Char('/') + name;
            // Loaded as Qt would load it, with everything it needs: a plugin whose libraries are
            // missing is no plugin.
            if (void* handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL)) {
                ::dlclose(handle);
                return file;
            }
        }
    }
    return {};
}

PlatformChoice ChoosePlatform(const PlatformSession& session)
{
    // Only the part before the first colon names the platform: "xcb:option" gives "xcb". An unset
    // variable gives an empty name, which allows both X11 and Wayland.
    const QByteArray named = session.qpaPlatform.split(':').front();
    const bool wantsX11 = named.isEmpty() || named == "xcb";
    const bool wantsWayland = named.isEmpty() || named.startsWith("wayland");
    if (!named.isEmpty() && !wantsX11 && !wantsWayland)
        return {}; // offscreen, vnc, …: the user's choice, which Qt reports on itself
    if (wantsX11 && X11DisplayAnswers(session.display))
        return {named.isEmpty() ? QByteArray("xcb") : QByteArray(), {}};
    const bool waylandAnswers = WaylandDisplayAnswers(session.waylandDisplay, session.runtimeDir);
    if (wantsWayland && waylandAnswers) {
        // X11 was either not wanted or did not answer by now, so a missing plugin ends the choice
        // here.
        if (LoadablePlatformPlugin(session.pluginFolders, QStringLiteral("wayland")).isEmpty()) {
            return {{},
                QStringLiteral("cannot start on the Wayland display %1: Qt's Wayland platform plugin "
                               "(libqwayland-generic.so, Debian package qt6-wayland) is missing or cannot be "
                               "loaded. Install it, or start the program where an X server answers (DISPLAY).")
                    .arg(QString::fromLocal8Bit(session.waylandDisplay))};
        }
        return {named.isEmpty() ? QByteArray("wayland") : QByteArray(), {}};
    }
    // With no platform named, DISPLAY=:1 and WAYLAND_DISPLAY=wayland-0 both silent, the message
    // names both.
    if (named == "xcb" || (named.isEmpty() && !session.display.isEmpty() && !waylandAnswers)) {
        return {{},
            QStringLiteral("cannot start: no display: no X server answers at DISPLAY=%1%2.")
                .arg(QString::fromLocal8Bit(session.display),
                    session.waylandDisplay.isEmpty()
                        ? QString()
                        : QStringLiteral(" and no Wayland compositor at WAYLAND_DISPLAY=%1")
                              .arg(QString::fromLocal8Bit(session.waylandDisplay)))};
    }
    // Reached when Wayland was named, or when nothing was named and DISPLAY is empty.
    if (!session.waylandDisplay.isEmpty()) {
        return {{},
            QStringLiteral("cannot start: no display: no Wayland compositor answers at WAYLAND_DISPLAY=%1.")
                .arg(QString::fromLocal8Bit(session.waylandDisplay))};
    }
    return {{},
        QStringLiteral("cannot start: no display. Set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland), or run it inside a "
                       "desktop session.")};
}
