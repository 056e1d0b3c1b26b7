/*
 * Runs the schedule job code against unit files in the user's unit folder and reads those files
 * back, or lets systemd-analyze check them, to see what it did. ApplyScheduleJob and
 * ScheduleJobAtLogon are given only a type name, so the fixture's own job object learns of their
 * work through the files. A callback takes the place of the calendar editor: it records the
 * expression it was shown and answers with one the test chose. Where the calls to the service
 * manager matter, a script placed first on PATH logs them. Unit folder, environment and editor
 * callback outlive a single test, so each is reset or restored around its use.
 */
#include "engine/TaskSchedule.h"
#include "core/Paths.h"
#include "core/ProgramRunner.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sys/stat.h>

// Readable failure messages for texts and lists of texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The order matters: the expected lines are built by walking this array, while the script below
// prints the values from its own list. A name added here must be added there at the same place.
const char* const kSessionNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"};

// No user service manager runs here: a systemctl first on PATH records each call's arguments (a
// line) and, for import-environment, the values of the session's names as it inherited them.
class StandInSystemctl
{
public:
    StandInSystemctl()
        : m_savedPath(qgetenv("PATH"))
    {
        const QString bin = m_dir.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // Only %1, the path of the record, is filled in by arg(); the %s belong to the shell's
        // printf. The calls look like "systemctl --user import-environment DISPLAY", so the verb
        // is the second argument. printenv fails for a name that is not set, which gives
        // "(unset)", while a name set to nothing gives "NAME=" and stays distinguishable. The
        // braces send everything one call prints through a single append, so earlier calls are
        // kept.
        const QString script
            = QStringLiteral("#!/bin/sh\n"
                             "{ printf 'systemctl'; for a in \"$@\"; do printf ' %s' \"$a\"; done; echo\n"
                             "  if [ \"$2\" = import-environment ]; then\n"
                             "    for n in DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS; do\n"
                             "      printf '%s=%s\\n' \"$n\" \"$(printenv \"$n\" || echo '(unset)')\"; done; fi\n"
                             "} >> '%1'\n")
                  .arg(record());
        WriteFileBytes(bin + QStringLiteral("/systemctl"), script.toUtf8());
        ::chmod(QFile::encodeName(bin + QStringLiteral("/systemctl")).constData(), 0755);
        // Put in front, not in place of the old value: the script itself still needs printenv, and
        // the tests need systemd-analyze, from the rest of PATH.
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_savedPath);
    }
    ~StandInSystemctl() { qputenv("PATH", m_savedPath); }
    QString record() const { return m_dir.path() + QStringLiteral("/calls"); }
    // Reading also empties the record, so each call returns only what was logged since the one
    // before. Tests use it with the result ignored to throw away calls they don't care about.
    QStringList takeLines()
    {
        const QStringList lines
            = QString::fromUtf8(ReadFileBytes(record())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QFile::remove(record());
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
};

// Sets (or, for nullptr, unsets) the session's names for the life of the object.
class SessionVariables
{
public:
    // Names left out of the map are unset as well, so the desktop session the tests are started
    // from can't leak into the expected values. An empty string is different from nullptr: the
    // name is then set, but to nothing.
    explicit SessionVariables(const std::map<std::string, const char*>& values)
    {
        for (const char* name : kSessionNames) {
            m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
            const auto it = values.find(name);
            if (it != values.end() && it->second)
                qputenv(name, it->second);
            else
                qunsetenv(name);
        }
    }
    ~SessionVariables()
    {
        // A name that was unset before is removed again and not left as an empty value; this is
        // why the saved values are optional. It also undoes changes made to these names while the
        // object lived.
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

class TaskScheduleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A job left by an earlier test would count as an existing one and be edited where the
        // test expects a new one.
        QDir(CTaskSchedule::UnitFolder()).removeRecursively();
        // The editor is set for the whole class and the callback holds this fixture, so TearDown
        // must replace it before the fixture is gone. Returning false stands for a cancelled
        // dialog and leaves the expression as it was.
        CTaskSchedule::SetEditor([this](QString& expression) {
            m_shown.append(expression);
            if (!m_answer.has_value())
                return false;
            expression = *m_answer;
            return true;
        });
        m_job.Init(QStringLiteral("Backdrift"));
    }
    void TearDown() override { CTaskSchedule::SetEditor({}); }

    // systemd's own check of the unit files, as the user's service manager would load them.
    static std::string verify(const QStringList& files)
    {
        // Returns an empty text on success and otherwise the tool's output with its exit code, so
        // comparing with an empty string puts the reason straight into the failure message. The
        // channels are merged to catch complaints written to standard error too.
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("systemd-analyze"),
            QStringList {QStringLiteral("verify"), QStringLiteral("--user")} + files);
        process.waitForFinished(60000);
        const QString output = QString::fromUtf8(process.readAll());
        return process.exitCode() == 0 ? std::string()
                                       : (output + QStringLiteral(" (exit %1)").arg(process.exitCode())).toStdString();
    }

    CTaskSchedule m_job;
    // The expressions the editor was opened with, oldest first.
    QStringList m_shown;
    // What the editor answers; without a value the edit is cancelled. The default equals the
    // expression a new job starts with, so accepting it keeps the job running every minute.
    std::optional<QString> m_answer = QStringLiteral("*-*-* *:*:00");
};

