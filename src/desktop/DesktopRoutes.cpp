/*
 * Hands a picture to the desktop, over the session bus for Plasma and XFCE and through a helper
 * program for LXQt and sway. These four first pass the path to MakeAlternateName(), and the
 * desktop is given the name that returns instead of the caller's path. The style code is mapped to
 * the desktop's own mode, with centring for a code that is neither tiled nor stretched. A
 * RouteResult tests false on failure, so a method can return the failed one as it stands.
 */
#include "desktop/DesktopRoutes.h"

#include "base/Log.h"
#include "core/ProgramRunner.h"
#include "desktop/AlternatingFile.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <cerrno>

namespace {

// Applies to each call, not to a whole change. If xfconf never replies, the XFCE route takes 15 s
// to fail: 5 for the property list, 5 for the workspace count and 5 for the first SetProperty.
constexpr int kDbusTimeoutMs = 5000;

// Decoding turns invalid bytes into U+FFFD, which encodes as EF BF BD, so the round trip gives
// back the same bytes only for valid UTF-8.
bool isUtf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// What a D-Bus call came to; an error reply is logged.
RouteResult callResult(const QDBusMessage& reply)
{
    // Qt also delivers a timeout or a lost connection as an error message, so this one test covers
    // them.
    if (reply.type() != QDBusMessage::ErrorMessage)
        return RouteResult::Shown();
    LogMessage(LogLevel::Error, "ERROR: %s: %s", qPrintable(reply.errorName()), qPrintable(reply.errorMessage()));
    return RouteResult::Failed(ECOMM);
}

} // namespace

RouteResult SessionBusReady(const char* route)
{
    if (SessionBusKnown())
        return RouteResult::Shown();
    LogMessage(LogLevel::Error,
        "ERROR: the %s route needs the session bus, and no session bus is known "
        "(DBUS_SESSION_BUS_ADDRESS unset, no $XDG_RUNTIME_DIR/bus)",
        route);
    return RouteResult::Failed(ENOTCONN);
}

QString CPlasmaRoute::Script(const QByteArray& uri, int code)
{
    // Image.Pad, Image.Tile, Image.Stretch of the image plugin's FillMode.
    const int fillMode = code == WallpaperTiled ? 3 : code == WallpaperStretched ? 0 : 6;
    // The order inside the loop counts: writeConfig() stores into the group selected at that
    // moment, so currentConfigGroup has to be set before the two writes.
    return QStringLiteral("var all = desktops();\n"
                          "for (var i = 0; i < all.length; i++) {\n"
                          "    var d = all[i];\n"
                          "    d.wallpaperPlugin = \"org.kde.image\";\n"
                          "    d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", \"General\");\n"
                          "    d.writeConfig(\"Image\", \"%1\");\n"
                          "    d.writeConfig(\"FillMode\", %2);\n"
                          "}\n")
        .arg(QString::fromLatin1(uri))
        .arg(fillMode);
}

RouteResult CPlasmaRoute::SetWallpaper(const QByteArray& path, int code, const QImage*)
{
    LOG_TRACE();
    // Checked before MakeAlternateName(), so that without a bus neither the files in the user
    // folder nor their turn change.
    if (const RouteResult bus = SessionBusReady(Name()); !bus)
        return bus;
    const QByteArray name = MakeAlternateName(path, m_aliasFolder);
    if (name.isEmpty())
        return RouteResult::Failed(EIO);
    // The URI is percent-encoded down to plain ASCII, so no file name can end the script's string.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << Script(FileUri(name), code);
    return callResult(QDBusConnection::sessionBus().call(call, QDBus::Block, kDbusTimeoutMs));
}

