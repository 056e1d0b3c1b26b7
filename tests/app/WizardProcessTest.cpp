// The configuration wizard of the real program, used as a new user would: in a private X server,
// pages read and pressed through the accessibility bus (tests/app/atspi_wizard.py), typing and
// clicks through xdotool, the results read back from the settings file, the slide database, the
// systemd units and the X root window.
#include "store/SlidesDB.h"
#include "tests/app/AccessibilitySession.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/X11TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Window title that page(), press() and click() pass to the script unless a test names another
// window, such as the folder chooser or the main window.
const QString kPages = QStringLiteral("Backdrift Configuration");
// One colour per photo made in SetUp, indexed by the photo's number, so the loop there must not
// run past these three.
const QRgb kColours[] = {qRgb(200, 30, 30), qRgb(30, 170, 40), qRgb(40, 60, 210)};

// One element of the accessibility dump, as page() reads it from JSON. A label can arrive as the
// name or as the text, which is why pageShows() compares both.
struct Node
{
    QString role;
    QString name;
    QString text;
    bool showing = false;
};

// Fixture for one run of the program per test, or several in turn. The accessibility session is
// shared by the suite, while the folders, settings and process belong to the single test. Helpers
// that use ASSERT return only from themselves, so a test that must stop with them wraps the call
// in ASSERT_NO_FATAL_FAILURE.
class WizardProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCoreApplication();
        s_bus = std::make_unique<AccessibilitySession>();
    }
    // Released here because the tests' main leaves through _exit, which runs no static
    // destructors.
    static void TearDownTestSuite() { s_bus.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_bus->IsReady()) << "no accessibility bus";
        // The space in the name is deliberate test data: the path is typed into the chooser and
        // later compared with the line in the location file.
        m_pictures = m_env.root() + QStringLiteral("/My Pictures");
        QDir().mkpath(m_pictures);
        for (int i = 0; i < 3; ++i) {
            QImage photo(800, 600, QImage::Format_RGB32);
            photo.fill(kColours[i]);
            ASSERT_TRUE(photo.save(m_pictures + QStringLiteral("/photo%1.jpg").arg(i), "JPEG", 95));
        }
        // Written before any start, since the program reads its settings from this folder. No
        // slide list is made here, so a test that wants the main window instead of the wizard
        // calls indexPictures() first.
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false")});
    }

    void TearDown() override
    {
        // Null when SetUp failed before a start; TearDown runs even then. The program is stopped
        // before the log is printed, so the log also holds what it wrote while ending.
        if (m_program) {
            StopProcess(*m_program);
        }
        if (HasFailure())
            PrintLog(m_env);
    }

    QStringList environment() const
    {
        // The extra entries come last because QProcess::setEnvironment keeps the last value given
        // for a name, so they override inherited ones. The helper tools get the same environment
        // as the program.
        return s_bus->ProgramEnvironment(RootWallpaperEnvironment(m_env)) + m_extraEnvironment;
    }

    void start(const QStringList& args)
    {
        // The assignment destroys an earlier QProcess only after StartProgram has returned, so a
        // test that starts again stops the old program itself first.
        m_program = StartProgram(environment(), args);
        ASSERT_TRUE(m_program->waitForStarted());
        EndWithTest(*m_program);
    }

    bool tool(const QString& program, const QStringList& args, QByteArray* out = nullptr) const
    {
        const ToolRun run = RunTool(program, args, environment());
        // Output is handed over even when the tool ended with a failure status; after a timeout
        // `out` keeps what it held.
        if (out != nullptr && run.ended)
            *out = run.output;
        return run.ok;
    }
    bool atspi(const QStringList& args, QByteArray* out = nullptr) const
    {
        const ToolRun run = RunAtspi(QStringLiteral("atspi_wizard.py"), args, environment());
        if (out != nullptr && run.ended)
            *out = run.output;
        return run.ok;
    }
    bool xdotool(const QStringList& args) const { return tool(QStringLiteral("xdotool"), args); }

    // The nodes of the showing window `title` (the current page by default).
    std::vector<Node> page(const QString& title = kPages) const
    {
        QByteArray out;
        // The result is ignored on purpose: without a dump the JSON parses to nothing and the list
        // stays empty. Tests use an empty list as the sign that the window is not there yet.
        atspi({QStringLiteral("--window"), title, QStringLiteral("dump")}, &out);
        std::vector<Node> nodes;
        for (const QJsonValue& value : QJsonDocument::fromJson(out).object()[QStringLiteral("nodes")].toArray()) {
            const QJsonObject o = value.toObject();
            nodes.push_back({o[QStringLiteral("role")].toString(), o[QStringLiteral("name")].toString(),
                o[QStringLiteral("text")].toString(), o[QStringLiteral("showing")].toBool()});
        }
        return nodes;
    }
    // The page whose header shows `title` is the one on screen.
    bool pageShows(const QString& title) const
    {
        return WaitForEvents(
            [&] {
                // Each check takes a fresh dump, as the wizard changes pages while the test waits.
                // The showing flag is required so that a node of the right title that is not on
                // screen does not count.
                for (const Node& node : page())
                    if (node.showing && (node.name == title || node.text == title))
                        return true;
                return false;
            },
            15s);
    }
    static bool hasShowing(const std::vector<Node>& nodes, const QString& role, const QString& name)
    {
        // A node that is missing and one that is hidden both give false, which is what the check
        // for the absent Back button on the first page relies on.
        for (const Node& node : nodes)
            if (node.showing && node.role == role && node.name == name)
                return true;
        return false;
    }
    bool press(const QString& name, const QString& title = kPages) const
    {
        // True says that the script succeeded, not that the program has reacted; callers follow it
        // with a wait for the next page, window or setting.
        return atspi({QStringLiteral("--window"), title, QStringLiteral("press"), name});
    }
    // A click on the node, as a person would (for buttons that open a modal window).
    bool click(const QString& name, const QString& title = kPages) const
    {
        QByteArray out;
        // The script answers with the node's screen position as JSON. `name` may also be a
        // selector such as "role:combo box", which choose() uses.
        if (!atspi({QStringLiteral("--window"), title, QStringLiteral("where"), name}, &out))
            return false;
        const QJsonObject at = QJsonDocument::fromJson(out).object();
        // Moving and clicking are chained in one xdotool run: for x 400 and y 300 it is "mousemove
        // 400 300 click 1", where 1 is the left button.
        return xdotool({QStringLiteral("mousemove"), QString::number(at[QStringLiteral("x")].toInt()),
            QString::number(at[QStringLiteral("y")].toInt()), QStringLiteral("click"), QStringLiteral("1")});
    }
    bool type(const QString& text) const
    {
        // The keys go to whatever has the keyboard focus, so the caller must have focused the
        // field first. The delay is 30 ms between keystrokes.
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }
    bool key(const QString& keys) const { return xdotool({QStringLiteral("key"), keys}); }
    // Opens the page's drop-down list (the only one: the schedule page's type list) and picks the
    // entry `entry` by typing it; true once the list shows it.
    bool choose(const QString& entry) const
    {
        // The order matters: the click opens the list, the typed text finds the entry and Return
        // accepts it. The first step that fails skips the others, so no text is typed into the
        // wrong place.
        if (!click(QStringLiteral("role:combo box")) || !type(entry) || !key(QStringLiteral("Return")))
            return false;
        return WaitForEvents([&] { return hasShowing(page(), QStringLiteral("combo box"), entry); });
    }
    bool typeInto(const QString& name, const QString& text) const
    {
        // The click gives the field the focus and Ctrl+A selects its content, so the text replaces
        // the default value instead of being added to it.
        return click(name) && key(QStringLiteral("ctrl+a")) && type(text);
    }

    QByteArray settings() const { return ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini")); }
    int slideCount() const
    {
        CSlidesDB database;
        // -1 tells a database that cannot be loaded (yet) from an empty one, which gives 0; tests
        // poll this while the program is still indexing.
        return database.Load(m_env.userFolder() + QStringLiteral("/slidesdb")) ? database.Count() : -1;
    }
    // The settings file's General keys with their values.
    QMap<QByteArray, QByteArray> keys() const
    {
        QMap<QByteArray, QByteArray> result;
        // Read from disk at each call, so a wait on keys() sees the program's latest write. A
        // missing file gives an empty map.
        for (QByteArray line : settings().split('\n')) {
            line = line.trimmed();
            const qsizetype at = line.indexOf('=');
            // Skips blank lines and section headers, where indexOf gives -1. "Interval=10" has its
            // '=' at 8, giving the key "Interval" and the value "10"; further '=' signs stay in
            // the value.
            if (at > 0)
                result.insert(line.left(at), line.mid(at + 1));
        }
        return result;
    }

    // The main window's Configure menu entry (`item`, "Style" or "Schedule").
    void openFromConfigureMenu(const QString& item) const
    {
        // The window settles at its place first (it is placed after it shows).
        QByteArray last;
        ASSERT_TRUE(WaitForEvents(
            [&] {
                QByteArray now;
                atspi({QStringLiteral("--window"), QStringLiteral("Backdrift"), QStringLiteral("where"),
                          QStringLiteral("Configure")},
                    &now);
                // Settled means two successive answers that are equal and not empty. The first
                // check cannot pass, as `last` is still empty, and a failed query empties `last`
                // so that the comparison starts over.
                const bool settled = !now.isEmpty() && now == last;
                last = now;
                return settled;
            },
            15s));
        // Opened with the mouse, the entry chosen by its name on the accessibility bus.
        const QJsonObject at = QJsonDocument::fromJson(last).object();
        QByteArray out;
        // The script gets the position of the Configure button, opens the menu there and chooses
        // `item`. It also reports the menus it saw, which are checked below after the choice has
        // been made.
        const ToolRun menu = RunAtspi(QStringLiteral("atspi_menu.py"),
            {QString::number(at[QStringLiteral("x")].toInt()), QString::number(at[QStringLiteral("y")].toInt()), item},
            environment());
        ASSERT_TRUE(menu.ok) << menu.output.toStdString();
        out = menu.output;
        const QJsonArray menus = QJsonDocument::fromJson(out).object()[QStringLiteral("menus")].toArray();
        // Exactly one menu must have opened; this also guards the access to menus[0] below.
        ASSERT_EQ(menus.size(), 1);
        QStringList names;
        for (const QJsonValue& entry : menus[0].toArray())
            names << entry.toObject()[QStringLiteral("name")].toString();
        EXPECT_EQ(names, (QStringList {QStringLiteral("Schedule"), QStringLiteral("Style")}));
    }

    // Gives the program a slide list of the three photos before it starts, so that it opens its
    // main window and not the wizard.
    void indexPictures() { ASSERT_EQ(IndexPictureFolder(m_env, m_pictures, "*.jpg"), 3); }

    static std::unique_ptr<AccessibilitySession> s_bus;
    // Each test gets its own folders, as gtest makes a new fixture object per test. Declared
    // before m_program, it is destroyed after it, so the folders outlive the process object.
    TestEnvironment m_env;
    // The whole wizard from its first page: `folder` added through the folder chooser, the default
    // style, `schedule` with its default interval, Finish.
    void walkWizard(const QString& folder, const QString& schedule)
    {
        ASSERT_TRUE(pageShows(QStringLiteral("This wizard will guide you in configuring Backdrift")));
        ASSERT_TRUE(press(QStringLiteral("Next")));
        ASSERT_TRUE(pageShows(QStringLiteral("Select Image Files Location")));
        ASSERT_TRUE(click(QStringLiteral("Add folder")));
        const QString chooser = QStringLiteral("Select a folder where your images are located.");
        ASSERT_TRUE(WaitForEvents([&] { return !page(chooser).empty(); }, 15s)) << "the folder chooser does not show";
        // Selects the path the chooser offers, so that the typed one replaces it.
        ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(type(folder));
        ASSERT_TRUE(press(QStringLiteral("Choose"), chooser));
        // The chooser is modal: the wizard takes no Next until it has gone.
        ASSERT_TRUE(atspi({QStringLiteral("--window"), chooser, QStringLiteral("gone")}));
        ASSERT_TRUE(press(QStringLiteral("Next")));
        ASSERT_TRUE(pageShows(QStringLiteral("Select Image Style")));
        ASSERT_TRUE(press(QStringLiteral("Next")));
        ASSERT_TRUE(pageShows(QStringLiteral("Specify how often the slides change")));
        ASSERT_TRUE(choose(schedule));
        ASSERT_TRUE(press(QStringLiteral("Next")));
        ASSERT_TRUE(pageShows(QStringLiteral("You have  successfully configured Backdrift")));
        // Returns as soon as Finish is pressed, without waiting for the window to close, so that
        // the caller can time what follows.
        ASSERT_TRUE(press(QStringLiteral("Finish")));
    }

    QString m_pictures;
    QStringList m_extraEnvironment; // for every run of the program
    std::unique_ptr<QProcess> m_program;
};

