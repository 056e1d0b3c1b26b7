// The real program in a real Wayland compositor: a headless sway without Xwayland (as many sway,
// river or labwc users run), started by the test as an ordinary user (sway refuses root), read back
// with grim. No X server is reachable from here.
#include "core/IniFile.h"
#include "store/SlidesDB.h"
#include "tests/app/AccessibilitySession.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

const QRgb kColours[] = {qRgb(200, 30, 30), qRgb(30, 170, 40), qRgb(40, 60, 210)};

// The compositor and grim take their time: a condition is waited for 20 s, looked at every 50 ms.
constexpr std::chrono::milliseconds kPatience {20000};
constexpr std::chrono::milliseconds kLook {50};

// The share of the picture's pixels that have its commonest colour: a window whose surface is
// still see-through shows the wallpaper behind it, nearly one colour but for sway's border.
double CommonestColourShare(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[rgb.pixel(x, y)];
    int most = 0;
    for (const auto& [colour, count] : counts)
        most = std::max(most, count);
    return rgb.isNull() ? 1.0 : double(most) / (double(rgb.width()) * rgb.height());
}

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

class WaylandProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() == 0)
            GTEST_SKIP() << "sway refuses to run as root; ./test runs this as an ordinary user";
        EnsureCoreApplication();
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false"),
            QStringLiteral("ScheduleType=Manual")});
        const QString pictures = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(pictures);
        for (int i = 0; i < 3; ++i) {
            QImage photo(1024, 768, QImage::Format_RGB32);
            photo.fill(kColours[i]);
            ASSERT_TRUE(photo.save(pictures + QStringLiteral("/photo%1.jpg").arg(i), "JPEG", 95));
        }
        ASSERT_EQ(IndexPictureFolder(m_env, pictures, "*.jpg"), 3);
        startBus();
        startSway();
    }

    void TearDown() override
    {
        for (auto& process : m_running)
            StopProcess(*process);
        if (HasFailure()) {
            std::fprintf(stderr, "sway: %s\n", ReadFileBytes(m_env.root() + QStringLiteral("/sway.log")).constData());
            PrintLog(m_env);
        }
    }

    QProcess* spawn(const QString& program, const QStringList& args, const QStringList& environment)
    {
        m_running.push_back(std::make_unique<QProcess>());
        QProcess* process = m_running.back().get();
        process->setEnvironment(environment);
        process->start(program, args);
        process->waitForStarted();
        return process;
    }

    // The session's bus, with the accessibility bus behind it: the tray's watcher and host
    // (swaybar) and the tests' screen reader (pyatspi) meet the program there.
    void startBus()
    {
        m_accessibility = std::make_unique<AccessibilitySession>();
        ASSERT_TRUE(m_accessibility->IsReady()) << "no accessibility bus";
        m_bus = m_accessibility->Address();
    }

    // The base environment of the session: no X server anywhere.
    QStringList sessionEnvironment() const
    {
        return WithoutVariables(m_env.processEnvironment(),
                   {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                       QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("SWAYSOCK"), QStringLiteral("XDG_CURRENT_DESKTOP")})
            << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_bus;
    }

    // No background of sway's own (sway's "output bg" starts a swaybg of its own, which would be
    // drawn above the one of the swaybg route; sway itself is set through its own route).
    void startSway()
    {
        const QString config = m_env.root() + QStringLiteral("/sway.config");
        WriteFileBytes(config,
            "xwayland disable\n"
            "output HEADLESS-1 resolution 1280x720\n"
            "bar {\n    position bottom\n    status_command while echo Backdrift test; do sleep 3600; done\n"
            "    tray_output *\n}\n");
        m_running.push_back(std::make_unique<QProcess>());
        QProcess* sway = m_running.back().get();
        sway->setEnvironment(sessionEnvironment()
            << QStringLiteral("WLR_BACKENDS=headless") << QStringLiteral("WLR_RENDERER=pixman")
            << QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"));
        sway->setProcessChannelMode(QProcess::MergedChannels);
        sway->setStandardOutputFile(m_env.root() + QStringLiteral("/sway.log"));
        sway->start(QStringLiteral("sway"), {QStringLiteral("-c"), config});
        ASSERT_TRUE(sway->waitForStarted());
        const QDir runtime(m_env.runtimeDir());
        ASSERT_TRUE(WaitFor(
            [&] {
                return !runtime.entryList({QStringLiteral("wayland-*")}, QDir::System)
                            .filter(QRegularExpression(QStringLiteral("^wayland-\\d+$")))
                            .isEmpty()
                    && !runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).isEmpty();
            },
            kPatience, kLook))
            << "sway did not start";
        m_waylandDisplay = runtime.entryList({QStringLiteral("wayland-*")}, QDir::System)
                               .filter(QRegularExpression(QStringLiteral("^wayland-\\d+$")))
                               .first();
        m_swaySocket = runtime.filePath(runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).first());
        // The bar draws once it has the output.
        ASSERT_TRUE(WaitFor([&] { return !screen().isNull(); }, kPatience, kLook));
    }

    // The program's environment in the sway session.
    QStringList environment() const
    {
        return sessionEnvironment() << QStringLiteral("WAYLAND_DISPLAY=") + m_waylandDisplay
                                    << QStringLiteral("SWAYSOCK=") + m_swaySocket
                                    << QStringLiteral("XDG_CURRENT_DESKTOP=sway")
                                    << QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    }

    // The whole screen, through grim (null when it cannot be had).
    QImage screen(const QString& region = {}) const
    {
        const QString file = m_env.root() + QStringLiteral("/grim.png");
        QFile::remove(file);
        QStringList args;
        if (!region.isEmpty())
            args << QStringLiteral("-g") << region;
        RunTool(QStringLiteral("grim"), args << file, environment(), 10000);
        return QImage(file);
    }

    bool screenShows(QRgb colour) const
    {
        // Near the top, in the middle: inside the fitted picture, above the windows sway centres.
        const QImage shot = screen();
        return !shot.isNull() && distance(shot.pixel(shot.width() / 2, 40), colour) <= 12;
    }

    int lastSlide() const
    {
        CIniFile ini;
        ini.Init(m_env.userFolder() + QStringLiteral("/backdrift.ini"), QStringLiteral("General"));
        return ini.GetInt(QStringLiteral("LastSlide"), -1);
    }

    // The colour of the picture at `position` of the slide list.
    QRgb colourAt(int position) const
    {
        CSlidesDB database;
        EXPECT_TRUE(database.Load(m_env.userFolder() + QStringLiteral("/slidesdb")));
        const QByteArray name = database.Table().Value(position, database.Table().ColumnIndex("filename"));
        return kColours[name.mid(5, 1).toInt()];
    }

    ProgramRun run(const QStringList& args) const { return RunProgram(environment(), args); }

    // sway's view of its windows (swaymsg -t get_tree), the ones named `name`.
    QList<QJsonObject> views(const QString& name) const
    {
        const ToolRun swaymsg = RunTool(
            QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")}, environment(), 10000);
        QList<QJsonObject> found;
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node[QStringLiteral("name")].toString() == name && node[QStringLiteral("visible")].toBool())
                found << node;
            for (const QString& key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")})
                for (const QJsonValue& child : node[key].toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(swaymsg.output).object());
        return found;
    }

    static QString regionOf(const QJsonObject& view)
    {
        const QJsonObject r = view[QStringLiteral("rect")].toObject();
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r[QStringLiteral("x")].toInt())
            .arg(r[QStringLiteral("y")].toInt())
            .arg(r[QStringLiteral("width")].toInt())
            .arg(r[QStringLiteral("height")].toInt());
    }

    // The window `title` from the screen once it shows at its own size (floating, not tiled), drawn
    // (its surface no longer see-through) and settled (two shots alike), saved as `file` in the
    // build folder's "screens-wayland". Each wizard page is a window of its own: `replaced` is the
    // sway id of the one it follows. Returns the window's sway id.
    qint64 shoot(const QString& title, const QString& file, qint64 replaced = -1) const
    {
        QList<QJsonObject> shown;
        EXPECT_TRUE(WaitFor(
            [&] {
                shown = views(title);
                return shown.size() == 1 && shown.first()[QStringLiteral("id")].toInteger() != replaced;
            },
            kPatience, kLook))
            << title.toStdString();
        if (shown.size() != 1)
            return -1;
        EXPECT_EQ(shown.first()[QStringLiteral("type")].toString(), QStringLiteral("floating_con"))
            << title.toStdString();
        QImage image;
        QImage last;
        EXPECT_TRUE(WaitFor(
            [&] {
                last = std::exchange(image, screen(regionOf(shown.first())));
                return !image.isNull() && image == last && CommonestColourShare(image) < 0.9;
            },
            kPatience, kLook))
            << file.toStdString() << " is drawn";
        const QString folder = QStringLiteral(BACKDRIFT_BUILD_DIR "/screens-wayland");
        QDir().mkpath(folder);
        image.save(folder + QLatin1Char('/') + file);
        return shown.first()[QStringLiteral("id")].toInteger();
    }

    QByteArray swayLog() const { return ReadFileBytes(m_env.root() + QStringLiteral("/sway.log")); }

    TestEnvironment m_env;
    std::unique_ptr<AccessibilitySession> m_accessibility;
    QString m_bus;
    QString m_waylandDisplay;
    QString m_swaySocket;
    std::vector<std::unique_ptr<QProcess>> m_running;
};