RouteResult CXfceRoute::SetWallpaper(const QByteArray& path, int code, const QImage*)
{
    LOG_TRACE();
    if (const RouteResult bus = SessionBusReady(Name()); !bus)
        return bus;
    const QByteArray name = MakeAlternateName(path, m_aliasFolder);
    if (name.isEmpty())
        return RouteResult::Failed(EIO);
    // A D-Bus string must be valid UTF-8, while a folder name may hold any bytes. The Plasma route
    // needs no such test because its URI is plain ASCII.
    if (!isUtf8(name)) {
        LogMessage(LogLevel::Error, "ERROR: xfconf cannot hold the path %s", name.constData());
        return RouteResult::Failed(EILSEQ);
    }
    const QString service = QStringLiteral("org.xfce.Xfconf");
    const QString object = QStringLiteral("/org/xfce/Xfconf");
    const QString interface = QStringLiteral("org.xfce.Xfconf");
    const QString channel = QStringLiteral("xfce4-desktop");
    QDBusConnection bus = QDBusConnection::sessionBus();

    QDBusMessage list = QDBusMessage::createMethodCall(service, object, interface, QStringLiteral("GetAllProperties"));
    list << channel << QStringLiteral("/backdrop");
    const QDBusMessage all = bus.call(list, QDBus::Block, kDbusTimeoutMs);
    QStringList bases;
    static const QRegularExpression lastImage(
        QStringLiteral("^(/backdrop/screen\\d+/monitor[^/]+/workspace\\d+)/last-image$"));
    // An error reply is not fatal here: the bases stay empty and are made up below, and a bus that
    // really fails is reported by the first SetProperty.
    if (all.type() == QDBusMessage::ReplyMessage && !all.arguments().isEmpty()) {
        const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().first());
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            // The key "/backdrop/screen0/monitorDP-1/workspace2/last-image" gives the base
            // "/backdrop/screen0/monitorDP-1/workspace2". Keys without a workspace part do not
            // match and are left alone.
            const QRegularExpressionMatch m = lastImage.match(it.key());
            if (m.hasMatch())
                bases << m.captured(1);
        }
    }
    if (bases.isEmpty()) {
        // Nothing set yet: every monitor Qt knows, on every workspace.
        QDBusMessage get = QDBusMessage::createMethodCall(service, object, interface, QStringLiteral("GetProperty"));
        get << QStringLiteral("xfwm4") << QStringLiteral("/general/workspace_count");
        const QDBusMessage count = bus.call(get, QDBus::Block, kDbusTimeoutMs);
        int workspaces = 1;
        // A value that is no number converts to 0 and is raised to 1; the upper bound keeps an
        // absurd count from causing thousands of calls, since each base costs two.
        if (count.type() == QDBusMessage::ReplyMessage && !count.arguments().isEmpty())
            workspaces = qBound(1, count.arguments().first().value<QDBusVariant>().variant().toInt(), 64);
        QStringList monitors;
        // The screen list belongs to QGuiApplication, so a run with a plain QCoreApplication goes
        // on to the fallback name "monitor0".
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            for (QScreen* screen : QGuiApplication::screens())
                monitors << screen->name();
        if (monitors.isEmpty())
            monitors << QStringLiteral("0");
        // Two monitors with four workspaces give eight bases, numbered from workspace0.
        for (const QString& monitor : monitors)
            for (int w = 0; w < workspaces; ++w)
                bases << QStringLiteral("/backdrop/screen0/monitor%1/workspace%2").arg(monitor).arg(w);
    }
    // XFCE's image-style: 1 centred, 2 tiled, 3 stretched.
    const int style = code == WallpaperTiled ? 2 : code == WallpaperStretched ? 3 : 1;
    for (const QString& base : bases) {
        QDBusMessage setImage
            = QDBusMessage::createMethodCall(service, object, interface, QStringLiteral("SetProperty"));
        setImage << channel << base + QStringLiteral("/last-image")
                 << QVariant::fromValue(QDBusVariant(QString::fromUtf8(name)));
        QDBusMessage setStyle
            = QDBusMessage::createMethodCall(service, object, interface, QStringLiteral("SetProperty"));
        setStyle << channel << base + QStringLiteral("/image-style") << QVariant::fromValue(QDBusVariant(style));
        // The style goes first, so that the new picture is not drawn in the old style for a
        // moment. The first failure ends the loop, and bases already handled keep their new
        // values.
        if (const RouteResult styleSet = callResult(bus.call(setStyle, QDBus::Block, kDbusTimeoutMs)); !styleSet)
            return styleSet;
        if (const RouteResult imageSet = callResult(bus.call(setImage, QDBus::Block, kDbusTimeoutMs)); !imageSet)
            return imageSet;
    }
    return RouteResult::Shown();
}