std::unique_ptr<AccessibilitySession> WizardProcessTest::s_bus;

// Goes through the wizard step by step with a schedule of 10 seconds, short enough for the timer
// to change the slide twice within the waits at the end.
TEST_F(WizardProcessTest, AFirstStartWalksTheWizardIndexesTheFolderAndChangesTheWallpaper)
{
    start({});
    ASSERT_TRUE(pageShows(QStringLiteral("This wizard will guide you in configuring Backdrift")));
    const std::vector<Node> intro = page();
    EXPECT_TRUE(hasShowing(intro, QStringLiteral("push button"), QStringLiteral("Next")));
    EXPECT_FALSE(hasShowing(intro, QStringLiteral("push button"), QStringLiteral("Back")));
    ASSERT_TRUE(press(QStringLiteral("Next")));

    ASSERT_TRUE(pageShows(QStringLiteral("Select Image Files Location")));
    // The desktop's folder chooser (Qt's own here): the path typed, then Choose.
    ASSERT_TRUE(click(QStringLiteral("Add folder")));
    const QString chooser = QStringLiteral("Select a folder where your images are located.");
    ASSERT_TRUE(WaitForEvents([&] { return !page(chooser).empty(); }, 15s)) << "the folder chooser does not show";
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(m_pictures));
    ASSERT_TRUE(press(QStringLiteral("Choose"), chooser));
    ASSERT_TRUE(atspi({QStringLiteral("--window"), chooser, QStringLiteral("gone")}));
    // The row appears some time after the chooser closes, so it is awaited before Next; its role
    // does not matter, only that the name or the text is the path.
    ASSERT_TRUE(WaitForEvents([&] {
        for (const Node& node : page())
            if (node.name == m_pictures || node.text == m_pictures)
                return true;
        return false;
    })) << "the chosen folder is not in the list";
    ASSERT_TRUE(press(QStringLiteral("Next")));

    ASSERT_TRUE(pageShows(QStringLiteral("Select Image Style")));
    ASSERT_TRUE(press(QStringLiteral("Next")));
    ASSERT_TRUE(pageShows(QStringLiteral("Specify how often the slides change")));
    ASSERT_TRUE(choose(QStringLiteral("Seconds")));
    ASSERT_TRUE(typeInto(QStringLiteral("Interval"), QStringLiteral("10")));
    ASSERT_TRUE(press(QStringLiteral("Next")));
    ASSERT_TRUE(pageShows(QStringLiteral("You have  successfully configured Backdrift")));
    ASSERT_TRUE(press(QStringLiteral("Finish")));

    // Without --window the script looks for its own default window. Closing may take longer than a
    // page change, hence the 30 s.
    ASSERT_TRUE(atspi({QStringLiteral("--timeout"), QStringLiteral("30"), QStringLiteral("gone")}));
    EXPECT_TRUE(WaitForEvents([&] { return slideCount() == 3; }, 30s)) << slideCount();
    const QMap<QByteArray, QByteArray> written = keys();
    EXPECT_EQ(written.value("ScheduleType"), "Seconds");
    EXPECT_EQ(written.value("Interval"), "10");
    EXPECT_EQ(written.value("ImageLayout"), "AUTOFIT");
    const QByteArray locations
        = ReadFileBytes(m_env.userFolder() + QStringLiteral("/locationdatabase.dat")).replace("\r\n", "\n");
    // Compares the whole file, so a second location or a changed flag fails too. Line ends were
    // made uniform above.
    EXPECT_EQ(locations, QFile::encodeName(m_pictures) + "|true|true\n");

    // The timer sets the wallpaper, then changes it again.
    const QString slide = m_env.userFolder() + QStringLiteral("/slide.bmp");
    // Both must hold in the same check: the change is recorded in the settings and the root window
    // shows the slide file. 40 s leaves room for several ticks of 10 s.
    ASSERT_TRUE(WaitForEvents([&] { return keys().contains("LastChange") && X11Check::RootShowsFile(slide); }, 40s));
    const QByteArray firstChange = keys().value("LastChange");
    EXPECT_TRUE(WaitForEvents([&] { return keys().value("LastChange") != firstChange; }, 40s))
        << "the timer did not change the slide again";
}