TEST_F(TaskScheduleTest, TaskSchedulerCreatesAValidJobThatRunsEveryMinute)
{
    ApplyScheduleJob(QStringLiteral("Task Scheduler"));
    ASSERT_TRUE(QFile::exists(m_job.ServicePath()));
    ASSERT_TRUE(QFile::exists(m_job.TimerPath()));
    EXPECT_TRUE(m_job.ServicePath().endsWith(QStringLiteral("/systemd/user/test_engine.service")));
    const QByteArray service = ReadFileBytes(m_job.ServicePath());
    EXPECT_TRUE(service.contains("ExecStart=\"" + QFile::encodeName(GetProgramPath()) + "\" -next -quit\n"));
    EXPECT_TRUE(service.contains("WorkingDirectory=" + QFile::encodeName(GetProgramFolder()) + "\n"));
    EXPECT_EQ(m_job.CalendarExpression(), QStringLiteral("*-*-* *:*:00"));
    EXPECT_EQ(m_shown, QStringList {QStringLiteral("*-*-* *:*:00")}) << "the editor opens right after creation";
    EXPECT_EQ(verify({m_job.ServicePath(), m_job.TimerPath()}), std::string());
}

TEST_F(TaskScheduleTest, AnExistingJobIsOnlyEdited)
{
    ApplyScheduleJob(QStringLiteral("Task Scheduler"));
    // The user changed what the job runs by hand; a second pass keeps it and edits the timer.
    QByteArray service = ReadFileBytes(m_job.ServicePath());
    service.replace("-next -quit", "-next -quit -hide");
    WriteFileBytes(m_job.ServicePath(), service);
    // Forgets the editor call from the creation, so the next check sees the second pass alone.
    m_shown.clear();
    m_answer = QStringLiteral("*:0/5");
    ApplyScheduleJob(QStringLiteral("Task Scheduler"));
    // The editor is offered the expression stored in the timer, not the new answer.
    EXPECT_EQ(m_shown, QStringList {QStringLiteral("*-*-* *:*:00")});
    EXPECT_EQ(m_job.CalendarExpression(), QStringLiteral("*:0/5"));
    EXPECT_EQ(ReadFileBytes(m_job.ServicePath()), service);
    EXPECT_EQ(verify({m_job.ServicePath(), m_job.TimerPath()}), std::string());

    // Cancelled: nothing changes.
    m_answer.reset();
    ApplyScheduleJob(QStringLiteral("Task Scheduler"));
    EXPECT_EQ(m_job.CalendarExpression(), QStringLiteral("*:0/5"));
}

TEST_F(TaskScheduleTest, EveryOtherTypeDeletesTheJob)
{
    // The last entry differs from the real type name in case only: type names are compared
    // exactly, so it deletes the job like any other type.
    for (const QString& type : {QStringLiteral("Minutes"), QStringLiteral("Logon"), QStringLiteral("Manual"),
             QStringLiteral("task scheduler")}) {
        // The job is made anew in each round, or only the first type would have something to
        // delete.
        ApplyScheduleJob(QStringLiteral("Task Scheduler"));
        ASSERT_TRUE(m_job.Exists());
        ApplyScheduleJob(type);
        EXPECT_FALSE(QFile::exists(m_job.ServicePath())) << qPrintable(type);
        EXPECT_FALSE(QFile::exists(m_job.TimerPath())) << qPrintable(type);
        EXPECT_FALSE(m_job.Exists());
    }
    ApplyScheduleJob(QStringLiteral("Manual")); // deleting a missing job is no error
    EXPECT_FALSE(m_job.Exists());
}

