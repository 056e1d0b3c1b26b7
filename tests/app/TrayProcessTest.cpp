// The real program's tray icon, used as a person would: on a StatusNotifierItem host (a stand-in
// org.kde.StatusNotifierWatcher on a private session bus, the item and its com.canonical.dbusmenu
// menu read and clicked over D-Bus) and in tint2's X11 system tray (the embedded icon found in the
// window tree, clicked with xdotool, its pixels read back, its menu read and chosen through the
// accessibility bus). The test starts tint2 itself: the program must also find a tray that comes
// after it.
#include "base/InstanceClient.h"
#include "base/Version.h"
#include "core/IniFile.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/app/TrayTestSupport.h"
#include "tests/common/TestEnvironment.h"
#include "ui/MainTrayIcon.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The application is built on the first call and lives until the process ends. QApplication keeps
// references to argc and argv, so both are static too. A full QApplication is needed because the
// test itself renders icons and grabs the screen to compare them.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_app_tray";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

class TrayProcessTest : public ::testing::Test
{
protected:
    // Each derived fixture gets its own session: the pointer belongs to the base class, and it is
    // filled before the first test of a suite and emptied after the last.
    static void SetUpTestSuite() { s_session = std::make_unique<AccessibilitySession>(); }
    static void TearDownTestSuite() { s_session.reset(); }
    static AccessibilitySession& session() { return *s_session; }