// The scheduled job's run and a forwarded command change the wallpaper sway shows.
TEST_F(WaylandProcessTest, NextQuitAndAForwardedNextChangeTheWallpaper)
{
    const ProgramRun job = run({QStringLiteral("-next"), QStringLiteral("-quit")});
    EXPECT_EQ(job.exitCode, 0) << job.errors.constData();
    EXPECT_EQ(lastSlide(), 1);
    EXPECT_TRUE(WaitFor([&] { return screenShows(colourAt(1)); }, kPatience, kLook)) << "the screen shows the slide";
    EXPECT_TRUE(m_env.readLog().contains("wallpaper route sway"));

    QProcess* resident = spawn(QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("-hide")}, environment());
    ASSERT_TRUE(WaitFor([&] { return m_env.readLog().count("bAlreadyRunning: FALSE") == 2; }, kPatience, kLook));
    ASSERT_EQ(run({QStringLiteral("ready?")}).exitCode, 0);
    const ProgramRun next = run({QStringLiteral("-next")});
    EXPECT_EQ(next.exitCode, 0) << next.errors.constData();
    EXPECT_EQ(lastSlide(), 2);
    EXPECT_TRUE(WaitFor([&] { return screenShows(colourAt(2)); }, kPatience, kLook))
        << "the screen shows the next slide";
    EXPECT_EQ(run({QStringLiteral("-quit")}).exitCode, 0);
    EXPECT_TRUE(resident->waitForFinished(10000));
}

