// The real program's message boxes, read and answered as a person with a screen reader would:
// through the accessibility bus (a private session bus with at-spi-bus-launcher on it, the
// program with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, and tests/app/atspi_box.py with pyatspi).
#include "base/AppInfo.h"
#include "tests/app/AccessibilitySession.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kUninstallCaption = QStringLiteral("Backdrift Uninstall Option");
// Compared as one whole string, so the blank before the line break and the break itself have to
// match too.
const QString kUninstallText = QStringLiteral(
    "Remove user preferences? This will remove the user's log files, \npreferences, and slides database.");
const QString kHelpCaption = QStringLiteral("Backdrift Command Line Help");

class MessageBoxProcessTest : public ::testing::Test
{
protected:
    // One bus for each suite; ended in TearDownTestSuite, since the test program leaves without
    // running static destructors.
    static void SetUpTestSuite() { s_bus = std::make_unique<AccessibilitySession>(); }
    static void TearDownTestSuite() { s_bus.reset(); }
    static AccessibilitySession& bus() { return *s_bus; }

    void SetUp() override
    {
        // A fatal failure in SetUp() makes the framework skip the test body, so no test waits for
        // boxes it could not read.
        ASSERT_TRUE(bus().IsReady()) << "no accessibility bus";
        m_env.writeSettings({QStringLiteral("loglevel=2")});
    }

    // Also ends what a test has left running, for instance after an ASSERT that returned before
    // its "-quit".
    void TearDown() override { KillRunning(m_running); }

    QStringList environment() const { return bus().ProgramEnvironment(m_env.processEnvironment()); }

    // The fixture owns the process and the caller gets a plain pointer. The pointer stays valid
    // when a later start makes the vector grow, because only the owning pointers move, not the
    // processes.
    QProcess* start(const QStringList& args, const QStringList& env)
    {
        m_running.push_back(StartProgram(env, args));
        // ASSERT_TRUE cannot be used here: it returns without a value, and this function has to
        // return one.
        EXPECT_TRUE(m_running.back()->waitForStarted());
        return m_running.back().get();
    }
    QProcess* start(const QStringList& args) { return start(args, environment()); }

    // Runs to its end; the exit code, or -1 when it does not end in time.
    int run(const QStringList& args, const QStringList& env)
    {
        QProcess* process = start(args, env);
        // A process that is still running after 20 seconds stays in the list and is ended in
        // TearDown().
        if (!process->waitForFinished(20000))
            return -1;
        return ExitCode(*process);
    }
    int run(const QStringList& args) { return run(args, environment()); }

    // Waits for the box with this caption, reads it and presses `button` ("-": none). The box must
    // be answered well within the later start's patience.
    QJsonObject answerBox(const QString& caption, const QString& button)
    {
        // The script is a client of the same bus as the program, so it gets the same environment.
        const ToolRun script
            = RunAtspi(QStringLiteral("atspi_box.py"), {caption, button, QStringLiteral("8")}, environment(), 15000);
        EXPECT_TRUE(script.ended);
        EXPECT_EQ(script.exitCode, 0) << script.output.constData() << script.errors.constData();
        // Output that is not JSON gives an empty object; the callers then find no texts or buttons
        // and fail, but do not crash.
        return QJsonDocument::fromJson(script.output).object();
    }

    // A missing key is treated like an empty array and gives an empty list.
    static QStringList strings(const QJsonValue& value)
    {
        QStringList result;
        for (const QJsonValue& item : value.toArray())
            result << item.toString();
        return result;
    }

    int count(const QByteArray& needle) const { return LogCount(m_env, needle); }

    static inline std::unique_ptr<AccessibilitySession> s_bus;
    TestEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_running;
};

