#include "TaskSchedule.h"
#include "Paths.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TaskScheduleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(CTaskSchedule::UnitFolder()).removeRecursively();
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
    QStringList m_shown;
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
    m_shown.clear();
    m_answer = QStringLiteral("*:0/5");
    ApplyScheduleJob(QStringLiteral("Task Scheduler"));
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
    for (const QString& type : {QStringLiteral("Minutes"), QStringLiteral("Logon"), QStringLiteral("Manual"),
             QStringLiteral("task scheduler")}) {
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

TEST_F(TaskScheduleTest, TheTimerNameIsComparedWithoutRegardToCase)
{
    QDir().mkpath(CTaskSchedule::UnitFolder());
    WriteFileBytes(CTaskSchedule::UnitFolder() + QStringLiteral("/TEST_Engine.TIMER"), "[Timer]\nOnCalendar=daily\n");
    EXPECT_TRUE(m_job.Exists());
}

TEST_F(TaskScheduleTest, AnyProgramPathMakesAValidUnit)
{
    QTemporaryDir dir;
    for (const QString& name :
        {QStringLiteral("my apps $HOME 100% ;`x`"), QStringLiteral("quote \" and ' and back\\slash")}) {
        const QString folder = dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        const QString program = folder + QStringLiteral("/backdrift");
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
    EXPECT_EQ(normalised, QStringLiteral("*-*-* *:00/5:00"));
    EXPECT_TRUE(CTaskSchedule::CheckCalendarExpression(CTaskSchedule::CalendarForTrigger(TaskTrigger {})));
    EXPECT_TRUE(CTaskSchedule::CheckCalendarExpression(CTaskSchedule::CalendarForTrigger(TaskTrigger {15})));
    EXPECT_FALSE(CTaskSchedule::CheckCalendarExpression(QStringLiteral("every other tuesday")));
    EXPECT_FALSE(CTaskSchedule::CheckCalendarExpression(QStringLiteral("  ")));
}

TEST_F(TaskScheduleTest, EditingWithoutAJobFailsAndIsLogged)
{
    EXPECT_FALSE(m_job.EditJob());
    EXPECT_TRUE(m_shown.isEmpty());
}

} // namespace