// The route of the other wlroots compositors (labwc, river, niri): a swaybg of the program's own,
// drawn by the real compositor.
TEST_F(WaylandProcessTest, TheSwaybgRouteShowsTheSlideInARealCompositor)
{
    const QStringList wlroots = environment() << QStringLiteral("BACKDRIFT_WALLPAPER_ROUTE=wlroots");
    for (int slide : {1, 2}) {
        const ProgramRun job = RunProgram(wlroots, {QStringLiteral("-next"), QStringLiteral("-quit")});
        EXPECT_EQ(job.exitCode, 0) << job.errors.constData();
        EXPECT_EQ(lastSlide(), slide);
        EXPECT_TRUE(WaitFor([&] { return screenShows(colourAt(slide)); }, kPatience, kLook))
            << "the screen shows slide " << slide;
    }
    EXPECT_TRUE(m_env.readLog().contains("wallpaper route wlroots"));
}

// Qt's Wayland plugin gone (hidden in a mount namespace of this test's own): the start says what is
// missing in one line and ends with status 1, where Qt alone would abort.
TEST_F(WaylandProcessTest, WithoutTheWaylandPluginTheStartSaysWhatIsMissing)
{
    const QString plugin
        = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral("true")});
    probe.waitForFinished(10000);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "user namespaces are not allowed here: the plugin cannot be hidden";
    QProcess start;
    start.setEnvironment(environment());
    start.start(QStringLiteral("unshare"),
        {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("mount --bind /dev/null \"$1\" && exec \"$2\" -next -quit"), QStringLiteral("sh"), plugin,
            QStringLiteral(BACKDRIFT_EXE)});
    ASSERT_TRUE(start.waitForFinished(30000));
    const QByteArray errors = start.readAllStandardError();
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << "no abort, no core dump";
    EXPECT_EQ(start.exitCode(), 1) << errors.constData();
    QList<QByteArray> own;
    for (const QByteArray& line : errors.split('\n'))
        if (line.startsWith("backdrift: "))
            own << line;
    ASSERT_EQ(own.size(), 1) << errors.constData();
    EXPECT_TRUE(own.first().contains("qt6-wayland")) << own.first().constData();
    EXPECT_FALSE(errors.contains("This application failed to start")) << errors.constData();
    EXPECT_TRUE(m_env.readLog().contains("ERROR: no display available: cannot start on the Wayland display"));
}