TEST_F(MessageBoxProcessTest, HelpShowsTheOptionsAtAFreshStartAndWhenForwarded)
{
    // A fresh start: the main window stays hidden, the box comes to the front by itself.
    QProcess* first = start({QStringLiteral("-help")});
    // The box blocks nothing here: the program runs in a process of its own while this call finds
    // the box, reads it and presses OK.
    QJsonObject box = answerBox(kHelpCaption, QStringLiteral("OK"));
    EXPECT_TRUE(strings(box[QStringLiteral("texts")])
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("-goto N   Go to slide N, where N is the slide number.")))
        << QJsonDocument(box).toJson().constData();
    EXPECT_EQ(strings(box[QStringLiteral("buttons")]), QStringList {QStringLiteral("OK")});
    EXPECT_TRUE(box[QStringLiteral("showing")].toBool());
    EXPECT_TRUE(box[QStringLiteral("active")].toBool()) << "the box is in front";
    // The button is pressed from outside, and the program writes its log line in its own time, so
    // the line is waited for and not just counted.
    EXPECT_TRUE(WaitForEvents([&] { return count("DEBUG: MessageBox answered OK") == 1; }));
    EXPECT_EQ(first->state(), QProcess::Running) << "OK closes the box, not the program";

    // A later start: it returns once the box is closed.
    QProcess* second = start({QStringLiteral("-help")});
    // "-" only reads the box and leaves it open, which the waiting check below depends on.
    box = answerBox(kHelpCaption, QStringLiteral("-"));
    EXPECT_TRUE(strings(box[QStringLiteral("texts")]).join(QLatin1Char('\n')).contains(QStringLiteral("-reload")));
    EXPECT_TRUE(box[QStringLiteral("active")].toBool());
    // Here the timeout is the expected result: 300 ms pass and the process is still running.
    EXPECT_FALSE(second->waitForFinished(300)) << "the later start waits while the box is open";
    answerBox(kHelpCaption, QStringLiteral("OK"));
    EXPECT_TRUE(second->waitForFinished(8000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(count("DEBUG: MessageBox answered OK"), 2);

    // Handled by the first instance, whose process is then expected to end as well.
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
    EXPECT_TRUE(first->waitForFinished(5000));
}

// Fills the user folder, the autostart folder and the systemd folder, and places pictures outside
// them. The tests then check what each answer removes and what it must leave.
class UninstallTest : public MessageBoxProcessTest
{
protected:
    void SetUp() override
    {
        MessageBoxProcessTest::SetUp();
        // The program's own slide database, from a run of its own.
        ASSERT_EQ(run({QStringLiteral("-hide"), QStringLiteral("-quit")}), 0);
        // Kept to compare the content later, so a database emptied or rebuilt by an uninstall
        // would be noticed, not only a missing one.
        m_slides = ReadFileBytes(slidesdb());
        ASSERT_FALSE(m_slides.isEmpty());
        m_outside = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(m_outside + QStringLiteral("/nested"));
        WriteFileBytes(m_outside + QStringLiteral("/a.jpg"), "jpeg");
        WriteFileBytes(m_outside + QStringLiteral("/nested/b.jpg"), "jpeg");
        WriteFileBytes(m_env.userFolder() + QStringLiteral("/notes.txt"), "db");
        // A link inside the user folder that leads out of it: a removal that followed it would
        // delete the pictures themselves.
        QFile::link(m_outside, m_env.userFolder() + QStringLiteral("/link-to-pictures"));
        QDir().mkpath(units());
        // The unit files are written by hand, since the run above has not scheduled a job.
        WriteFileBytes(units() + QStringLiteral("/backdrift.service"), "[Service]\nExecStart=/bin/true\n");
        WriteFileBytes(units() + QStringLiteral("/backdrift.timer"), "[Timer]\nOnCalendar=*:*:00\n");
        ASSERT_TRUE(QFile::exists(autostart())) << "written at every start";
    }

    QString slidesdb() const { return m_env.userFolder() + QStringLiteral("/slidesdb"); }
    QString units() const { return m_env.configHome() + QStringLiteral("/systemd/user"); }
    QString autostart() const { return m_env.configHome() + QStringLiteral("/autostart/backdrift.desktop"); }
    // Compares the content at both levels, so a file that was emptied counts as damage just like a
    // deleted one.
    bool outsideIntact() const
    {
        return ReadFileBytes(m_outside + QStringLiteral("/a.jpg")) == "jpeg"
            && ReadFileBytes(m_outside + QStringLiteral("/nested/b.jpg")) == "jpeg";
    }
    void expectEverythingInPlace() const
    {
        EXPECT_EQ(ReadFileBytes(slidesdb()), m_slides);
        EXPECT_EQ(ReadFileBytes(m_env.userFolder() + QStringLiteral("/notes.txt")), QByteArray("db"));
        EXPECT_TRUE(QFile::exists(m_env.userFolder() + QStringLiteral("/backdrift.ini")));
        // Checks the link itself; exists() would follow it and look at the pictures folder.
        EXPECT_TRUE(QFileInfo(m_env.userFolder() + QStringLiteral("/link-to-pictures")).isSymLink());
        EXPECT_TRUE(outsideIntact());
        EXPECT_TRUE(QFile::exists(autostart()));
        EXPECT_TRUE(QFile::exists(units() + QStringLiteral("/backdrift.timer")));
        EXPECT_TRUE(QFile::exists(units() + QStringLiteral("/backdrift.service")));
    }

    // Starts "-uninstall", checks the question and answers it.
    QProcess* uninstall(const QString& answer)
    {
        QProcess* process = start({QStringLiteral("-uninstall")});
        const QJsonObject box = answerBox(kUninstallCaption, answer);
        EXPECT_TRUE(strings(box[QStringLiteral("texts")]).contains(kUninstallText))
            << QJsonDocument(box).toJson().constData();
        EXPECT_EQ(strings(box[QStringLiteral("buttons")]), (QStringList {QStringLiteral("Yes"), QStringLiteral("No")}));
        EXPECT_TRUE(box[QStringLiteral("active")].toBool());
        return process;
    }

    QByteArray m_slides;
    QString m_outside;
};

TEST_F(UninstallTest, NoLeavesEverythingInPlace)
{
    QProcess* process = uninstall(QStringLiteral("No"));
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitCode(), 0);
    expectEverythingInPlace();
    EXPECT_EQ(count("Backdrift called with -uninstall"), 1);
    EXPECT_EQ(count("DEBUG: MessageBox answered No"), 1);
}