// A first run through the wizard with a folder whose pictures the file system lists scrambled: the
// slide list takes them in a file manager's order (in the C locale as in en_US alike), and Finish
// shows the first of them at once, with a schedule whose first tick is a minute or a day away.
TEST_F(WizardProcessTest, FinishShowsTheFirstSlideAtOnceWithTheFolderInAFileManagersOrder)
{
    const QString folder = m_env.root() + QStringLiteral("/Scrambled");
    QDir().mkpath(folder + QStringLiteral("/Zoo"));
    const QRgb first = qRgb(250, 130, 20);
    int shade = 0;
    for (const char* name :
        {"IMG_10", "b", "IMG_2", "Zebra", "IMG_1", "a2", "IMG_3", "A1", "Zoo/lion 10", "Zoo/lion 2"}) {
        QImage photo(640, 480, QImage::Format_RGB32);
        // Only A1 is orange. The nearest other shade is (200, 60, 90) for the last name: 50 + 70 +
        // 70 = 190 away from it in sum, far beyond the tolerance of 12 used below.
        photo.fill(QByteArray(name) == "A1" ? first : qRgb(20 + 20 * shade, 60, 90));
        ++shade;
        ASSERT_TRUE(
            photo.save(folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".jpg"), "JPEG", 95));
    }
    // Case is ignored and digits count as numbers, so IMG_3 comes before IMG_10; the subfolder's
    // files follow the folder's own. Plain byte order would put IMG_10 before IMG_2 and Zebra
    // before a2.
    const QStringList order {QStringLiteral("A1.jpg"), QStringLiteral("a2.jpg"), QStringLiteral("b.jpg"),
        QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_2.jpg"), QStringLiteral("IMG_3.jpg"),
        QStringLiteral("IMG_10.jpg"), QStringLiteral("Zebra.jpg"), QStringLiteral("lion 2.jpg"),
        QStringLiteral("lion 10.jpg")};
    const QString slide = m_env.userFolder() + QStringLiteral("/slide.bmp");
    for (const char* lang : {"C", "en_US.UTF-8"}) {
        for (const char* schedule : {"Minutes", "Days"}) {
            SCOPED_TRACE(std::string(lang) + ", " + schedule);
            if (m_program)
                StopProcess(*m_program);
            // Takes away the last round's slide list and settings, so that the wizard opens again.
            // The program must have stopped by now, since it writes here, and the settings are
            // written anew afterwards.
            QDir(m_env.userFolder()).removeRecursively();
            m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false")});
            // Assigned, not appended, so that the language of the round before does not linger.
            m_extraEnvironment = {QStringLiteral("LANG=") + QString::fromLatin1(lang), QStringLiteral("LC_ALL=")};
            start({});
            ASSERT_NO_FATAL_FAILURE(walkWizard(folder, QString::fromLatin1(schedule)));
            QElapsedTimer sinceFinish;
            sinceFinish.start();
            // LastSlide counts from 0. The 20 s are shorter than the shortest schedule, one
            // minute, so a timer tick cannot be what shows the slide.
            ASSERT_TRUE(
                WaitForEvents([&] { return keys().value("LastSlide") == "0" && X11Check::RootShowsFile(slide); }, 20s))
                << "the first slide is not shown";
            // The time is reported for information; the limit that can fail the test is the wait
            // above.
            std::fprintf(stderr, "%s, %s: the root shows the first slide %lld ms after Finish was pressed\n", lang,
                schedule, static_cast<long long>(sinceFinish.elapsed()));
            EXPECT_EQ(keys().value("ScheduleType"), QByteArray(schedule));
            CSlidesDB database;
            ASSERT_TRUE(database.Load(m_env.userFolder() + QStringLiteral("/slidesdb")));
            QStringList names;
            // Rows are read in stored order, which is the order under test. The column holds bare
            // file names, so the subfolder is missing from the expected ones.
            for (int row = 0; row < database.Table().GetRowCount(); ++row)
                names << QString::fromUtf8(database.Table().Value(row, database.Table().ColumnIndex("filename")));
            EXPECT_EQ(names, order);
            const QImage root = X11Check::Grab(X11Check::RootPixmap(), QRect(0, 0, 1920, 1000));
            const QRgb centre = root.pixel(root.width() / 2, root.height() / 2);
            // Sums the differences of the three channels and allows 12 in all, as JPEG compression
            // shifts colours slightly.
            EXPECT_LE(std::abs(qRed(centre) - qRed(first)) + std::abs(qGreen(centre) - qGreen(first))
                    + std::abs(qBlue(centre) - qBlue(first)),
                12)
                << "A1 is on the screen";
        }
    }
}

