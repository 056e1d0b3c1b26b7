// The slide show's rules against a real slide database and real pictures. The wallpaper itself
// goes nowhere in these tests (no desktop route, no X server): what matters here is which slide
// becomes current, what is recorded and what the user is told.
#include "engine/SlideShow.h"
#include "base/Log.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "desktop/SlideApplier.h"
#include "engine/Schedule.h"
#include "engine/SlideSourceKey.h"
#include "store/EventLoopProgressView.h"
#include "store/IndexRun.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/engine/SlideShowSettle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

#include <cstring>
#include <functional>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The instance is a function-local static: the first call creates it and later calls return the
// same one, since Qt allows a single application object per process. Tests call this before they
// use pictures, settings or the event loop.
QGuiApplication& app()
{
    // Qt keeps a reference to argc and goes on using argv as long as the application lives, so
    // these must be static too; plain locals would dangle after the first call.
    static int argc = 1;
    static char name[] = "test_engine";
    static char* argv[] = {name, nullptr};
    static QGuiApplication instance(argc, argv);
    return instance;
}

// Stands in for the program's window and message boxes by appending what the show tells it, in
// call order. It does not filter repeats, so a test sees how often the show itself reports
// something. Tests empty single lists, or assign a new RecordingHost, to count from a chosen
// moment; assignment keeps the object's address, so a show's reference to it stays valid.
struct RecordingHost : ISlideShowHost
{
    void UpdateSlideInfo(const QString& status, const SlideInfo& info) override
    {
        // Both lists grow together, so statuses[i] and infos[i] belong to the same call.
        statuses.append(status);
        infos.push_back(info);
    }
    void ShowPausedTrayIcon(bool paused) override { trayPaused.append(paused); }
    void OnWizardLaunch(int pages) override { wizards.append(pages); }
    void ReportFailure(const QString& key, const QString& text) override
    {
        failureKeys.append(key);
        failureTexts.append(text);
    }
    void ClearFailure(const QString& key) override { cleared.append(key); }
    void Notify(const QString& key, const QString& text) override { notices.append(key + ": " + text); }
    void Inform(const QString& text) override { informed.append(text); }
    // Unlike the other methods this one does the real work: it indexes the *.png files of the
    // given folders into the given database. The repair of a damaged list therefore ends with
    // slides a test can count and show.
    int RebuildSlideList(CSlidesDB& database, const QList<IndexFolderRow>& folders) override
    {
        ++rebuilds;
        return IndexFolderRows(
            database, folders, "*.png", false, [] { return std::make_unique<CEventLoopProgressView>(); });
    }
    QStringList informed;
    int rebuilds = 0;
    QStringList statuses;
    std::vector<SlideInfo> infos;
    QStringList cleared;
    QStringList notices;
    QList<bool> trayPaused;
    QList<int> wizards;
    QStringList failureKeys;
    QStringList failureTexts;
};

// What the program logs from here on.
class LogFromHere
{
public:
    // The order matters. The level goes into the settings first, then the log is reset, and the
    // file size is taken last, so that Text() leaves out whatever was written before this object
    // existed. A missing file has size 0, which makes the whole later file count.
    explicit LogFromHere(const CIniFile& ini)
    {
        EXPECT_TRUE(ini.SetInt(QStringLiteral("loglevel"), 2));
        LogForTests::Reset();
        m_start = QFileInfo(GetLogFilePath()).size();
    }
    // Reads the file again on each call, so the result grows with the log; take a copy when
    // several checks must look at the same text.
    QByteArray Text() const { return ReadFileBytes(GetLogFilePath()).mid(m_start); }

private:
    qint64 m_start = 0;
};

// Root writes and reads whatever the modes say; the permission cases need an ordinary user (as
// ./test runs them).
bool modesApply()
{
    // The effective user id is the one the kernel checks file permissions against. For root a
    // folder with mode 0500 would still be writable and the read-only cases could not fail as they
    // expect.
    return ::geteuid() != 0;
}

// Sets an environment variable for one scope.
class EnvScope
{
public:
    // Whether the variable existed is saved apart from its value, because qgetenv returns an empty
    // array both for an unset variable and for one set to nothing. The destructor needs the
    // difference to choose between setting and unsetting.
    EnvScope(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    // A copy would put the old value back when it dies, while the first object still counts on the
    // new one.
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the scope; the tests pass string
    // literals.
    const char* m_name;
    bool m_had;
    QByteArray m_saved;
};

// A timer that never fires. It notes what the show asked for, and the test plays the ticks itself
// by moving the clock and calling OnTimer(), so a schedule of hours is tested without waiting.
struct ManualTimer : ISlideTimer
{
    bool Start(unsigned periodMs) override
    {
        // A later Start replaces the period, so after several calls the field holds the last one
        // asked for; the counters tell how many calls there were.
        period = periodMs;
        running = true;
        ++starts;
        return true;
    }
    void Stop() override
    {
        running = false;
        ++stops;
    }
    unsigned period = 0;
    bool running = false;
    int starts = 0;
    int stops = 0;
};

// Time stands still until a test assigns `now`. The show is given this object by makeShow(), so a
// new value counts from its next look at the clock, and recorded times can be compared exactly.
struct FixedClock : IClock
{
    std::int64_t Now() const override { return now; }
    std::int64_t now = 1'800'000'000;
};

// Gives each test an empty user folder, manual scheduling and hosts, timer and clock that it
// controls. The usual order is makeSlides(), then extra settings or damage, then makeShow(),
// because the show takes up the list and the settings when it is initialised.
class SlideShowTest : public ::testing::Test
{
protected:
    // Also called directly by tests that loop over cases, to begin each case with an empty user
    // folder. It does not touch m_host, m_timer, m_clock or the pictures; a test resets those
    // itself where it matters.
    void SetUp() override
    {
        app();
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
        // The folder goes before the settings are opened, so nothing recorded by an earlier test,
        // such as LastSlide or the slide list, is read back.
        QDir(GetUserFolder(false)).removeRecursively();
        m_ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
        // With a manual schedule a tick changes nothing, so slides move only when a test asks.
        // Tests of timed schedules overwrite this before they make their show.
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Manual")));
        ASSERT_TRUE(m_ini.SetBool(QStringLiteral("StartWithWindows"), false));
    }

    // `count` real pictures in the slide list.
    void makeSlides(int count)
    {
        QList<QByteArray> lines;
        for (int i = 0; i < count; ++i) {
            const QString path = m_pictures.path() + QStringLiteral("/p%1.png").arg(i);
            // Width and colour depend on the index, so the composed slides differ from one another
            // and tests can tell them apart by their bytes. p2.png, for example, is 42 x 30 pixels
            // in the colour (20, 100, 200). A second call overwrites the files of the same names.
            QImage image(40 + i, 30, QImage::Format_RGB32);
            image.fill(qRgb(10 * i, 100, 200));
            image.save(path);
            lines.append(QFile::encodeName(path));
        }
        // The connection is local and closed on return, before a show opens the same file.
        CSlidesDB db;
        ASSERT_TRUE(db.Load(GetSlideDatabasePath()));
        ASSERT_TRUE(db.Import(lines, false, 50));
    }