TEST_F(UninstallTest, YesRemovesTheUserFolderAndNothingOutsideIt)
{
    QProcess* process = uninstall(QStringLiteral("Yes"));
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(m_env.userFolder()));
    EXPECT_FALSE(QFile::exists(autostart()));
    EXPECT_FALSE(QFile::exists(units() + QStringLiteral("/backdrift.timer"))) << "the scheduled job goes too";
    EXPECT_FALSE(QFile::exists(units() + QStringLiteral("/backdrift.service")));
    EXPECT_TRUE(outsideIntact());
    // The removal stops at the user folder; the data folder of the environment stays.
    EXPECT_TRUE(QFile::exists(m_env.dataHome()));
}

TEST_F(UninstallTest, AUserFolderThatIsALinkIsRefusedWithAnErrorBox)
{
    // The user folder itself replaced by a link to the pictures.
    const QString moved = m_env.root() + QStringLiteral("/moved");
    // The real folder is moved away and not deleted, because its name has to be free for the link.
    ASSERT_TRUE(QDir().rename(m_env.userFolder(), moved));
    ASSERT_TRUE(QFile::link(m_outside, m_env.userFolder()));
    // The earlier settings went away with the moved folder, so the log level is written again.
    m_env.writeSettings({QStringLiteral("loglevel=2")});
    QProcess* process = uninstall(QStringLiteral("Yes"));
    // A second box follows the question, and the process ends only after this one has been
    // answered too; waiting for its end before this line would time out.
    const QJsonObject error = answerBox(QStringLiteral("Backdrift Error"), QStringLiteral("OK"));
    EXPECT_TRUE(
        strings(error[QStringLiteral("texts")]).contains(QStringLiteral("Error 1 removing ") + m_env.userFolder()))
        << QJsonDocument(error).toJson().constData();
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_TRUE(outsideIntact());
    // The link is left as well: the refusal removes neither the target's content nor the link.
    EXPECT_TRUE(QFileInfo(m_env.userFolder()).isSymLink());
    EXPECT_EQ(count("Uninstall: RemoveFolder() returned FALSE"), 1);
}

TEST_F(UninstallTest, WhereNobodyCanSeeTheQuestionNothingIsRemoved)
{
    // Takes away all three ways to name a display or platform, so that each case below adds back
    // just the one it is about.
    const QStringList bare = WithoutVariables(environment(),
        {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")});
    // The cases share one log, so the warnings add up: 0 without a display, where the program
    // exits with 1 and writes no such line, then 1 after "offscreen" and 2 after "minimal".
    const struct
    {
        const char* name;
        QStringList env;
        int exitCode;
        int warnings; // "answered No" lines in the log after this case
    } cases[] = {
        {"no display", bare, 1, 0},
        {"offscreen", bare + QStringList {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, 0, 1},
        {"minimal", bare + QStringList {QStringLiteral("QT_QPA_PLATFORM=minimal")}, 0, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run({QStringLiteral("-uninstall")}, c.env), c.exitCode) << c.name;
        // Checked after every case, so a removal is reported with the case that caused it.
        expectEverythingInPlace();
        EXPECT_EQ(count("WARN: no message box can be shown: \"Backdrift Uninstall Option\" answered No"), c.warnings)
            << c.name;
    }
    // The automatic No has its own warning; the line for a box that was really answered must not
    // appear in any of the cases.
    EXPECT_EQ(count("DEBUG: MessageBox answered"), 0);
}

} // namespace