TEST_F(WizardProcessTest, StyleAloneWithOkWritesExactlyTheSixLayoutKeys)
{
    indexPictures();
    start({});
    ASSERT_TRUE(WaitForEvents([&] { return !page(QStringLiteral("Backdrift")).empty(); }, 15s));
    ASSERT_NO_FATAL_FAILURE(openFromConfigureMenu(QStringLiteral("Style")));
    ASSERT_TRUE(pageShows(QStringLiteral("Select Image Style")));
    const std::vector<Node> alone = page();
    EXPECT_TRUE(hasShowing(alone, QStringLiteral("push button"), QStringLiteral("Cancel")));
    EXPECT_TRUE(hasShowing(alone, QStringLiteral("push button"), QStringLiteral("OK")));
    // Taken with the page open but before OK, so the difference computed below is what OK itself
    // wrote.
    const QMap<QByteArray, QByteArray> before = keys();
    ASSERT_TRUE(press(QStringLiteral("OK")));
    ASSERT_TRUE(atspi({QStringLiteral("gone")}));
    ASSERT_TRUE(WaitForEvents([&] { return keys().contains("SmallImageThreshhold"); }));

    QMap<QByteArray, QByteArray> changed = keys();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Drops the keys that still have their old value; what remains was added or changed by OK.
        // A layout key already present with its default would drop out too, so the settings
        // written in SetUp must not contain one.
        if (changed.value(it.key()) == it.value())
            changed.remove(it.key());
    }
    // The keys are spelled as in the settings file, "SmallImageThreshhold" included.
    const QMap<QByteArray, QByteArray> expected {{"ImageLayout", "AUTOFIT"}, {"ImageHorizontalAlign", "CENTER"},
        {"ImageVerticalAlign", "CENTER"}, {"TileSmallImages", "true"}, {"RandomImagePosition", "false"},
        {"SmallImageThreshhold", "300"}};
    EXPECT_EQ(changed, expected);
}