    // Returns a show that has read its list and settings and is at rest. It holds on to the
    // fixture's host, settings, timer and clock, so it must not outlive the fixture. Environment
    // variables and deliberate damage have to be in place before this call if the start is to meet
    // them.
    std::unique_ptr<CSlideShow> makeShow()
    {
        auto show = std::make_unique<CSlideShow>(m_host, m_ini, m_timer, m_clock);
        show->InitSlide();
        SettleShow(*show);
        return show;
    }

    // The default -99 is no position that a test expects, so a record that was never written
    // cannot pass for a right one.
    int lastSlide() const { return m_ini.GetInt(QStringLiteral("LastSlide"), -99); }

public:
    // Public because the lambdas in the case tables reach the fixture through a SlideShowTest
    // reference. The test bodies are classes derived from it, and C++ refuses them protected
    // members through a reference to the base.
    QTemporaryDir m_pictures;
    CIniFile m_ini;
    RecordingHost m_host;
    ManualTimer m_timer;
    FixedClock m_clock;
};

TEST_F(SlideShowTest, PositionsWrapToTheOtherEndNotModulo)
{
    // Five slides make the rule visible: a position below 0 becomes 4 and one above 4 becomes 0,
    // however far off it is. For -7 a modulo would give 3, but 4 is expected.
    makeSlides(5);
    auto show = makeShow();
    const struct
    {
        const char* what;
        int from;
        const char* direction;
        std::function<void(CSlideShow&)> step;
        int expected;
    } cases[] = {
        {"next from the last", 4, "forward", [](CSlideShow& s) { s.GoToSlideNext(); }, 0},
        {"next in reverse from the first", 0, "reverse", [](CSlideShow& s) { s.GoToSlideNext(); }, 4},
        {"an unknown direction is forward", 2, "sideways", [](CSlideShow& s) { s.GoToSlideNext(); }, 3},
        {"previous from the first", 0, "forward", [](CSlideShow& s) { s.GoToSlidePrevious(); }, 4},
        {"last", 1, "forward", [](CSlideShow& s) { s.GoToSlideLast(); }, 4},
        {"first", 3, "forward", [](CSlideShow& s) { s.GoToSlideFirst(); }, 0},
        {"far below", 2, "forward", [](CSlideShow& s) { s.GoToSlide(-7); }, 4},
        {"far beyond", 2, "forward", [](CSlideShow& s) { s.GoToSlide(10); }, 0},
        {"within", 0, "forward", [](CSlideShow& s) { s.GoToSlide(3); }, 3},
    };
    for (const auto& c : cases) {
        // The cases share one show, so each first goes to its own start and lets that change
        // finish. The direction is set afterwards and stays set until the next case replaces it.
        show->GoToSlide(c.from);
        SettleShow(*show);
        show->SetSlideDirection(QString::fromLatin1(c.direction));
        c.step(*show);
        SettleShow(*show);
        EXPECT_EQ(show->GetSlideCurrent(), c.expected) << c.what;
        // The position in memory and the one in the settings file are checked apart, since the
        // file is what the next run starts from.
        EXPECT_EQ(lastSlide(), c.expected) << c.what;
    }
}

// The draw is made ahead (so that its slide can be composed before it is asked for) and kept:
// the slide shown is the one drawn, and the draws stay even over every slide but the current one.
TEST_F(SlideShowTest, RandomDrawsAheadEvenlyOverEveryOtherSlide)
{
    makeSlides(5);
    auto show = makeShow();
    show->SetSlideDirection(QStringLiteral("random"));
    // The fixed seed makes the 400 draws below the same in each run, so the limits on their spread
    // either hold or fail for good.
    show->SeedRandom(7);
    std::map<int, int> drawn;
    std::map<int, int> steps; // how far ahead of the current slide the draw lands
    int shownAsComposed = 0;
    for (int i = 0; i < 400; ++i) {
        const int before = show->GetSlideCurrent();
        // Waiting here guarantees at least ten rounds with a finished slide ahead, which the count
        // after the loop relies on. Later rounds do not wait, so they also cover steps that come
        // before the composing is done.
        if (i < 10)
            WaitForEvents([&] { return show->PreparedPosition().has_value(); }, 20s, 0ms);
        // Must be read before the step: afterwards the show may already have made the draw for the
        // slide after that.
        const std::optional<int> prepared = show->PreparedPosition();
        show->GoToSlideNext();
        SettleShow(*show);
        const int now = show->GetSlideCurrent();
        ASSERT_NE(now, before) << "never the current slide again";
        if (prepared) {
            EXPECT_EQ(now, *prepared) << "the slide composed ahead is the one drawn";
            ++shownAsComposed;
        }
        ++drawn[now];
        // The distance forward round the ring of five. From 4 to 1 it is (1 - 4 + 5) % 5 = 2; the
        // + 5 keeps the left side of % from being negative. Distance 0 would be the current slide,
        // which the assertion above rules out, so four values remain.
        ++steps[(now - before + 5) % 5];
    }
    EXPECT_GE(shownAsComposed, 10);
    ASSERT_EQ(drawn.size(), 5u) << "the last slide is drawn too";
    ASSERT_EQ(steps.size(), 4u);
    // Pearson's chi-square over the four other slides, 3 degrees of freedom: 16.27 is the 0.1 %
    // point (a fixed seed, so the figure is the same every run).
    double chiSquare = 0;
    // With 400 draws over four distances, 100 of each are expected. Counts of 110, 90, 105 and 95,
    // for example, would add 1 + 1 + 0.25 + 0.25 = 2.5, well under the limit.
    for (const auto& [step, times] : steps)
        chiSquare += (times - 100.0) * (times - 100.0) / 100.0;
    EXPECT_LT(chiSquare, 16.27);
    // A coarser check by position: an even spread gives 400 / 5 = 80 for each slide, so more than
    // 50 leaves room for chance but catches a neglected slide.
    for (const auto& [position, times] : drawn)
        EXPECT_GT(times, 50) << "position " << position << " drawn " << times << " times of 400";
}

// A slide composed ahead is published only while everything it was made from still holds;
// otherwise the change composes it afresh.
TEST_F(SlideShowTest, ASlideComposedAheadIsPublishedOnlyWhileItStillMatches)
{
    const struct
    {
        const char* what;
        // Runs after slide 1 has been composed ahead and before the show is asked for it, the span
        // in which the composed slide can go stale.
        std::function<void(SlideShowTest&, CSlideShow&)> change;
        bool published;
    } cases[] = {
        {"nothing changed", [](SlideShowTest&, CSlideShow&) {}, true},
        {"the picture was rewritten",
            [](SlideShowTest& t, CSlideShow&) {
                // The new picture keeps the 41 x 30 size that p1.png had, so the change has to be
                // noticed from the file and not from the picture's dimensions.
                QImage red(41, 30, QImage::Format_RGB32);
                red.fill(qRgb(250, 0, 0));
                ASSERT_TRUE(red.save(t.m_pictures.path() + QStringLiteral("/p1.png")));
            },
            false},
        {"its style changed in the list",
            [](SlideShowTest&, CSlideShow& show) { ASSERT_TRUE(show.SlidesDB()->SetStyles({1}, "CENTER")); }, false},
        {"a style setting changed",
            [](SlideShowTest& t, CSlideShow&) {
                ASSERT_TRUE(t.m_ini.SetString(QStringLiteral("StyleMarginTILE"), QStringLiteral("100,100,100,100")));
            },
            false},
    };
    for (const auto& c : cases) {
        // Each case gets a new list, new settings and a new show, so that no style, margin or
        // composed slide is carried over from the case before.
        QDir(GetUserFolder(false)).removeRecursively();
        m_ini.Init(GetSettingsFilePath(), QStringLiteral("General")); // makes the user folder again
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Manual")));
        ASSERT_TRUE(m_ini.SetBool(QStringLiteral("StartWithWindows"), false));
        makeSlides(3);
        auto show = makeShow();
        // The show stands on 0 and goes forward, so 1 is the slide to be composed. The change
        // under test may only come after this, or there would be nothing ahead to go stale.
        ASSERT_TRUE(WaitForEvents([&] { return show->PreparedPosition() == 1; }, 20s, 0ms)) << c.what;
        // Kept from before the change, so that a published slide can be recognised later by its
        // very bytes.
        const QByteArray ahead = ReadFileBytes(CSlideShow::PreparedSlidePath());
        ASSERT_FALSE(ahead.isEmpty()) << c.what;
        c.change(*this, *show);
        // This writes the log level to the settings after the slide was composed. The first case
        // still expects it to be published, so that entry must not count as a change to what a
        // slide is made from.
        const LogFromHere log(m_ini);
        show->GoToSlideNext();
        SettleShow(*show);
        ASSERT_EQ(lastSlide(), 1) << c.what;
        // Three signs must agree: the log names the composed slide, no new composing job began,
        // and the slide file has the bytes that lay ready. When the slide is stale, all three are
        // the other way round.
        EXPECT_EQ(log.Text().contains("Slide composed ahead"), c.published) << c.what;
        EXPECT_EQ(log.Text().contains("Begin image clone job"), !c.published) << c.what;
        EXPECT_EQ(ReadFileBytes(GetSlideClonePath()) == ahead, c.published) << c.what;
        // The view compares the characters; comparing the two char pointers with == would depend
        // on where the literals are stored.
        if (QByteArrayView(c.what) == "the picture was rewritten") {
            EXPECT_EQ(QImage(GetSlideClonePath()).pixel(400, 300), qRgb(250, 0, 0)) << "the new picture is shown";
        }
    }
}

// A Wayland desktop that no route serves (no swaybg installed): the user is told once, by the host.
TEST_F(SlideShowTest, AWaylandDesktopWithoutARouteIsSaidToTheUser)
{
    makeSlides(2);
    QTemporaryDir runtime;
    const QByteArray socketPath = QFile::encodeName(runtime.path()) + "/wayland-7";
    // Binding the socket creates its file in the temporary folder, so the name in WAYLAND_DISPLAY
    // leads to something that exists. Nobody listens on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path has a small fixed size. Copying one byte less than that into the zeroed structure
    // leaves a terminating zero, even when the path is too long and gets cut.
    std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // SetUp has set this variable to "none". The scopes here replace it and the desktop's
    // variables for this test alone and restore them when it ends; they must stand before
    // makeShow(), which initialises the show.
    const EnvScope route("BACKDRIFT_WALLPAPER_ROUTE", "");
    const EnvScope desktop("XDG_CURRENT_DESKTOP", "labwc:wlroots");
    const EnvScope display("WAYLAND_DISPLAY", "wayland-7");
    const EnvScope run("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Programs are looked up in the temporary folder only, so the result does not depend on what
    // the machine running the test has installed.
    const EnvScope path("PATH", QFile::encodeName(runtime.path())); // no swaybg on it
    ASSERT_TRUE(m_ini.SetBool(QStringLiteral("UseActiveDesktop"), true));
    auto show = makeShow();
    ::close(fd);
    EXPECT_EQ(show->InitActiveDesktop(), DesktopRouteStatus::Unserved);
    ASSERT_FALSE(m_host.failureKeys.isEmpty());
    EXPECT_EQ(m_host.failureKeys.first(), QStringLiteral("wallpaper-route"));
    EXPECT_TRUE(m_host.failureTexts.first().contains(QStringLiteral("swaybg")))
        << m_host.failureTexts.first().toStdString();
}

TEST(SlideSourceKeyTest, EverythingASlideIsMadeFromIsInItsKey)
{
    // This test does not use the fixture, so it has to create the application itself.
    app();
    QTemporaryDir folder;
    const QString picture = folder.path() + QStringLiteral("/a.png");
    const QString settings = folder.path() + QStringLiteral("/settings.ini");
    // Opening with WriteOnly cuts the file to nothing first, and the QFile closes on return, so
    // the next key sees exactly these bytes. A failed assertion leaves only the lambda, not the
    // test.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(picture, "1234");
    write(settings, "[General]\nStyleMargin=5,5,5,5\nLastSlide=3\nLastChange=01/01/2026 10:00:00\n");
    ApplySlideInput base;
    base.sourcePath = QFile::encodeName(picture);
    base.desktop = {Rect {0, 0, 1920, 1080}, Rect {0, 0, 1920, 1040}};
    base.defaultStyle = QStringLiteral("AUTOFIT");
    // Computed before the loop starts rewriting the two files; the last two checks look at the
    // settings text inside it.
    const SlideSourceKey key = MakeSlideSourceKey(base, settings);
    const struct
    {
        const char* what;
        std::function<void(ApplySlideInput&, QString&)> change;
        bool same;
    } cases[] = {
        {"nothing", [](ApplySlideInput&, QString&) {}, true},
        {"the change record and the log level",
            [&](ApplySlideInput&, QString&) {
                // LastSlide and LastChange are rewritten by each change of slide. If they were
                // part of the key, a slide composed ahead would be stale as soon as the show
                // moved. The lower-case spelling checks that the entry is recognised whatever its
                // case.
                write(settings,
                    "[General]\nStyleMargin=5,5,5,5\nLastSlide=4\nlastchange=01/01/2026 10:00:10\nloglevel=2\n");
            },
            true},
        {"the screen size",
            [](ApplySlideInput& in, QString&) {
                in.desktop.screen = Rect {0, 0, 2560, 1440};
            },
            false},
        {"the work area",
            [](ApplySlideInput& in, QString&) {
                in.desktop.visible = Rect {0, 40, 1920, 1080};
            },
            false},
        {"the file's size", [&](ApplySlideInput&, QString&) { write(picture, "12345"); }, false},
        {"the file's time",
            [&](ApplySlideInput&, QString&) {
                // ReadWrite leaves the content alone, where WriteOnly would empty the file and
                // change its size as well. Here only the time may differ, set 60 seconds back so
                // that the difference is well beyond the resolution of file times.
                QFile file(picture);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                ASSERT_TRUE(
                    file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
            },
            false},
        {"another picture", [](ApplySlideInput& in, QString&) { in.sourcePath += ".jpg"; }, false},
        {"the stored style", [](ApplySlideInput& in, QString&) { in.storedStyle = QStringLiteral("TILE"); }, false},
        {"the default style", [](ApplySlideInput&, QString& style) { style = QStringLiteral("CENTER"); }, false},
        {"the alignment", [](ApplySlideInput& in, QString&) { in.horizontalAlign = QStringLiteral("LEFT"); }, false},
        {"a preference", [](ApplySlideInput& in, QString&) { in.prefs.smallImageThreshold = 200; }, false},
        {"a margin",
            [&](ApplySlideInput&, QString&) {
                // LastChange is gone from this text too, but it does not count for the key, so the
                // added margin is the one difference that matters. The taskbar case below is built
                // the same way.
                write(settings, "[General]\nStyleMargin=5,5,5,5\nStyleMarginTILE=0,0,0,0\nLastSlide=3\n");
            },
            false},
        {"the taskbar rule",
            [&](ApplySlideInput&, QString&) {
                write(settings, "[General]\nStyleMargin=5,5,5,5\nIgnoreTaskbar=1\nLastSlide=3\n");
            },
            false},
    };
    for (const auto& c : cases) {
        // The cases rewrite these files, so both are restored before the first key of each case is
        // taken.
        write(picture, "1234");
        write(settings, "[General]\nStyleMargin=5,5,5,5\nLastSlide=3\nLastChange=01/01/2026 10:00:00\n");
        ApplySlideInput input = base;
        // Passed to the change apart from the input and put into it afterwards. It starts with the
        // value `base` has, so the case that changes nothing really compares two equal inputs.
        QString defaultStyle = QStringLiteral("AUTOFIT");
        // A key reflects the files as they are when it is made, so this must come after the
        // restore and before the change.
        const SlideSourceKey before = MakeSlideSourceKey(input, settings);
        c.change(input, defaultStyle);
        input.defaultStyle = defaultStyle;
        EXPECT_EQ(MakeSlideSourceKey(input, settings) == before, c.same) << c.what;
    }
    // The record is left out of the stored settings text, while the margin stands in it as
    // written.
    EXPECT_FALSE(key.settings.contains("LastSlide"));
    EXPECT_TRUE(key.settings.contains("StyleMargin=5,5,5,5"));
}

TEST_F(SlideShowTest, RandomWithOneOrTwoSlides)
{
    makeSlides(2);
    auto show = makeShow();
    show->SetSlideDirection(QStringLiteral("random"));
    for (int i = 0; i < 6; ++i) {
        const int before = show->GetSlideCurrent();
        show->GoToSlideNext();
        SettleShow(*show);
        // The current slide is never drawn, which leaves just one candidate: 1 - before turns 0
        // into 1 and 1 into 0.
        EXPECT_EQ(show->GetSlideCurrent(), 1 - before) << "two slides alternate";
    }
}

TEST_F(SlideShowTest, RandomWithOneSlideStaysOnIt)
{
    makeSlides(1);
    auto show = makeShow();
    show->SetSlideDirection(QStringLiteral("random"));
    show->GoToSlideNext();
    SettleShow(*show);
    // With no other slide to draw, the step must still end, on the same slide.
    EXPECT_EQ(show->GetSlideCurrent(), 0);
    EXPECT_EQ(lastSlide(), 0);
}

TEST_F(SlideShowTest, ThePauseGateChangesAndWritesNothing)
{
    makeSlides(3);
    // A timed schedule is needed here: under the manual one OnTimer() would change nothing even
    // without the pause, and the check would prove nothing.
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Seconds")));
    auto show = makeShow();
    show->GoToSlide(1);
    SettleShow(*show);
    // The result is false on pausing and true on resuming, the reverse of the argument, while the
    // tray is told the argument itself.
    EXPECT_FALSE(show->SlidePause(true));
    EXPECT_EQ(m_host.trayPaused, QList<bool> {true});
    // Both files are read after the pause has begun, so that only what the refused requests might
    // write can make a difference.
    const QByteArray settings = ReadFileBytes(GetSettingsFilePath());
    const QByteArray clone = ReadFileBytes(GetSlideClonePath());
    m_host.statuses.clear();
    // An hour passes, so that the tick below is certainly due and only the pause can hold it back.
    m_clock.now += 3600;
    show->GoToSlideNext();
    SettleShow(*show);
    show->GoToSlide(2);
    SettleShow(*show);
    show->GoToSlideLast();
    SettleShow(*show);
    show->OnTimer();
    SettleShow(*show);
    EXPECT_EQ(show->GetSlideCurrent(), 1);
    EXPECT_EQ(ReadFileBytes(GetSettingsFilePath()), settings);
    EXPECT_EQ(ReadFileBytes(GetSlideClonePath()), clone);
    EXPECT_TRUE(m_host.statuses.isEmpty());
    EXPECT_TRUE(show->SlidePause(false));
    EXPECT_EQ(m_host.trayPaused, (QList<bool> {true, false}));
    show->GoToSlideNext();
    SettleShow(*show);
    // The refused requests are dropped, not saved up. Had they been carried out on resuming, the
    // show would already have stood on 2 and this step would have wrapped to 0.
    EXPECT_EQ(show->GetSlideCurrent(), 2);
}

TEST_F(SlideShowTest, AChangeRecordsPositionAndTimeEvenWhenTheWallpaperFails)
{
    makeSlides(3);
    // The real X11 root route, pointed at a display that does not exist: setting the wallpaper
    // fails.
    const EnvScope route("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    // The display number comes from the process id and lies between 500 and 1499, far from the low
    // numbers that real servers use: process 12345 gives 500 + 345, thus ":845".
    const EnvScope display("DISPLAY", ":" + QByteArray::number(500 + ::getpid() % 1000));
    auto show = makeShow();
    const LogFromHere log(m_ini);
    // InitSlide has already reported once to the host, so the lists are emptied to leave only the
    // calls made by the change below.
    m_host.statuses.clear();
    m_host.infos.clear();
    // Differs from the clock's starting value, so a time recorded at the start cannot be mistaken
    // for this change's.
    m_clock.now = 1'800'000'123;
    show->GoToSlide(2);
    SettleShow(*show);
    const QByteArray text = log.Text();
    EXPECT_TRUE(text.contains("ERROR: Setting slide without AD failed")) << text.constData();
    EXPECT_TRUE(text.contains("ERROR: Failed slide: " + QFile::encodeName(m_pictures.path()) + "/p2.png"));
    // The change is recorded all the same, and the show goes on from there.
    EXPECT_EQ(show->GetSlideCurrent(), 2);
    EXPECT_EQ(lastSlide(), 2);
    EXPECT_EQ(m_ini.GetString(QStringLiteral("LastChange")), Schedule::FormatChangeTime(1'800'000'123));
    EXPECT_EQ(show->GetLastChangeTime(), 1'800'000'123);
    EXPECT_EQ(m_host.statuses, (QStringList {QStringLiteral("LOADING"), QString()}));
    // The panel gets the slide as a value: while loading still the one shown before, then the new one.
    ASSERT_EQ(m_host.infos.size(), 2u);
    // Slide 0 was current before the change, and the LOADING call still carries it; the new
    // position comes only with the second call.
    EXPECT_EQ(m_host.infos[0].position, 0);
    EXPECT_EQ(m_host.infos[1].title, QStringLiteral("p2"));
    EXPECT_EQ(m_host.infos[1].position, 2);
    EXPECT_EQ(m_host.infos[1].count, 3);
    EXPECT_EQ(m_host.infos[1].lastChange, 1'800'000'123);
    EXPECT_GT(QImage(GetSlideClonePath()).width(), 0) << "the slide was composed";
    EXPECT_TRUE(m_host.failureKeys.isEmpty()) << "a desktop that refuses one slide is no failure of the user folder";
    // From 2, the last of three slides, the next is 0, which shows that the failed wallpaper left
    // the show able to step and record.
    show->GoToSlideNext();
    SettleShow(*show);
    EXPECT_EQ(lastSlide(), 0);
}

// A slide whose picture cannot be shown (random bytes, a file cut short, a file removed since it was
// indexed) is passed over in the direction the show went, as often as it takes: the wallpaper never
// turns black for it, and the record names the slide shown.
TEST_F(SlideShowTest, APictureThatCannotBeShownIsSkippedInTheShowsDirection)
{
    makeSlides(6);
    const QString dir = m_pictures.path();
    // The pictures are spoiled after makeSlides() has put them on the list, so the list still
    // names all six. Only 0, 1 and 5 can be shown from here on.
    WriteFileBytes(dir + QStringLiteral("/p2.png"), QByteArray(3000, '\x5a'));
    const QByteArray png = ReadFileBytes(dir + QStringLiteral("/p3.png"));
    // The first half keeps the PNG header, so the file still looks like a picture at its start and
    // the fault shows only when the image data runs out.
    WriteFileBytes(dir + QStringLiteral("/p3.png"), png.left(png.size() / 2));
    QFile::remove(dir + QStringLiteral("/p4.png"));
    auto show = makeShow();
    const struct
    {
        const char* what;
        int from;
        const char* direction;
        std::function<void(CSlideShow&)> step;
        // The first usable slide in the direction of travel. Next from 1 passes 2, 3 and 4 and
        // lands on 5; reverse from 5 passes 4, 3 and 2 and lands on 1. Going back moves downwards
        // although the direction is forward, and a direct jump to 3 or 4 moves on forwards to 5.
        int expected;
        const char* skipped; // one of the slides passed over
    } cases[] = {
        {"next", 1, "forward", [](CSlideShow& s) { s.GoToSlideNext(); }, 5, "slide 3 skipped: "},
        {"next in reverse", 5, "reverse", [](CSlideShow& s) { s.GoToSlideNext(); }, 1, "slide 3 skipped: "},
        {"back", 5, "forward", [](CSlideShow& s) { s.GoToSlidePrevious(); }, 1, "slide 2 skipped: "},
        {"go to a broken one", 0, "forward", [](CSlideShow& s) { s.GoToSlide(3); }, 5, "slide 3 skipped: "},
        {"go to the missing one", 0, "forward", [](CSlideShow& s) { s.GoToSlide(4); }, 5, "slide 4 skipped: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show->GoToSlide(c.from);
        SettleShow(*show);
        // The starts are slides that can be shown, so this jump must land exactly there; otherwise
        // the expected position would mean nothing.
        ASSERT_EQ(show->GetSlideCurrent(), c.from);
        // Slides differ in colour, so the file must have other bytes once another slide is shown.
        const QByteArray shownBefore = ReadFileBytes(GetSlideClonePath());
        show->SetSlideDirection(QString::fromLatin1(c.direction));
        // Made anew for each case, so that the warning found is the one from this step and not
        // from an earlier one.
        const LogFromHere log(m_ini);
        c.step(*show);
        SettleShow(*show);
        EXPECT_EQ(show->GetSlideCurrent(), c.expected);
        EXPECT_EQ(lastSlide(), c.expected);
        EXPECT_NE(ReadFileBytes(GetSlideClonePath()), shownBefore) << "the slide shown changed";
        EXPECT_TRUE(log.Text().contains(QByteArray("WARN: ") + c.skipped)) << log.Text().constData();
    }
    // Reads the whole log, not just the part since the last LogFromHere, because the two reasons
    // may have been logged in different cases.
    const QByteArray text = ReadFileBytes(GetLogFilePath());
    EXPECT_TRUE(text.contains("p2.png: not a picture that can be decoded"));
    EXPECT_TRUE(text.contains("p4.png: the file is missing"));

    // Random: another draw among the slides not tried, never a broken one.
    show->SetSlideDirection(QStringLiteral("random"));
    show->SeedRandom(7);
    // Thirty steps give the draw many chances to hit one of the three spoiled slides, which must
    // then be followed by another draw within the same change.
    for (int i = 0; i < 30; ++i) {
        show->GoToSlideNext();
        SettleShow(*show);
        const int current = show->GetSlideCurrent();
        EXPECT_TRUE(current == 0 || current == 1 || current == 5) << current;
        EXPECT_EQ(lastSlide(), current);
    }
    EXPECT_TRUE(m_host.failureKeys.isEmpty()) << m_host.failureTexts.join('\n').toStdString();
    // The host says it once per key.
    QStringList notices = m_host.notices;
    // The recording host keeps each repeat. One entry left after this means that key and text were
    // the same each time, which is what a host needs in order to say it once.
    notices.removeDuplicates();
    ASSERT_EQ(notices.size(), 1) << notices.join('\n').toStdString();
    EXPECT_TRUE(
        notices.first().startsWith(QStringLiteral("pictures: Some pictures of the slide list could not be shown")));
}

// With no picture of the list to show, nothing changes: not the wallpaper, not the record. The
// user is told, and a run that ends after its command line fails.
TEST_F(SlideShowTest, WhenNoPictureCanBeShownTheWallpaperAndTheRecordStay)
{
    makeSlides(3);
    auto show = makeShow();
    // Slide 1 is recorded at this time and the attempts come 400 seconds later, so a record
    // wrongly renewed would show in LastChange.
    m_clock.now = 1'800'000'500;
    show->GoToSlide(1);
    SettleShow(*show);
    const QByteArray clone = ReadFileBytes(GetSlideClonePath());
    const QString lastChange = m_ini.GetString(QStringLiteral("LastChange"));
    // The files go but the list keeps its three entries. A slide already composed ahead does not
    // help either, since its picture no longer matches.
    for (int i = 0; i < 3; ++i)
        QFile::remove(m_pictures.path() + QStringLiteral("/p%1.png").arg(i));
    m_clock.now = 1'800'000'900;
    // Forward walks through the list and random draws from it, so each needs its own proof that
    // the search ends when no slide is left.
    for (const char* direction : {"forward", "random"}) {
        SCOPED_TRACE(direction);
        show->SetSlideDirection(QString::fromLatin1(direction));
        const LogFromHere log(m_ini);
        show->GoToSlideNext();
        SettleShow(*show);
        EXPECT_EQ(show->GetSlideCurrent(), 1);
        EXPECT_EQ(lastSlide(), 1);
        EXPECT_EQ(m_ini.GetString(QStringLiteral("LastChange")), lastChange);
        EXPECT_EQ(show->GetLastChangeTime(), 1'800'000'500);
        EXPECT_EQ(ReadFileBytes(GetSlideClonePath()), clone);
        // Three for three slides: the search includes the current slide and does not go round a
        // second time.
        EXPECT_EQ(log.Text().count("skipped: "), 3) << "each slide tried once";
    }
    // One report for each of the two directions.
    ASSERT_EQ(m_host.failureKeys.size(), 2);
    EXPECT_EQ(m_host.failureKeys.first(), QStringLiteral("pictures"));
    EXPECT_TRUE(m_host.failureTexts.first().contains(QStringLiteral("None of the 3 pictures")));
}

// slide.bmp or the settings file cannot be written (a read-only user folder, a full disk): the
// user hears of it once, and this run keeps its position in memory.
TEST_F(SlideShowTest, AnUnwritableUserFolderIsSaidOnceAndTheShowGoesOnInMemory)
{
    struct Case
    {
        const char* what;
        QString inTheWay;     // a file of the user folder that a folder takes the place of
        bool settingsWritten; // the position still reaches the settings file
    };
    const QString folder = GetUserFolder(true);
    std::vector<Case> cases = {
        {"slide.bmp cannot be replaced", GetSlideClonePath(), true},
        {"the settings file cannot be replaced", GetSettingsFilePath(), false},
    };
    // The permission case is added only where modes have an effect; the other two put a folder in
    // the way and so work for root as well.
    if (modesApply())
        cases.push_back({"read-only user folder", QString(), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture has already run this once, but the case before has left its list, settings
        // and slide in the folder.
        SetUp();
        makeSlides(4);
        // Emptied before the show is made, so reports from the case before do not count in the key
        // check.
        m_host = RecordingHost {};
        auto show = makeShow();
        // This change is made while the folder is still writable. It provides the old slide file
        // and a recorded position 0, both of which are compared at the end.
        show->GoToSlide(0);
        SettleShow(*show);
        const QByteArray oldClone = ReadFileBytes(GetSlideClonePath());
        ASSERT_FALSE(oldClone.isEmpty());
        const QString kept = c.inTheWay + QStringLiteral(".kept");
        // An empty `inTheWay` marks the read-only case. Mode 0500 lets the owner list and read the
        // folder but not create, replace or delete files in it.
        if (c.inTheWay.isEmpty()) {
            ::chmod(QFile::encodeName(folder), 0500);
        } else {
            ASSERT_TRUE(QFile::rename(c.inTheWay, kept));
            // The folder is given content, so it can neither be replaced by renaming a file over
            // it nor be removed as an empty one.
            ASSERT_TRUE(QDir().mkpath(c.inTheWay + QStringLiteral("/in-the-way")));
        }

        show->GoToSlide(1);

        SettleShow(*show);
        show->GoToSlideNext();
        SettleShow(*show);
        EXPECT_EQ(show->GetSlideCurrent(), 2) << "the position goes on in memory";
        ASSERT_FALSE(m_host.failureKeys.isEmpty()) << "the user is told";
        // The count of the first key equals the length of the list only when the reports all carry
        // that same key.
        EXPECT_EQ(m_host.failureKeys.count(m_host.failureKeys.first()), m_host.failureKeys.size())
            << "under one key, so it is said once: " << m_host.failureKeys.join(' ').toStdString();
        EXPECT_TRUE(m_host.failureTexts.first().contains(folder)) << m_host.failureTexts.first().toStdString();
        EXPECT_TRUE(m_host.wizards.isEmpty());

        // The obstacle is taken away before the settings are read again and before the next
        // SetUp() has to delete the folder.
        if (c.inTheWay.isEmpty()) {
            ::chmod(QFile::encodeName(folder), 0700);
            EXPECT_EQ(ReadFileBytes(GetSlideClonePath()), oldClone) << "the old slide stays";
        } else {
            QDir(c.inTheWay).removeRecursively();
            QFile::rename(kept, c.inTheWay);
        }
        // If only the slide file was blocked, both changes reached the settings and 2 is read
        // back. Otherwise the file still holds the 0 recorded before the obstacle.
        EXPECT_EQ(lastSlide(), c.settingsWritten ? 2 : 0);
    }
}

// A database that cannot be opened or read now is an error the user hears of, never an empty
// slide list: no wizard, nothing changes, and the file is left exactly as it is.
TEST_F(SlideShowTest, ADatabaseThatCannotBeReadIsReportedNotTakenForAnEmptyList)
{
    struct Case
    {
        const char* what;
        // breakIt runs once the list exists and before the show is made; repair must bring back
        // the same file, because its bytes are compared afterwards.
        std::function<void(const QString& path)> breakIt;
        std::function<void(const QString& path)> repair;
        bool folderNamed = false; // the message names the folder that cannot be written, not the list
    };
    const QString folder = GetUserFolder(true);
    std::vector<Case> cases = {
        {"a folder in its place",
            [](const QString& path) {
                QFile::rename(path, path + QStringLiteral(".kept"));
                QDir().mkpath(path + QStringLiteral("/in-the-way"));
            },
            [](const QString& path) {
                // The folder has to go first, or the name would still be taken when the database
                // is moved back.
                QDir(path).removeRecursively();
                QFile::rename(path + QStringLiteral(".kept"), path);
            }},
    };
    if (modesApply()) {
        cases.push_back({"no permission to read it", [](const QString& path) { QFile::setPermissions(path, {}); },
            [](const QString& path) { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); }});
        // The database file itself stays readable here; what is refused is writing in its folder,
        // so the message is expected to name the folder.
        cases.push_back({"read-only user folder", [&](const QString&) { ::chmod(QFile::encodeName(folder), 0500); },
            [&](const QString&) { ::chmod(QFile::encodeName(folder), 0700); }, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        makeSlides(3);
        // A position other than 0, so that a show that wrongly fell back to the start, or took a
        // step to 2, would be noticed.
        ASSERT_TRUE(m_ini.SetInt(QStringLiteral("LastSlide"), 1));
        const QString path = GetSlideDatabasePath();
        const QByteArray database = ReadFileBytes(path);
        // The pattern takes in the database, its side files and the copies named
        // slidesdb.corrupt-, so a repair started by mistake would show up as an extra name.
        const QStringList databaseFiles = {QStringLiteral("slidesdb*")};
        const QStringList filesBefore = QDir(folder).entryList(databaseFiles, QDir::AllEntries | QDir::Hidden);
        m_host = RecordingHost {};
        c.breakIt(path);

        auto show = makeShow();
        show->GoToSlideNext();
        SettleShow(*show);
        // The schedule is manual, so this tick makes no change and must not add a third report.
        show->OnTimer();
        SettleShow(*show);
        EXPECT_TRUE(m_host.wizards.isEmpty()) << "no wizard";
        // At the start, and again for the change asked for (the host shows one box for the key).
        ASSERT_EQ(m_host.failureKeys.size(), 2);
        EXPECT_EQ(m_host.failureKeys.first(), m_host.failureKeys.last());
        EXPECT_EQ(m_host.failureTexts.first(), m_host.failureTexts.last());
        const QString text = m_host.failureTexts.first();
        if (c.folderNamed) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("The user folder cannot be written: ") + folder
                + QStringLiteral(" (no permission to write there)")))
                << text.toStdString();
        } else {
            EXPECT_TRUE(text.startsWith(QStringLiteral("The slide list cannot be read: ") + path))
                << text.toStdString();
        }
        // No half-opened list is kept, so callers of SlidesDB() have to be ready for null.
        EXPECT_EQ(show->SlidesDB(), nullptr);

        // Must come before the comparisons below, which need the file back in its place and
        // readable.
        c.repair(path);
        EXPECT_EQ(lastSlide(), 1) << "no change";
        EXPECT_EQ(ReadFileBytes(path), database) << "the file is untouched";
        EXPECT_EQ(QDir(folder).entryList(databaseFiles, QDir::AllEntries | QDir::Hidden), filesBefore)
            << "nothing moved aside or made";

        // Readable again: the next initialisation (-reload) reads it.
        show->InitSlide();
        SettleShow(*show);
        ASSERT_NE(show->SlidesDB(), nullptr);
        EXPECT_EQ(show->SlidesDB()->Count(), 3);
        EXPECT_TRUE(m_host.wizards.isEmpty());
        EXPECT_EQ(show->GetSlideCurrent(), 1);
    }
}

// The slide list turns into garbage while the program runs (a disk fault): the next change says the
// list is damaged (not empty), it is read again, built again from the saved folders, the person is
// told once, and the change asked for is made. Without saved folders the wizard opens.
TEST_F(SlideShowTest, AListDamagedWhileRunningIsRebuiltFromTheSavedFolders)
{
    for (const bool folderSaved : {true, false}) {
        SCOPED_TRACE(folderSaved ? "with a saved folder" : "without saved folders");
        SetUp();
        m_host = RecordingHost {};
        makeSlides(4);
        const QString locations = GetUserFolder(true) + QStringLiteral("/locationdatabase.dat");
        QFile::remove(locations);
        // One line for each folder, its path followed by two fields set off by bars. It names the
        // folder of the test pictures, so a rebuild finds the same four files.
        if (folderSaved)
            WriteFileBytes(locations, QFile::encodeName(m_pictures.path()) + "|true|false\r\n");
        auto show = makeShow();
        show->GoToSlide(1);
        SettleShow(*show);
        // Another connection moves everything into the file (so the show's pages are read again),
        // then the file itself is overwritten where it lies.
        {
            CSlidesDB other;
            ASSERT_TRUE(other.Load(GetSlideDatabasePath()));
            // In SQLite's write-ahead mode recent pages can lie in a separate log file and are
            // read from there. This moves them into the database and cuts the log to nothing, so
            // that the noise below cannot be hidden by good pages.
            ASSERT_TRUE(other.Execute("PRAGMA wal_checkpoint(TRUNCATE);"));
        }
        QFile file(GetSlideDatabasePath());
        // ReadWrite overwrites the existing file without replacing it, so the show's open
        // connection meets the damaged bytes. A new file under the same name would leave that
        // connection with the old, intact one.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray noise(file.size(), '\0');
        // A fixed pattern that can be compared later: index 1 gives 7919 >> 3 = 989, stored as the
        // byte 221. The file keeps its size, but the header that SQLite expects at the start is
        // gone.
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) >> 3);
        ASSERT_EQ(file.write(noise), noise.size());
        file.close();

        const LogFromHere log(m_ini);
        show->GoToSlide(2);
        SettleShow(*show);
        const QByteArray text = log.Text();
        const qsizetype damaged = text.indexOf("ERROR: the slide list is damaged: ");
        ASSERT_GE(damaged, 0) << text.constData();
        // Not taken for an empty list (the list is really empty only after the repair found no folders).
        const qsizetype empty = text.indexOf("Empty slide database");
        // Compares places in the log. With a saved folder the message must be absent; without one
        // it may come, but only after the damage was reported.
        EXPECT_TRUE(empty < 0 || (!folderSaved && empty > damaged)) << text.constData();
        ASSERT_EQ(m_host.informed.size(), 1);
        EXPECT_TRUE(m_host.informed.first().contains(QStringLiteral("kept as slidesdb.corrupt-")))
            << m_host.informed.first().toStdString();
        const QStringList kept = QDir(GetUserFolder(false)).entryList({QStringLiteral("slidesdb.corrupt-*")});
        ASSERT_FALSE(kept.isEmpty());
        // The damaged file is set aside with its bytes unchanged, so whatever might still be
        // recovered from it is not lost.
        EXPECT_EQ(ReadFileBytes(GetUserFolder(false) + QLatin1Char('/') + kept.first()), noise);
        if (folderSaved) {
            EXPECT_EQ(m_host.rebuilds, 1);
            EXPECT_TRUE(m_host.wizards.isEmpty());
            ASSERT_NE(show->SlidesDB(), nullptr);
            EXPECT_EQ(show->SlidesDB()->Count(), 4);
            // The request for slide 2 survives the repair: the rebuilt list again has four
            // entries, so the position is still valid and the change is carried out on it.
            EXPECT_EQ(show->GetSlideCurrent(), 2) << "the change asked for was made";
            EXPECT_EQ(lastSlide(), 2);
        } else {
            // Without saved folders the host is not asked to rebuild, and the wizard is the way to
            // a new list.
            EXPECT_EQ(m_host.rebuilds, 0);
            EXPECT_EQ(m_host.wizards, QList<int> {WizardPages::All});
            EXPECT_TRUE(m_host.informed.first().contains(QStringLiteral("choose your picture folders again")));
        }
    }
}

TEST_F(SlideShowTest, AnEmptySlideListOpensTheWizardAndTouchesNothing)
{
    ASSERT_TRUE(m_ini.SetInt(QStringLiteral("LastSlide"), 4));
    // Minutes is a schedule that would normally start the timer, so the zero below shows that an
    // empty list ends the start before the schedule is applied.
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Minutes")));
    auto show = makeShow();
    EXPECT_EQ(m_host.wizards, QList<int> {WizardPages::All});
    EXPECT_EQ(m_timer.starts + m_timer.stops, 0) << "the timer is neither started nor stopped";
    show->GoToSlideNext();
    SettleShow(*show);
    // The recorded 4 points to no slide at present but is kept, as nothing was shown in its place.
    EXPECT_EQ(lastSlide(), 4);
    EXPECT_FALSE(QFile::exists(GetSlideClonePath()));
}

TEST_F(SlideShowTest, InitSlideContinuesWhereTheLastRunStopped)
{
    makeSlides(4);
    ASSERT_TRUE(m_ini.SetInt(QStringLiteral("LastSlide"), 2));
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("LastChange"), QStringLiteral("03/07/2026 14:05:09")));
    auto show = makeShow();
    EXPECT_EQ(show->GetSlideCurrent(), 2);
    EXPECT_EQ(show->GetLastChangeTime(), Schedule::MakeTime(QStringLiteral("03/07/2026 14:05:09")));
    // One report without LOADING: taking up the old position only informs the panel and makes no
    // change of slide.
    EXPECT_EQ(m_host.statuses, QStringList {QString()});
    show->GoToSlideNext();
    SettleShow(*show);
    EXPECT_EQ(lastSlide(), 3);

    // Texts that do not give a usable time are read as 0, meaning no last change is known, and do
    // not stop the start.
    for (const char* invalid : {"12/31/1969 23:59:59", "yesterday", ""}) {
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("LastChange"), QString::fromLatin1(invalid)));
        show->InitSlide();
        SettleShow(*show);
        EXPECT_EQ(show->GetLastChangeTime(), 0) << invalid;
    }
    // A list that has shrunk since: the next change wraps to the first slide.
    ASSERT_TRUE(m_ini.SetInt(QStringLiteral("LastSlide"), 9));
    show->InitSlide();
    SettleShow(*show);
    show->GoToSlideNext();
    SettleShow(*show);
    EXPECT_EQ(lastSlide(), 0);
}

TEST_F(SlideShowTest, TimedSchedulesChangeOnTheirTicks)
{
    makeSlides(3);
    struct Case
    {
        const char* type;
        int interval;
        unsigned period;
        QList<int> tickSeconds; // seconds after the last change at which ticks arrive
        // Matched by index with tickSeconds. An interval counts from the last change, not from the
        // start: with 5 minutes the tick at +300 changes, so +360 is only 60 seconds on and does
        // not, while +600 does.
        QList<bool> changes;    // whether each tick changes the slide
    };
    // The period is how often the timer ticks, not how often the slide changes. In these cases a
    // Seconds schedule of 5 ticks each 10 seconds and one of 600 each 60 seconds, and both change
    // on each tick. Minutes and Hours tick each 60 seconds and test whether the interval has
    // passed; an interval of 0 is due on each tick.
    const Case cases[] = {
        {"Seconds", 5, 10000, {10, 20, 30}, {true, true, true}},
        {"Seconds", 600, 60000, {60, 120}, {true, true}},
        {"Minutes", 5, 60000, {60, 120, 240, 300, 360, 600}, {false, false, false, true, false, true}},
        {"Minutes", 0, 60000, {60, 120}, {true, true}},
        {"Hours", 1, 60000, {1800, 3600, 3660}, {false, true, false}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QString::fromLatin1(c.type)));
        ASSERT_TRUE(m_ini.SetInt(QStringLiteral("Interval"), c.interval));
        const std::int64_t start = 1'800'000'000;
        m_clock.now = start;
        // A known last change is written before the show is made, so the ticks of each case are
        // measured from `start`, whatever the case before recorded.
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("LastChange"), Schedule::FormatChangeTime(start)));
        auto show = makeShow();
        EXPECT_TRUE(m_timer.running) << c.type;
        EXPECT_EQ(m_timer.period, c.period) << c.type << c.interval;
        std::int64_t lastChange = start;
        for (int i = 0; i < c.tickSeconds.size(); ++i) {
            m_clock.now = start + c.tickSeconds[i];
            const int before = show->GetSlideCurrent();
            show->OnTimer();
            SettleShow(*show);
            // With three slides a step always leads to another position, so comparing positions is
            // enough to detect a change.
            const bool changed = show->GetSlideCurrent() != before;
            EXPECT_EQ(changed, c.changes[i]) << c.type << " " << c.interval << " tick at +" << c.tickSeconds[i];
            if (changed)
                lastChange = m_clock.now;
            // A tick that does not change the slide must leave the time alone; moving it would put
            // off the next change again and again.
            EXPECT_EQ(show->GetLastChangeTime(), lastChange);
        }
    }
}