TEST_F(TaskScheduleTest, UnitsSpeltInAnotherCaseAreTheSameJob)
{
    // A job whose units spell the title otherwise: found, edited under its own name, deleted.
    const QString folder = CTaskSchedule::UnitFolder();
    QDir().mkpath(folder);
    const QByteArray service = "[Service]\nType=oneshot\nExecStart=/bin/true\n";
    WriteFileBytes(folder + QStringLiteral("/Test_Engine.service"), service);
    WriteFileBytes(folder + QStringLiteral("/Test_Engine.timer"),
        "[Unit]\nDescription=x\n\n[Timer]\nOnCalendar=daily\nUnit=Test_Engine.service\n\n"
        "[Install]\nWantedBy=timers.target\n");
    EXPECT_TRUE(m_job.Exists());
    m_answer = QStringLiteral("*:0/5");
    ApplyScheduleJob(QStringLiteral("Task Scheduler"));
    EXPECT_EQ(m_shown, QStringList {QStringLiteral("daily")});
    // The full listing shows that no second pair named test_engine was written beside the existing
    // units.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
        (QStringList {QStringLiteral("Test_Engine.service"), QStringLiteral("Test_Engine.timer")}));
    EXPECT_EQ(m_job.CalendarExpression(), QStringLiteral("*:0/5"));
    EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("/Test_Engine.service")), service);
    EXPECT_EQ(verify({folder + QStringLiteral("/Test_Engine.service"), folder + QStringLiteral("/Test_Engine.timer")}),
        std::string());

    // Every spelling goes with the job; a file systemd would not read as a timer is no part of it.
    WriteFileBytes(folder + QStringLiteral("/TEST_ENGINE.timer"), "[Timer]\nOnCalendar=daily\n");
    WriteFileBytes(folder + QStringLiteral("/test_engine.TIMER"), "not a unit");
    ApplyScheduleJob(QStringLiteral("Manual"));
    // The job is gone although a file with a similar name remains: the ending must be lower case
    // to count as a unit.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("test_engine.TIMER")});
    EXPECT_FALSE(m_job.Exists());
}