RouteResult CLxqtRoute::SetWallpaper(const QByteArray& path, int code, const QImage*)
{
    LOG_TRACE();
    const QByteArray name = MakeAlternateName(path, m_aliasFolder);
    if (name.isEmpty())
        return RouteResult::Failed(EIO);
    const QByteArray mode = code == WallpaperTiled ? "tile" : code == WallpaperStretched ? "stretch" : "center";
    // The path is absolute, so it can never be taken for an option.
    return RouteResult::OfExitStatus(RunProgram({"pcmanfm-qt", "--set-wallpaper", name, "--wallpaper-mode", mode}));
}

// Accepts an absolute path made of the listed ASCII characters. A space, a quote, '$' or '~'
// fails, and so does any byte from 0x80 up, so a folder with an accented letter is refused.
bool CSwayRoute::IsPlainPath(const QByteArray& path)
{
    if (!path.startsWith('/'))
        return false;
    for (const char ch : path) {
        const uchar c = uchar(ch);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/'
            || c == '.' || c == '_' || c == '-' || c == '+' || c == '@' || c == '%' || c == ',' || c == ':';
        if (!plain)
            return false;
    }
    return true;
}

RouteResult CSwayRoute::SetWallpaper(const QByteArray& path, int code, const QImage*)
{
    LOG_TRACE();
    const QByteArray name = MakeAlternateName(path, m_aliasFolder);
    if (name.isEmpty())
        return RouteResult::Failed(EIO);
    // Tests the name sway will get, not the caller's path. It consists of the user folder,
    // "/slide-a" or "/slide-b" and an alphanumeric extension, so only the folder can make it fail;
    // the picture's own name does not matter.
    if (!IsPlainPath(name)) {
        LogMessage(LogLevel::Error, "ERROR: sway would read the path as a command: %s", name.constData());
        return RouteResult::Failed(EINVAL);
    }
    const QByteArray mode = code == WallpaperTiled ? "tile" : code == WallpaperStretched ? "stretch" : "center";
    return RouteResult::OfExitStatus(RunProgram({"swaymsg", "output", "*", "bg", name, mode}));
}

RouteResult CNullRoute::SetWallpaper(const QByteArray& path, int code, const QImage*)
{
    LOG_TRACE();
    LogMessage(LogLevel::Info, "DEBUG: wallpaper left alone: %s (%d)", path.constData(), code);
    return RouteResult::Shown();
}

// Finds the client through /proc rather than a pid file, because sway starts swaybg itself and
// this route never learns its pid.
bool CSwayRoute::KeepsWallpaper() const
{
    // A swaybg of this user whose picture lies in our folder.
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        QFile cmdline(proc.filePath(pid) + QStringLiteral("/cmdline"));
        // A process may end between the listing and this open, so a failure just moves on to the
        // next one.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments with NUL bytes. The first is the program as it was
        // called, with or without a folder, hence the test of its end only.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith("swaybg"))
            continue;
        for (const QByteArray& arg : args) {
            // The added '/' keeps a neighbouring folder from matching: with "/home/u/pics" as the
            // alias folder, "/home/u/pics2/slide-a.png" does not count.
            if (arg.startsWith(m_aliasFolder + '/'))
                return true;
        }
    }
    return false;
}