TEST_F(SlideShowTest, LastChangeAbsentInTheFutureOrLongAgo)
{
    makeSlides(3);
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Hours")));
    ASSERT_TRUE(m_ini.SetInt(QStringLiteral("Interval"), 1));
    const std::int64_t now = 1'800'000'000;
    m_clock.now = now;

    // Absent: the first computation makes now the last change; the first change an hour later.
    auto show = makeShow();
    // Now plus one hour, in seconds. The two ticks that follow stand on either side of that limit:
    // 3599 seconds is too early, 3600 is due.
    EXPECT_EQ(show->GetNextChangeTime(), now + 3600);
    m_clock.now = now + 3599;
    show->OnTimer();
    SettleShow(*show);
    EXPECT_EQ(show->GetSlideCurrent(), 0);
    m_clock.now = now + 3600;
    show->OnTimer();
    SettleShow(*show);
    EXPECT_EQ(show->GetSlideCurrent(), 1);

    // In the future: nothing until that time plus the interval.
    m_clock.now = now;
    // Two hours ahead of the clock. The show is initialised again because the new value in the
    // settings has to be read first.
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("LastChange"), Schedule::FormatChangeTime(now + 7200)));
    show->InitSlide();
    SettleShow(*show);
    // The interval is added to the future time, so the limit is 7200 + 3600 = 10800 seconds from
    // now, and this tick comes one second before it.
    m_clock.now = now + 7200 + 3599;
    show->OnTimer();
    SettleShow(*show);
    EXPECT_EQ(show->GetSlideCurrent(), 1);
    m_clock.now = now + 7200 + 3600;
    show->OnTimer();
    SettleShow(*show);
    EXPECT_EQ(show->GetSlideCurrent(), 2);

    // "Days" changed yesterday at this time: the first tick after start changes.
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Days")));
    m_clock.now = now;
    // 86400 seconds are one day, so the change is already due at the start, yet it is the tick
    // that makes it. From slide 2 it wraps to 0.
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("LastChange"), Schedule::FormatChangeTime(now - 86400)));
    show->InitSlide();
    SettleShow(*show);
    m_clock.now = now + 60;
    show->OnTimer();
    SettleShow(*show);
    EXPECT_EQ(show->GetSlideCurrent(), 0);
}