TEST_F(WizardProcessTest, ScheduleAloneWritesValidUnitsForTaskSchedulerAndMinutesRemovesThem)
{
    indexPictures();
    start({});
    ASSERT_TRUE(WaitForEvents([&] { return !page(QStringLiteral("Backdrift")).empty(); }, 15s));
    // The units are looked for below the test's own config folder, which the program gets through
    // its environment.
    const QString units = m_env.configHome() + QStringLiteral("/systemd/user/");
    const QString service = units + QStringLiteral("backdrift.service");
    const QString timer = units + QStringLiteral("backdrift.timer");

    ASSERT_NO_FATAL_FAILURE(openFromConfigureMenu(QStringLiteral("Schedule")));
    ASSERT_TRUE(pageShows(QStringLiteral("Specify how often the slides change")));
    ASSERT_TRUE(choose(QStringLiteral("Task Scheduler")));
    // OK creates the job and opens its editor (modal), which is accepted as it is.
    ASSERT_TRUE(click(QStringLiteral("OK")));
    const QString editor = QStringLiteral("Backdrift scheduled job");
    ASSERT_TRUE(WaitForEvents([&] { return !page(editor).empty(); }, 15s)) << "the job editor does not show";
    ASSERT_TRUE(press(QStringLiteral("OK"), editor));
    ASSERT_TRUE(atspi({QStringLiteral("gone")}));
    ASSERT_TRUE(WaitForEvents([&] { return keys().value("ScheduleType") == "Task Scheduler"; }));
    // Not polled: the test expects both units to exist by the time the schedule type is in the
    // settings.
    ASSERT_TRUE(QFile::exists(service) && QFile::exists(timer));
    QByteArray out;
    QProcess verify;
    // Merged so that the failure message below also holds what the tool writes to stderr.
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.setEnvironment(environment());
    verify.start(
        QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), QStringLiteral("--user"), service, timer});
    // Also false when systemd-analyze cannot be started, so the test needs it installed.
    ASSERT_TRUE(verify.waitForFinished(60000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();

    ASSERT_NO_FATAL_FAILURE(openFromConfigureMenu(QStringLiteral("Schedule")));
    ASSERT_TRUE(pageShows(QStringLiteral("Specify how often the slides change")));
    ASSERT_TRUE(choose(QStringLiteral("Minutes")));
    // A press is enough this time, as Minutes opens no modal editor.
    ASSERT_TRUE(press(QStringLiteral("OK")));
    ASSERT_TRUE(atspi({QStringLiteral("gone")}));
    EXPECT_TRUE(WaitForEvents([&] { return keys().value("ScheduleType") == "Minutes"; }));
    // Checked without a wait, so the units must be gone once the settings say Minutes.
    EXPECT_FALSE(QFile::exists(service));
    EXPECT_FALSE(QFile::exists(timer));
}

} // namespace