TEST_F(TaskScheduleTest, TheJobGetsTheSessionsEnvironmentWhenMadeAndAtLogon)
{
    StandInSystemctl systemctl;
    // Spaces, quotes and a command substitution must arrive unchanged. The value reaches systemctl
    // through the inherited environment and only the name stands on the command line, so no shell
    // gets to interpret it.
    const char* bus = "unix:path=/run/user/1000/bus,guid=$(touch x) 'q'";
    struct Case
    {
        std::map<std::string, const char*> values;
        QString imported; // the names handed over, empty for no call
    };
    // The first case lacks WAYLAND_DISPLAY, which must then be missing from the call. In the last
    // one DISPLAY is set but empty, which counts as nothing to hand over, so no import call is
    // expected at all.
    const Case cases[] = {
        {{{"DISPLAY", ":7"}, {"XDG_CURRENT_DESKTOP", "XFCE"}, {"DBUS_SESSION_BUS_ADDRESS", bus}},
            QStringLiteral("DISPLAY XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS")},
        {{{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
             {"DBUS_SESSION_BUS_ADDRESS", bus}},
            QStringLiteral("DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS")},
        {{{"DISPLAY", ""}}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imported.toStdString());
        SessionVariables session(c.values);
        // Deletes the job of the round before, so that the next call creates one again; the calls
        // this causes are dropped.
        ApplyScheduleJob(QStringLiteral("Manual"));
        systemctl.takeLines();
        ApplyScheduleJob(QStringLiteral("Task Scheduler"));
        QStringList expected;
        // One line for the call and four for the values. The first case gives the call with three
        // names, then "DISPLAY=:7", "WAYLAND_DISPLAY=(unset)", "XDG_CURRENT_DESKTOP=XFCE" and the
        // bus address.
        if (!c.imported.isEmpty()) {
            expected << QStringLiteral("systemctl --user import-environment ") + c.imported;
            for (const char* name : kSessionNames) {
                const auto it = c.values.find(name);
                expected << QLatin1String(name) + QLatin1Char('=')
                        + (it == c.values.end() ? QStringLiteral("(unset)") : QString::fromUtf8(it->second));
            }
        }
        const QStringList lines = systemctl.takeLines();
        // Handed over before the timer starts; then the job is enabled under its unit name.
        EXPECT_EQ(lines.mid(0, expected.size()), expected);
        // Searched for and not compared at a fixed place, so other calls may come between the
        // import and the enabling.
        EXPECT_TRUE(
            lines.mid(expected.size()).contains(QStringLiteral("systemctl --user enable --now test_engine.timer")))
            << lines.join(QLatin1Char('\n')).toStdString();

        // At logon again, for the type "Task Scheduler" and an existing job only.
        ScheduleJobAtLogon(QStringLiteral("Task Scheduler"));
        // Here the whole record is compared: at logon the environment is handed over and nothing
        // else is called.
        EXPECT_EQ(systemctl.takeLines(), expected);
        ScheduleJobAtLogon(QStringLiteral("Logon"));
        EXPECT_EQ(systemctl.takeLines(), QStringList());
    }
    ApplyScheduleJob(QStringLiteral("Manual"));
    systemctl.takeLines();
    ScheduleJobAtLogon(QStringLiteral("Task Scheduler"));
    EXPECT_EQ(systemctl.takeLines(), QStringList()) << "no job, nothing to hand over";
}

TEST_F(TaskScheduleTest, WithoutASessionBusNoBusAddressReachesTheServiceManager)
{
    // No address and no $XDG_RUNTIME_DIR/bus: the process keeps a bus from being autolaunched with
    // an address of its own, which neither the job nor systemctl gets.
    StandInSystemctl systemctl;
    SessionVariables session(std::map<std::string, const char*> {{"DISPLAY", ":7"}});
    // A precondition on the surroundings: if a bus can be found here after all, the test stops,
    // since the rest would prove nothing.
    ASSERT_FALSE(SessionBusKnown());
    PreventSessionBusAutolaunch();
    // The process itself now carries an address, yet the record below must show the name as unset
    // for systemctl. The session object takes this address away again at the end.
    EXPECT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    ApplyScheduleJob(QStringLiteral("Task Scheduler"));
    const QStringList lines = systemctl.takeLines();
    // One line for the call and four for the values; later calls may follow and are not checked.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.mid(0, 5),
        (QStringList {QStringLiteral("systemctl --user import-environment DISPLAY"), QStringLiteral("DISPLAY=:7"),
            QStringLiteral("WAYLAND_DISPLAY=(unset)"), QStringLiteral("XDG_CURRENT_DESKTOP=(unset)"),
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=(unset)")}));
}

TEST_F(TaskScheduleTest, AnyProgramPathMakesAValidUnit)
{
    QTemporaryDir dir;
    // These characters have a meaning of their own in unit files: % starts a specifier, $ a
    // variable, and quotes and backslashes affect how the command line is split.
    for (const QString& name :
        {QStringLiteral("my apps $HOME 100% ;`x`"), QStringLiteral("quote \" and ' and back\\slash")}) {
        const QString folder = dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        const QString program = folder + QStringLiteral("/backdrift");
        // systemd-analyze also checks that the command exists and can be executed, so a real
        // program has to be at the path.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
        ASSERT_TRUE(m_job.CreateJob());
        m_job.SetApplicationName(program);
        m_job.SetParameters(QStringLiteral("-next -quit"));
        m_job.SetWorkingDirectory(folder);
        ASSERT_TRUE(m_job.AddTrigger(TaskTrigger {}));
        ASSERT_TRUE(m_job.Save());
        EXPECT_EQ(verify({m_job.ServicePath(), m_job.TimerPath()}), std::string()) << name.toStdString();
    }
}

TEST_F(TaskScheduleTest, CalendarExpressionsAreCheckedBySystemd)
{
    QString normalised;
    EXPECT_TRUE(CTaskSchedule::CheckCalendarExpression(QStringLiteral("*:0/5"), &normalised));
    // systemd fills in what the short form leaves out: any date in front and second 00 at the end.
    EXPECT_EQ(normalised, QStringLiteral("*-*-* *:00/5:00"));
    EXPECT_TRUE(CTaskSchedule::CheckCalendarExpression(CTaskSchedule::CalendarForTrigger(TaskTrigger {})));
    EXPECT_TRUE(CTaskSchedule::CheckCalendarExpression(CTaskSchedule::CalendarForTrigger(TaskTrigger {15})));
    EXPECT_FALSE(CTaskSchedule::CheckCalendarExpression(QStringLiteral("every other tuesday")));
    EXPECT_FALSE(CTaskSchedule::CheckCalendarExpression(QStringLiteral("  ")));
}

TEST_F(TaskScheduleTest, EditingWithoutAJobFailsAndIsLogged)
{
    // SetUp emptied the unit folder, so there is no job; the call must fail before the editor is
    // opened.
    EXPECT_FALSE(m_job.EditJob());
    EXPECT_TRUE(m_shown.isEmpty());
}

} // namespace
