// Which platform the first instance asks Qt for, decided before Qt could abort: real sockets for
// the compositor, real plugin files (Qt's own, and ones that cannot be loaded).
#include "app/PlatformChoice.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A Wayland display that answers: a socket that listens in `runtime`.
class ListeningSocket
{
public:
    // The display answers as soon as this returns: the kernel completes a connect to a listening
    // socket from its backlog, so nothing here has to accept.
    ListeningSocket(const QString& runtime, const QString& name)
    {
        const QByteArray path = QFile::encodeName(runtime + QLatin1Char('/') + name);
        // The address starts zeroed because the copy below takes the path without its terminating
        // zero, so the path must be shorter than sun_path.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 4);
    }
    // Closing ends the listening but leaves the socket file, which goes with the temporary folder.
    ~ListeningSocket() { ::close(m_fd); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    int m_fd = -1;
};

TEST(PlatformChoiceTest, AWaylandSessionGetsTheWaylandPlatformOnlyWhenItsPluginLoads)
{
    QTemporaryDir dir;
    const QString runtime = dir.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    const ListeningSocket compositor(runtime, QStringLiteral("wayland-7"));
    const QString qtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    // Checked first, so that a machine without the plugin fails here and not in the rows that
    // expect Wayland.
    ASSERT_TRUE(QFile::exists(qtPlugins + QStringLiteral("/libqwayland-generic.so")))
        << "Qt's Wayland plugin (qt6-wayland) is not installed";
    const QString empty = dir.path() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    // The file has the plugin's name but not its content, so a choice that merely looked for the
    // file would accept it.
    const QString broken = dir.path() + QStringLiteral("/broken");
    QDir().mkpath(broken);
    QFile bogus(broken + QStringLiteral("/libqwayland-generic.so"));
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a shared object");
    bogus.close();

    const QByteArray run = QFile::encodeName(runtime);
    const struct
    {
        const char* what;
        // In the rows the session holds, in order, the user's own platform, DISPLAY,
        // WAYLAND_DISPLAY, the runtime folder and the plugin folders. The absolute WAYLAND_DISPLAY
        // row leaves the runtime folder empty, so the socket must be found from the path alone;
        // wayland-9 has no socket in `run`, so connecting to it fails.
        PlatformSession session;
        // Empty both when there is a problem and when the user's own choice stands, so each row
        // checks the reason too.
        QByteArray platform;
        const char* problem; // a part of the reason; nullptr: none
    } cases[] = {
        {"only WAYLAND_DISPLAY", {{}, {}, "wayland-7", run, {qtPlugins}}, "wayland", nullptr},
        {"an absolute WAYLAND_DISPLAY", {{}, {}, run + "/wayland-7", {}, {qtPlugins}}, "wayland", nullptr},
        {"an X server that does not answer beside it", {{}, ":987", "wayland-7", run, {qtPlugins}}, "wayland", nullptr},
        {"the plugin is missing", {{}, {}, "wayland-7", run, {empty}}, {}, "qt6-wayland"},
        {"the plugin cannot be loaded", {{}, {}, "wayland-7", run, {broken}}, {}, "qt6-wayland"},
        {"no compositor answers", {{}, {}, "wayland-9", run, {qtPlugins}}, {}, "no Wayland compositor answers"},
        {"no X server answers", {{}, ":987", {}, run, {qtPlugins}}, {}, "no X server answers at DISPLAY=:987"},
        {"nothing at all", {{}, {}, {}, run, {qtPlugins}}, {}, "no display. Set DISPLAY (X11) or WAYLAND_DISPLAY"},
        {"the user's own platform", {"offscreen", {}, {}, run, {qtPlugins}}, {}, nullptr},
        {"the user asks for Wayland", {"wayland", {}, "wayland-7", run, {qtPlugins}}, {}, nullptr},
        {"the user asks for X11 without an X server", {"xcb", ":987", "wayland-7", run, {qtPlugins}}, {},
            "no X server answers"},
    };
    // The checks do not stop the loop, so one run reports each row that fails, under its own name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PlatformChoice choice = ChoosePlatform(c.session);
        EXPECT_EQ(choice.platform, c.platform);
        if (c.problem == nullptr)
            EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
        else
            EXPECT_TRUE(choice.problem.contains(QString::fromLatin1(c.problem))) << choice.problem.toStdString();
    }
}

} // namespace