    void SetUp() override
    {
        app();
        ASSERT_TRUE(session().IsReady()) << "no session bus with the accessibility bus";
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false"),
            QStringLiteral("ScheduleType=Manual")});
        const QString folder = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(folder);
        for (int i = 0; i < 3; ++i) {
            QImage photo(640, 480, QImage::Format_RGB32);
            // Hues 0, 100 and 200 at equal saturation and brightness give three pictures that are
            // plainly different.
            photo.fill(QColor::fromHsv(i * 100, 200, 200));
            ASSERT_TRUE(photo.save(folder + QStringLiteral("/photo%1.jpg").arg(i), "JPEG", 90));
        }
        ASSERT_EQ(IndexPictureFolder(m_env, folder, "*.jpg"), 3);
    }

    void TearDown() override
    {
        if (HasFailure())
            PrintLog(m_env);
        for (auto& process : m_running)
            StopProcess(*process);
    }

    QStringList environment() const { return session().ProgramEnvironment(RootWallpaperEnvironment(m_env)); }

    // The first instance: returns once it takes later starts' command lines.
    QProcess* startFirst(const QStringList& args)
    {
        QProcess* process = start(args);
        const QString socket = QString::fromStdString(GetInstancePaths().socket);
        EXPECT_TRUE(WaitForEvents([&] { return QFile::exists(socket) || process->state() == QProcess::NotRunning; }));
        return process;
    }

    QProcess* start(const QStringList& args)
    {
        m_running.push_back(
            StartProgram(environment(), args, QStringLiteral(BACKDRIFT_EXE), QProcess::ForwardedErrorChannel));
        EXPECT_TRUE(m_running.back()->waitForStarted());
        return m_running.back().get();
    }

    // The exit code once it has ended (-1: still running at the deadline, -2: crashed); the
    // stand-in watcher serves the program meanwhile.
    static int finished(QProcess& process, std::chrono::milliseconds within = 15s)
    {
        if (!WaitForEvents([&process] { return process.state() == QProcess::NotRunning; }, within))
            return -1;
        return ExitCode(process);
    }

    // A later start: forwards its command line and returns once it has run.
    int forward(const QStringList& args) { return finished(*start(args)); }

    static bool mainWindowVisible() { return !VisibleWindows(QStringLiteral("Backdrift")).isEmpty(); }

    QJsonObject atspi(const QStringList& args)
    {
        QProcess script;
        script.setEnvironment(environment());
        script.start(QStringLiteral("/usr/bin/python3"),
            QStringList {QStringLiteral(BACKDRIFT_SOURCE_DIR "/tests/app/atspi_tray.py")} + args);
        EXPECT_TRUE(WaitForEvents([&script] { return script.state() == QProcess::NotRunning; }, 20s));
        const QByteArray out = script.readAllStandardOutput();
        EXPECT_EQ(script.exitCode(), 0) << out.constData() << script.readAllStandardError().constData();
        return QJsonDocument::fromJson(out).object();
    }

    // What the about box says on the accessibility bus (empty when it does not show in time).
    QByteArray aboutBox(int timeoutSeconds = 8)
    {
        QProcess script;
        script.setEnvironment(environment());
        script.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(BACKDRIFT_SOURCE_DIR "/tests/app/atspi_about.py"), QStringLiteral("About Backdrift"),
                QString::number(timeoutSeconds)});
        WaitForEvents(
            [&script] { return script.state() == QProcess::NotRunning; }, std::chrono::seconds(timeoutSeconds + 10));
        return script.exitCode() == 0 ? script.readAllStandardOutput() : QByteArray();
    }

    // Both tests bring up the main window before they call this.
    void pressPause() { atspi({QStringLiteral("press"), QStringLiteral("Backdrift"), QStringLiteral("Pause")}); }

    struct Kept
    {
        QString windowPos;
        QString lastSlide;
        // The default comparison covers both strings, so one EXPECT_EQ compares everything two
        // runs left behind.
        bool operator==(const Kept&) const = default;
    };
    Kept kept() const
    {
        // The file is read anew on every call. Callers wait for the program to end first, so that
        // what it writes on its way out is included. "(none)" marks a key that is missing, as
        // distinct from one that is empty.
        CIniFile ini;
        ini.Init(m_env.userFolder() + QStringLiteral("/backdrift.ini"), QStringLiteral("General"));
        return {ini.GetString(QStringLiteral("WindowPosMain"), QStringLiteral("(none)")),
            ini.GetString(QStringLiteral("LastSlide"), QStringLiteral("(none)"))};
    }

    // What "-quit" leaves after a run whose window was shown: the reference for the tray's
    // "Shutdown Backdrift".
    Kept keptByQuit()
    {
        QProcess* first = startFirst({QStringLiteral("-hide")});
        EXPECT_EQ(forward({QStringLiteral("-show")}), 0);
        EXPECT_TRUE(WaitForEvents(mainWindowVisible));
        EXPECT_EQ(forward({QStringLiteral("-quit")}), 0);
        EXPECT_EQ(finished(*first), 0);
        return kept();
    }

    int logCount(const QByteArray& needle) const { return LogCount(m_env, needle); }

    static inline std::unique_ptr<AccessibilitySession> s_session;
    TestEnvironment m_env;
    // Declared after m_env and therefore destroyed before it, so no process object outlives the
    // folder its program works in.
    std::vector<std::unique_ptr<QProcess>> m_running;
};

class StatusNotifierTest : public TrayProcessTest
{
protected:
    // Calls serve the stand-in watcher while they wait: the program may be asking it something.
    QDBusConnection& bus() { return session().Connection(); }

