// The about box and the Help command of the real program, used as a person would: the pointer and
// keys through xdotool, the windows read through the accessibility bus (tests/app/atspi_about.py
// and atspi_box.py with pyatspi), and what the desktop opens recorded by a stand-in browser
// registered in the test's XDG folders, reached through the real xdg-open.
#include "base/Version.h"
#include "tests/app/AccessibilitySession.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kAboutTitle = QStringLiteral("About Backdrift");
const QString kErrorCaption = QStringLiteral("Backdrift Error");
const QString kAddress = QStringLiteral("https://backdrift.io/");

struct Node
{
    QString role, name, description, text;
    QRect place;
    // What a screen reader says of it.
    QString all() const { return name + QLatin1Char('\n') + description + QLatin1Char('\n') + text; }
};

class AboutHelpProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_bus = std::make_unique<AccessibilitySession>(); }
    static void TearDownTestSuite() { s_bus.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_bus->IsReady()) << "no accessibility bus";
        m_env.writeSettings({QStringLiteral("loglevel=2")});
        // A program folder of its own, so the help page can be there or not: the program takes its
        // data folder from its own folder when that holds layout/.
        const QString built = QFileInfo(QStringLiteral(BACKDRIFT_EXE)).absolutePath();
        m_program = m_env.root() + QStringLiteral("/program");
        ASSERT_TRUE(QDir().mkpath(m_program));
        for (const char* file : {"backdrift", "backdrift-gui.so"})
            ASSERT_TRUE(QFile::copy(
                built + QLatin1Char('/') + QLatin1String(file), m_program + QLatin1Char('/') + QLatin1String(file)));
        for (const char* folder : {"layout", "skin"})
            ASSERT_TRUE(QFile::link(QFileInfo(built + QLatin1Char('/') + QLatin1String(folder)).canonicalFilePath(),
                m_program + QLatin1Char('/') + QLatin1String(folder)));
        // The shipped help page (a stand-in where the build has none).
        if (!QFile::copy(built + QStringLiteral("/backdrift.html"), helpPage()))
            WriteFileBytes(helpPage(), "<!DOCTYPE html>\n<html><head><title>Backdrift</title></head></html>\n");
        // No system folder lends a handler: only what the test registers is there; the system's
        // MIME database stays, which tells xdg-open what a file is.
        QDir().mkpath(m_env.root() + QStringLiteral("/share/applications"));
        QFile::link(QStringLiteral("/usr/share/mime"), m_env.root() + QStringLiteral("/share/mime"));
        WriteFileBytes(m_env.configHome() + QStringLiteral("/mimeapps.list"), "");
    }

    void TearDown() override
    {
        for (auto& process : m_running)
            StopProcess(*process);
    }

    QString helpPage() const { return m_program + QStringLiteral("/backdrift.html"); }
    QString recordFile() const { return m_env.root() + QStringLiteral("/opened.txt"); }

    // The stand-in browser: the default for web addresses and HTML files, recording each address.
    void registerBrowser() const
    {
        const QString script = m_env.root() + QStringLiteral("/browser.sh");
        WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + recordFile().toUtf8() + "'\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(m_env.dataHome() + QStringLiteral("/applications"));
        WriteFileBytes(m_env.dataHome() + QStringLiteral("/applications/standin-browser.desktop"),
            "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + script.toUtf8()
                + " %u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n");
        WriteFileBytes(m_env.configHome() + QStringLiteral("/mimeapps.list"),
            "[Default Applications]\ntext/html=standin-browser.desktop\n"
            "x-scheme-handler/http=standin-browser.desktop\nx-scheme-handler/https=standin-browser.desktop\n");
    }

    QStringList environment() const
    {
        // No desktop of its own (xdg-open takes its generic route through the XDG folders), no
        // browser named by BROWSER or found among the well-known names, no system handler.
        const QStringList env = WithoutVariables(m_env.processEnvironment(),
            {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "BROWSER", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                "MATE_DESKTOP_SESSION_ID", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "DBUS_SESSION_BUS_ADDRESS"});
        return s_bus->ProgramEnvironment(env)
            + QStringList {QStringLiteral("XDG_DATA_DIRS=") + m_env.root() + QStringLiteral("/share"),
                QStringLiteral("XDG_CONFIG_DIRS=") + m_env.root() + QStringLiteral("/share"),
                QStringLiteral("BROWSER=backdrift-test-no-browser")};
    }

    QProcess* start(const QStringList& args)
    {
        m_running.push_back(StartProgram(environment(), args, m_program + QStringLiteral("/backdrift")));
        EXPECT_TRUE(m_running.back()->waitForStarted());
        return m_running.back().get();
    }

    bool xdotool(const QStringList& args) const
    {
        return RunTool(QStringLiteral("xdotool"), args, environment(), 20000).ok;
    }
    bool clickAt(const QRect& place, int button = 1) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(place.center().x()),
            QString::number(place.center().y()), QStringLiteral("click"), QString::number(button)});
    }

    // The window's nodes as the accessibility bus has them; empty when it does not show in time.
    std::vector<Node> window(const QString& name, bool* active = nullptr) const
    {
        return atspi({name, QStringLiteral("8")}, active);
    }
    // The menu that a right click at `at` opens.
    std::vector<Node> rightClickMenu(const QPoint& at) const
    {
        return atspi({QStringLiteral("--right-click"), QString::number(at.x()), QString::number(at.y())});
    }
    std::vector<Node> atspi(const QStringList& args, bool* active = nullptr) const
    {
        const QByteArray out = RunAtspi(QStringLiteral("atspi_about.py"), args, environment(), 20000).output;
        const QJsonObject report = QJsonDocument::fromJson(out).object();
        if (active != nullptr)
            *active = report[QStringLiteral("active")].toBool();
        std::vector<Node> nodes;
        for (const QJsonValue& value : report[QStringLiteral("nodes")].toArray()) {
            const QJsonObject o = value.toObject();
            nodes.push_back({o[QStringLiteral("role")].toString(), o[QStringLiteral("name")].toString(),
                o[QStringLiteral("description")].toString(), o[QStringLiteral("text")].toString(),
                QRect(o[QStringLiteral("x")].toInt(), o[QStringLiteral("y")].toInt(), o[QStringLiteral("w")].toInt(),
                    o[QStringLiteral("h")].toInt())});
        }
        return nodes;
    }
    bool gone(const QString& name) const
    {
        return RunAtspi(QStringLiteral("atspi_about.py"), {QStringLiteral("--gone"), name}, environment(), 20000).ok;
    }
    static const Node* find(const std::vector<Node>& nodes, const QString& role, const QString& name)
    {
        for (const Node& node : nodes) {
            if (node.role == role && node.name == name)
                return &node;
        }
        return nullptr;
    }

    // Starts the program with its main window shown, opens the about box from the window's
    // right-click menu and checks what the box says.
    void openAboutBox()
    {
        start({});
        const std::vector<Node> main = window(QStringLiteral("Backdrift"));
        ASSERT_FALSE(main.empty()) << "the main window does not show";
        // A right click on the window's top strip, clear of its buttons.
        const QRect frame = main.front().place;
        const std::vector<Node> menu = rightClickMenu(QPoint(frame.left() + frame.width() / 2, frame.top() + 8));
        ASSERT_FALSE(menu.empty()) << "no menu";
        EXPECT_EQ(menu.front().name, QStringLiteral("Window menu"));
        const Node* about = find(menu, QStringLiteral("menu item"), QStringLiteral("About Backdrift..."));
        ASSERT_NE(about, nullptr) << "no About item in the menu";
        ASSERT_TRUE(clickAt(about->place));

        bool active = false;
        const std::vector<Node> box = window(kAboutTitle, &active);
        ASSERT_FALSE(box.empty()) << "no about box";
        EXPECT_TRUE(active) << "the about box is in front";
        QString said;
        for (const Node& node : box)
            said += node.all() + QLatin1Char('\n');
        EXPECT_TRUE(said.contains(QStringLiteral("Build: ") + QLatin1String(Version::Text))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Backdrift"))) << said.toStdString();
        EXPECT_TRUE(said.contains(kAddress)) << said.toStdString();
        EXPECT_NE(find(box, QStringLiteral("push button"), QStringLiteral("Close")), nullptr);
    }

    // Starts the program with its main window shown and presses its Help button.
    void pressHelp()
    {
        start({});
        const std::vector<Node> main = window(QStringLiteral("Backdrift"));
        const Node* help = find(main, QStringLiteral("push button"), QStringLiteral("Help"));
        ASSERT_NE(help, nullptr) << "no Help button on the main window";
        ASSERT_TRUE(clickAt(help->place));
    }

    // Reads the error box, presses OK and returns its texts.
    QString answerErrorBox() const
    {
        const ToolRun box = RunAtspi(QStringLiteral("atspi_box.py"),
            {kErrorCaption, QStringLiteral("OK"), QStringLiteral("10")}, environment(), 20000);
        EXPECT_TRUE(box.ok) << box.output.constData();
        QStringList texts;
        for (const QJsonValue& text : QJsonDocument::fromJson(box.output).object()[QStringLiteral("texts")].toArray())
            texts << text.toString();
        return texts.join(QLatin1Char('\n'));
    }

    QStringList opened() const
    {
        return QString::fromUtf8(ReadFileBytes(recordFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Ends the running program as "-quit" does.
    void quit()
    {
        QProcess* later = start({QStringLiteral("-quit")});
        EXPECT_TRUE(later->waitForFinished(15000));
        EXPECT_EQ(later->exitCode(), 0);
        EXPECT_TRUE(m_running.front()->waitForFinished(10000));
    }

    static inline std::unique_ptr<AccessibilitySession> s_bus;
    TestEnvironment m_env;
    QString m_program;
    std::vector<std::unique_ptr<QProcess>> m_running;
};

TEST_F(AboutHelpProcessTest, TheRightClickMenuOpensTheAboutBoxWhoseLinkOpensTheAddress)
{
    registerBrowser();
    openAboutBox();
    // Tab to the link and Enter: the address goes to the browser, the box stays.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Return")}));
    EXPECT_TRUE(WaitForEvents([&] { return opened().contains(kAddress); }))
        << opened().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(window(kAboutTitle).empty()) << "the box stays open";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(gone(kAboutTitle)) << "Escape closes the box";
    EXPECT_EQ(m_running.front()->state(), QProcess::Running) << "Escape closes the box, not the program";
    EXPECT_EQ(opened(), QStringList {kAddress});
    EXPECT_FALSE(m_env.readLog().contains("ERROR: xdg-open"));
    quit();
}

TEST_F(AboutHelpProcessTest, TheLinkWithoutABrowserSaysWhatToDo)
{
    openAboutBox();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Return")}));
    const QString text = answerErrorBox();
    EXPECT_TRUE(text.contains(QStringLiteral("could not open ") + kAddress)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Install a web browser"))) << text.toStdString();
    bool active = false;
    EXPECT_FALSE(window(kAboutTitle, &active).empty()) << "the box stays open";
    EXPECT_TRUE(active) << "and in front once the error box is answered";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(gone(kAboutTitle));
    quit();
}

TEST_F(AboutHelpProcessTest, HelpOpensTheHelpPageInTheBrowser)
{
    registerBrowser();
    pressHelp();
    ASSERT_TRUE(WaitForEvents([&] { return !opened().isEmpty(); }));
    ASSERT_EQ(opened().size(), 1);
    // xdg-open hands a handler a local file as its path.
    EXPECT_EQ(QFileInfo(QUrl::fromUserInput(opened().front()).toLocalFile()).canonicalFilePath(),
        QFileInfo(helpPage()).canonicalFilePath())
        << opened().front().toStdString();
    quit();
}

TEST_F(AboutHelpProcessTest, HelpWithoutABrowserOrWithoutThePageSaysWhatToDo)
{
    const struct
    {
        const char* what;
        bool browser;
        bool page;
        QStringList says;
        int xdgOpenRuns; // in the log so far: no page, no browser started
    } cases[] = {
        {"no browser", false, true,
            {QStringLiteral("could not open ") + helpPage(),
                QStringLiteral("No program on this computer is set up to open it. Install a web browser")},
            1},
        {"no page", true, false,
            {helpPage() + QStringLiteral(": the file does not exist"), QStringLiteral("Reinstall Backdrift")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.browser)
            registerBrowser();
        if (!c.page)
            QFile::remove(helpPage());
        pressHelp();
        const QString text = answerErrorBox();
        for (const QString& part : c.says)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
        EXPECT_TRUE(opened().isEmpty());
        EXPECT_EQ(m_env.readLog().count("DEBUG: xdg-open file:"), c.xdgOpenRuns);
        quit();
        m_running.clear();
    }
    EXPECT_TRUE(m_env.readLog().contains("ERROR: xdg-open file:")) << "xdg-open ran and found no handler";
}

} // namespace