TEST_F(SlideShowTest, UntimedSchedulesStopTheTimer)
{
    makeSlides(2);
    for (const char* type : {"Manual", "Logon", "Task Scheduler", "Weekly"}) {
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QString::fromLatin1(type)));
        // New counters for each type; the show of the type before is gone by now, so the single
        // stop expected below belongs to this one.
        m_timer = ManualTimer {};
        auto show = makeShow();
        EXPECT_FALSE(m_timer.running) << type;
        EXPECT_EQ(m_timer.stops, 1) << type;
        // 0 stands for no planned change.
        EXPECT_EQ(show->GetNextChangeTime(), 0) << type;
    }
}

TEST_F(SlideShowTest, SlideInfoComesFromTheInMemoryList)
{
    makeSlides(2);
    auto show = makeShow();
    QByteArray path;
    QString style;
    show->GetSlideInfo(1, path, style);
    EXPECT_EQ(path, QFile::encodeName(m_pictures.path() + QStringLiteral("/p1.png")));
    EXPECT_TRUE(style.isEmpty());
    // The list ends at 1. `path` still holds the answer for slide 1, so finding it empty proves
    // that a position outside the list clears it and does not leave the old text standing.
    show->GetSlideInfo(2, path, style);
    EXPECT_TRUE(path.isEmpty());
    show->GetSlideInfo(-1, path, style);
    EXPECT_TRUE(path.isEmpty());
}

} // namespace