// gdbus on the session's bus; its output (a GVariant as text), empty on failure.
QByteArray gdbus(const QStringList& environment, const QStringList& args)
{
    const ToolRun call = RunTool(QStringLiteral("gdbus"),
        QStringList {QStringLiteral("call"), QStringLiteral("--session")} + args, environment, 10000);
    return call.ok ? call.output : QByteArray();
}

// The tray icon is in swaybar's tray: swaybar's watcher knows it and the bar draws it. What
// swaybar sends for a click on it, and the Show entry of the menu the icon exports (which hosts that
// draw menus show), open the main window.
TEST_F(WaylandProcessTest, TheTrayIconIsInSwaybarsTrayAndShowOpensTheMainWindow)
{
    const QImage barBefore = screen(QStringLiteral("1180,697 100x23"));
    spawn(QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("-hide")}, environment());
    QString item;
    ASSERT_TRUE(WaitFor(
        [&] {
            const QByteArray items = gdbus(environment(),
                {QStringLiteral("--dest"), QStringLiteral("org.kde.StatusNotifierWatcher"),
                    QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierWatcher"),
                    QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                    QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisteredStatusNotifierItems")});
            const QRegularExpressionMatch m
                = QRegularExpression(QStringLiteral("'(:[0-9.]+)/StatusNotifierItem'")).match(QString::fromUtf8(items));
            item = m.captured(1);
            return m.hasMatch();
        },
        kPatience, kLook))
        << "swaybar's watcher does not know the icon";
    EXPECT_TRUE(swayLog().contains("Registering Status Notifier Item '" + item.toUtf8()));
    EXPECT_TRUE(WaitFor([&] { return screen(QStringLiteral("1180,697 100x23")) != barBefore; }, kPatience, kLook))
        << "the bar draws the icon";
    ASSERT_EQ(run({QStringLiteral("ready?")}).exitCode, 0);
    EXPECT_TRUE(views(QStringLiteral("Backdrift")).isEmpty()) << "started hidden";

    // swaybar's right click: the item's ContextMenu.
    gdbus(environment(),
        {QStringLiteral("--dest"), item, QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("--method"), QStringLiteral("org.kde.StatusNotifierItem.ContextMenu"), QStringLiteral("--"),
            QStringLiteral("0"), QStringLiteral("0")});
    ASSERT_TRUE(WaitFor([&] { return views(QStringLiteral("Backdrift")).size() == 1; }, kPatience, kLook))
        << "the main window shows";
    const QJsonObject main = views(QStringLiteral("Backdrift")).first();
    EXPECT_EQ(main[QStringLiteral("type")].toString(), QStringLiteral("floating_con")) << "at its own size, not tiled";
    const QJsonObject rect = main[QStringLiteral("rect")].toObject();
    EXPECT_EQ(rect[QStringLiteral("width")].toInt(), 344);
    EXPECT_EQ(rect[QStringLiteral("height")].toInt(), 176);
    shoot(QStringLiteral("Backdrift"), QStringLiteral("main-window-from-tray.png"));
    EXPECT_EQ(run({QStringLiteral("-hide")}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return views(QStringLiteral("Backdrift")).isEmpty(); }, kPatience, kLook));

    // The exported menu's Show, as a host that draws menus sends it.
    const QByteArray menuPath = gdbus(environment(),
        {QStringLiteral("--dest"), item, QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    const QString path
        = QRegularExpression(QStringLiteral("objectpath '([^']+)'")).match(QString::fromUtf8(menuPath)).captured(1);
    ASSERT_FALSE(path.isEmpty()) << menuPath.constData();
    const QByteArray layout = gdbus(environment(),
        {QStringLiteral("--dest"), item, QStringLiteral("--object-path"), path, QStringLiteral("--method"),
            QStringLiteral("com.canonical.dbusmenu.GetLayout"), QStringLiteral("--"), QStringLiteral("0"),
            QStringLiteral("-1"), QStringLiteral("[]")});
    const QRegularExpressionMatch show
        = QRegularExpression(QStringLiteral("\\((\\d+), \\{[^}]*'label': <'Show'>")).match(QString::fromUtf8(layout));
    ASSERT_TRUE(show.hasMatch()) << layout.constData();
    for (const char* entry : {"Slides", "Schedule", "Style", "About Backdrift", "Shutdown Backdrift"})
        EXPECT_TRUE(layout.contains(QByteArray("'label': <'") + entry + "'>")) << entry;
    gdbus(environment(),
        {QStringLiteral("--dest"), item, QStringLiteral("--object-path"), path, QStringLiteral("--method"),
            QStringLiteral("com.canonical.dbusmenu.Event"), QStringLiteral("--"), show.captured(1),
            QStringLiteral("clicked"), QStringLiteral("<0>"), QStringLiteral("0")});
    EXPECT_TRUE(WaitFor([&] { return views(QStringLiteral("Backdrift")).size() == 1; }, kPatience, kLook))
        << "Show opened it";
    EXPECT_EQ(run({QStringLiteral("-hide")}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return views(QStringLiteral("Backdrift")).isEmpty(); }, kPatience, kLook));

    // swaybar's left click: the item's Activate.
    gdbus(environment(),
        {QStringLiteral("--dest"), item, QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("--method"), QStringLiteral("org.kde.StatusNotifierItem.Activate"), QStringLiteral("--"),
            QStringLiteral("0"), QStringLiteral("0")});
    EXPECT_TRUE(WaitFor([&] { return views(QStringLiteral("Backdrift")).size() == 1; }, kPatience, kLook))
        << "a click opened it";
    EXPECT_EQ(run({QStringLiteral("-quit")}).exitCode, 0);
}

// The windows where the compositor places them: the first-start wizard's pages, the main window
// and the slides dialog open at their own sizes (floating, not tiled) and are used through their
// buttons; each is saved from the screen (grim) into the build folder's "screens-wayland".
TEST_F(WaylandProcessTest, TheWindowsOpenAndAreUsedWhereTheCompositorPlacesThem)
{
    auto atspi = [&](const QString& script, const QStringList& args) {
        return RunAtspi(script, args, environment(), 30000).ok;
    };
    // A first start: the slide list is empty, so the wizard opens, with the folder saved before.
    const QString pictures = m_env.root() + QStringLiteral("/pictures");
    QFile::remove(m_env.userFolder() + QStringLiteral("/slidesdb"));
    WriteFileBytes(
        m_env.userFolder() + QStringLiteral("/locationdatabase.dat"), QFile::encodeName(pictures) + "|true|true\r\n");
    spawn(QStringLiteral(BACKDRIFT_EXE), {}, environment());
    const QString pages = QStringLiteral("Backdrift Configuration");
    qint64 page = -1;
    for (int number = 1; number <= 4; ++number) {
        page = shoot(pages, QStringLiteral("wizard-%1.png").arg(number), page);
        // The main window would open over the wizard where sway centres both: it waits.
        EXPECT_TRUE(views(QStringLiteral("Backdrift")).isEmpty()) << "page " << number;
        ASSERT_TRUE(atspi(QStringLiteral("atspi_wizard.py"), {QStringLiteral("press"), QStringLiteral("Next")}));
    }
    shoot(pages, QStringLiteral("wizard-5.png"), page);
    ASSERT_TRUE(atspi(QStringLiteral("atspi_wizard.py"), {QStringLiteral("press"), QStringLiteral("Finish")}));
    EXPECT_TRUE(WaitFor(
        [&] { return views(pages).isEmpty() && views(QStringLiteral("Backdrift")).size() == 1; }, kPatience, kLook))
        << "the main window shows once the wizard is finished";
    // The folder is indexed and its first slide shown.
    EXPECT_TRUE(WaitFor([&] { return lastSlide() == 0 && screenShows(colourAt(0)); }, kPatience, kLook));

    // The main window, and the slides dialog from its Slides button.
    shoot(QStringLiteral("Backdrift"), QStringLiteral("main-window.png"));
    ASSERT_TRUE(atspi(QStringLiteral("atspi_slides.py"),
        {QStringLiteral("--window"), QStringLiteral("Backdrift"), QStringLiteral("press"), QStringLiteral("Slides")}));
    shoot(QStringLiteral("Backdrift Slides"), QStringLiteral("slides-dialog.png"));
    const ToolRun reader = RunAtspi(
        QStringLiteral("atspi_slides.py"), {QStringLiteral("table"), QStringLiteral("Slides")}, environment(), 30000);
    const QJsonArray rows = QJsonDocument::fromJson(reader.output).object()[QStringLiteral("rows")].toArray();
    EXPECT_EQ(rows.size(), 3) << "the list reads through the accessibility bus";
    EXPECT_EQ(run({QStringLiteral("-quit")}).exitCode, 0);
}

} // namespace