    QVariant itemProperty(const QString& service, const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = bus().call(get, QDBus::BlockWithGui, 5000);
        // An error reply or a timeout gives an invalid variant, which the callers' comparisons
        // then report as a mismatch.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        // Get wraps its answer in a variant. Simple values come out ready to use, while structures
        // and arrays stay a QDBusArgument that the caller has to take apart.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QString toolTipTitle(const QString& service)
    {
        const auto arg = itemProperty(service, QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString iconName;
        QString title;
        QString text;
        arg.beginStructure();
        arg >> iconName;
        // The tip's pictures are not wanted, but the fields can only be read in order: without
        // this call the title would be read from the wrong place.
        PixmapFromDBus(arg);
        arg >> title >> text;
        arg.endStructure();
        return title;
    }

    QImage iconPixmap(const QString& service)
    {
        return PixmapFromDBus(itemProperty(service, QStringLiteral("IconPixmap")).value<QDBusArgument>());
    }

    // A node is its id, its properties and its children. Parents are stored before their children,
    // so nested entries end up in one flat list in display order. The root is no entry of its own,
    // hence `top`.
    static void readLayout(const QDBusArgument& arg, std::vector<MenuEntry>& entries, bool top)
    {
        int id = 0;
        QVariantMap properties;
        arg.beginStructure();
        arg >> id >> properties;
        if (!top) {
            const bool separator = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
            entries.push_back(
                {id, separator ? QStringLiteral("-") : properties.value(QStringLiteral("label")).toString()});
        }
        arg.beginArray();
        while (!arg.atEnd()) {
            // Each child is wrapped in a variant that holds another node of the same shape, which
            // is why the function can call itself on it.
            QDBusVariant child;
            arg >> child;
            readLayout(child.variant().value<QDBusArgument>(), entries, false);
        }
        arg.endArray();
        arg.endStructure();
    }

    std::vector<MenuEntry> menuLayout(const QString& service, const QString& path)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        // Parent 0 is the menu's root, depth -1 asks for all levels, and the empty list asks for
        // all properties.
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = bus().call(call, QDBus::BlockWithGui, 5000);
        std::vector<MenuEntry> entries;
        // The reply carries a revision number first and the layout second. Any other answer leaves
        // the list empty, and the callers check its size before they index it.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries, true);
        return entries;
    }

    void click(const QString& service, const QString& path, int id)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        // The types must match the method's signature exactly: the event data has to be a variant
        // even though it is an empty string, and the time stamp has to be unsigned, hence 0U.
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0U;
        const QDBusMessage reply = bus().call(call, QDBus::BlockWithGui, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
};

// The menu's own items; above them the picture on the screen: Next, Previous, Pause and the
// "Current Picture" sub-menu.
const QStringList kItems = {QStringLiteral("Show"), QStringLiteral("-"), QStringLiteral("Slides"),
    QStringLiteral("Schedule"), QStringLiteral("Style"), QStringLiteral("-"), QStringLiteral("About Backdrift"),
    QStringLiteral("-"), QStringLiteral("Shutdown Backdrift")};
const QStringList kPicture
    = {QStringLiteral("Next"), QStringLiteral("Previous"), QStringLiteral("Pause"), QStringLiteral("Current Picture")};
const QStringList kCurrentPicture = {QStringLiteral("Open Picture"), QStringLiteral("Show in Folder"),
    QStringLiteral("Copy to Favorites"), QStringLiteral("Move to Trash"), QStringLiteral("Remove from List")};
// As the X11 tray's pop-up shows it, and as a dbusmenu layout lists it (a sub-menu's entries
// after the sub-menu's own).
const QStringList kMenu = kPicture + QStringList {QStringLiteral("-")} + kItems;
const QStringList kLayout = kPicture + kCurrentPicture + QStringList {QStringLiteral("-")} + kItems;

TEST_F(StatusNotifierTest, TheItemShowsTheIconTipAndMenuAndCarriesOutTheCommands)
{
    const Kept reference = keptByQuit();
    ASSERT_NE(reference.windowPos, QStringLiteral("(none)"));

    StandInWatcher watcher(bus());
    ASSERT_TRUE(watcher.IsRegistered());
    QProcess* program = startFirst({QStringLiteral("-hide")});
    ASSERT_TRUE(WaitForEvents([&] { return watcher.RegisteredStatusNotifierItems().size() == 1; }))
        << "the item never registered";
    QString item = watcher.RegisteredStatusNotifierItems().constFirst();
    EXPECT_EQ(logCount("WARN: no system tray"), 1) << "only the reference run, without a watcher, had no tray";

    EXPECT_EQ(itemProperty(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(toolTipTitle(item), QStringLiteral("Backdrift"));
    EXPECT_EQ(
        itemProperty(item, QStringLiteral("Title")).toString(), QStringLiteral("backdrift")); // the program's name
    // Not a menu-only item: hosts send a left click as Activate and open the menu on the right.
    EXPECT_EQ(itemProperty(item, QStringLiteral("ItemIsMenu")), QVariant(false));
    QImage icon = iconPixmap(item);
    ASSERT_FALSE(icon.isNull());
    const QImage running = CMainTrayIcon::IconOf(CMainTrayIcon::IconRunning).pixmap(icon.size()).toImage();
    const QImage paused = CMainTrayIcon::IconOf(CMainTrayIcon::IconPaused).pixmap(icon.size()).toImage();
    EXPECT_LT(Difference(icon, running), 1.0);
    EXPECT_GT(Difference(icon, paused), 5.0);

    const QString menuPath = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    std::vector<MenuEntry> layout = menuLayout(item, menuPath);
    QStringList labels;
    for (const MenuEntry& entry : layout)
        labels << entry.label;
    EXPECT_EQ(labels, kLayout);
    ASSERT_EQ(layout.size(), std::size_t(kLayout.size()));

    // "Show" brings up the main window hidden by -hide.
    EXPECT_FALSE(mainWindowVisible());
    click(item, menuPath, layout[size_t(labels.indexOf(QStringLiteral("Show")))].id);
    EXPECT_TRUE(WaitForEvents(mainWindowVisible)) << "Show did not show the main window";

    // Pause: the paused item takes the running one's place, with its own icon and tip.
    pressPause();
    ASSERT_TRUE(WaitForEvents([&] {
        const QStringList items = watcher.RegisteredStatusNotifierItems();
        return items.size() == 1 && items.constFirst() != item;
    })) << "no swap: "
        << watcher.RegisteredStatusNotifierItems().join(QLatin1Char(' ')).toStdString();
    item = watcher.RegisteredStatusNotifierItems().constFirst();
    EXPECT_EQ(toolTipTitle(item), QStringLiteral("Backdrift - Paused"));
    icon = iconPixmap(item);
    EXPECT_LT(Difference(icon, paused), 1.0);
    EXPECT_GT(Difference(icon, running), 5.0);
    layout = menuLayout(item, menuPath);
    ASSERT_EQ(layout.size(), std::size_t(kLayout.size())) << "the paused item offers the menu too";
    EXPECT_EQ(layout[2].label, QStringLiteral("Resume")) << "Pause reads Resume while paused";
    EXPECT_EQ(layout.back().label, QStringLiteral("Shutdown Backdrift"));

    // "Shutdown Backdrift" ends the program as -quit does.
    click(item, menuPath, layout.back().id);
    EXPECT_EQ(finished(*program), 0);
    EXPECT_EQ(kept(), reference);
    EXPECT_TRUE(WaitForEvents([&] { return watcher.RegisteredStatusNotifierItems().isEmpty(); }));
}

void Xdotool(const QStringList& args)
{
    const ToolRun tool = RunTool(QStringLiteral("xdotool"), args, {}, 5000);
    EXPECT_TRUE(tool.ended);
    EXPECT_EQ(tool.exitCode, 0) << args.join(QLatin1Char(' ')).toStdString();
}

class XEmbedTest : public TrayProcessTest
{
protected:
    void TearDown() override
    {
        TrayProcessTest::TearDown();
        StopProcess(m_panel);
    }

    bool startPanel()
    {
        EndWithTest(m_panel);
        m_panel.setStandardOutputFile(QProcess::nullDevice());
        m_panel.setStandardErrorFile(QProcess::nullDevice());
        m_panel.start(QStringLiteral("tint2"), QStringList());
        return WaitForEvents(TrayOwned);
    }

    // The tray's pixels where the icon is, and how far they are from each of the two icons drawn
    // over the panel's own colour (taken at the icon window's corner).
    struct Look
    {
        double fromRunning;
        double fromPaused;
    };
    static Look look(const QRect& where)
    {
        // The pixels are taken from the screen, so they show what the panel really displays,
        // transparency already blended in. That is why the icons to compare with are painted over
        // a filled background.
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, where.x(), where.y(), where.width(), where.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        auto drawn = [&](int number) {
            QImage image(where.size(), QImage::Format_ARGB32);
            image.fill(shown.pixel(0, 0));
            QPainter painter(&image);
            CMainTrayIcon::IconOf(number).paint(&painter, image.rect());
            return image;
        };
        return {
            Difference(shown, drawn(CMainTrayIcon::IconRunning)), Difference(shown, drawn(CMainTrayIcon::IconPaused))};
    }

    QProcess m_panel;
};

TEST_F(XEmbedTest, TheIconIsEmbeddedClickedAndSwappedInTheTray)
{
    ASSERT_FALSE(TrayOwned()) << "the test starts the panel itself";

    // A start without a tray says so once; the icon comes when the panel does.
    QProcess* program = startFirst({QStringLiteral("-hide")});
    ASSERT_TRUE(WaitForEvents([&] { return logCount("WARN: no system tray") == 1; }));
    ASSERT_TRUE(startPanel());
    std::vector<QRect> icons;
    ASSERT_TRUE(WaitForEvents([&] { return (icons = EmbeddedIcons()).size() == 1; })) << "no icon in the tray";
    const QRect where = icons.front();
    EXPECT_GE(where.width(), 8);
    Look seen;
    EXPECT_TRUE(WaitForEvents([&] {
        seen = look(where);
        return seen.fromRunning < 20 && seen.fromRunning < seen.fromPaused;
    })) << "the tray shows something else: "
        << seen.fromRunning << " " << seen.fromPaused;

    // A double click on the icon shows the main window.
    EXPECT_FALSE(mainWindowVisible());
    const QPoint centre = where.center();
    Xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
        QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
        QStringLiteral("80"), QStringLiteral("1")});
    EXPECT_TRUE(WaitForEvents(mainWindowVisible)) << "a double click did not show the main window";

    // Pause swaps the icon in the tray.
    pressPause();
    EXPECT_TRUE(WaitForEvents([&] {
        icons = EmbeddedIcons();
        if (icons.size() != 1)
            return false;
        seen = look(icons.front());
        return seen.fromPaused < 20 && seen.fromPaused < seen.fromRunning;
    })) << "the paused icon is not shown: "
        << seen.fromRunning << " " << seen.fromPaused;
    ASSERT_EQ(icons.size(), 1U);

    // The right button opens the menu; "About Backdrift" shows the about box with the build line.
    const QPoint at = icons.front().center();
    const QStringList rightClick {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("3")};
    Xdotool(rightClick);
    atspi({QStringLiteral("menu"), QStringLiteral("About Backdrift")});
    const QByteArray about = aboutBox();
    EXPECT_TRUE(about.contains("Build: " + QByteArray(Version::Text))) << about.constData();
    Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(WaitForEvents([&] { return aboutBox(1).isEmpty(); })) << "Escape did not close the about box";

    // The menu's items in order; "Shutdown Backdrift" ends the program as -quit does.
    Xdotool(rightClick);
    const QJsonObject menu = atspi({QStringLiteral("menu"), QStringLiteral("Shutdown Backdrift")});
    QStringList items;
    for (const QJsonValue& entry : menu[QStringLiteral("items")].toArray())
        items << entry.toString();
    // Paused: "Pause" reads "Resume".
    QStringList pausedMenu = kMenu;
    pausedMenu[kPicture.indexOf(QStringLiteral("Pause"))] = QStringLiteral("Resume");
    EXPECT_EQ(items, pausedMenu);
    EXPECT_EQ(finished(*program), 0);
    const Kept byTray = kept();
    EXPECT_TRUE(WaitForEvents([] { return EmbeddedIcons().empty(); })) << "the icon stayed in the tray";

    // -quit with the window shown and the icon in the tray leaves the same.
    EXPECT_EQ(keptByQuit(), byTray);
    EXPECT_EQ(logCount("WARN: no system tray"), 1);
}

} // namespace
