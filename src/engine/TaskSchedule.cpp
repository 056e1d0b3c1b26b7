#include "TaskSchedule.h"

#include "AppInfo.h"
#include "AtomicFile.h"
#include "Log.h"
#include "Paths.h"
#include "Schedule.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kProcessTimeoutMs = 15000;

CTaskSchedule::Editor& editor()
{
    static CTaskSchedule::Editor instance;
    return instance;
}

QString configHome()
{
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (xdg.startsWith(QLatin1Char('/')))
        return xdg;
    return QFile::decodeName(qgetenv("HOME")) + QStringLiteral("/.config");
}

// Runs a program with an argument list (never through a shell) and waits a bounded time.
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kProcessTimeoutMs)) {
        LogMessage("ERROR: cannot start %s", qUtf8Printable(program));
        return false;
    }
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        LogMessage("ERROR: %s did not finish in time", qUtf8Printable(program));
        return false;
    }
    const QString text = QString::fromUtf8(process.readAll()).trimmed();
    if (output)
        *output = text;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        LogMessage("ERROR: %s %s failed: %s", qUtf8Printable(program), qUtf8Printable(arguments.join(QLatin1Char(' '))),
            qUtf8Printable(text));
        return false;
    }
    return true;
}

// An argument of an ExecStart= command line: quoted, with '\' and '"' escaped, '%' (specifiers)
// and '$' (variables) doubled.
QString quoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            quoted += c;
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// The program part of ExecStart=. systemd refuses an executable path holding quotes, backslashes
// or control characters; such a program is started through /usr/bin/env, which takes the path as
// an ordinary (escaped) argument. Variables are not expanded in the executable path, so there
// only '%' needs doubling.
QString execCommand(const QString& program)
{
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return QStringLiteral("/usr/bin/env ") + quoteExecArgument(program);
    }
    QString path = program;
    return QLatin1Char('"') + path.replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char('"');
}

// A plain path value (WorkingDirectory=): only the specifier character needs escaping.
QString escapePathValue(const QString& path)
{
    QString value = path;
    return value.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

bool writeFile(const QString& path, const QString& text)
{
    QString error;
    if (WriteFileAtomically(path, text.toUtf8(), &error))
        return true;
    LogMessage("ERROR: cannot write %s: %s", qUtf8Printable(path), qUtf8Printable(error));
    return false;
}

void logFailure(const char* step, int code)
{
    LogMessage("%s", step);
    LogMessage("ERROR = 0x%x\n", static_cast<unsigned>(code));
}

} // namespace

void CTaskSchedule::SetEditor(Editor e)
{
    editor() = std::move(e);
}

QString CTaskSchedule::UnitFolder()
{
    return configHome() + QStringLiteral("/systemd/user");
}

void CTaskSchedule::Init(const QString& name)
{
    LOG_TRACE();
    m_name = name;
    m_unitName = GetProgramTitle();
    m_haveJob = false;
}

QString CTaskSchedule::ServicePath() const
{
    return UnitFolder() + QLatin1Char('/') + m_unitName + QStringLiteral(".service");
}

QString CTaskSchedule::TimerPath() const
{
    return UnitFolder() + QLatin1Char('/') + m_unitName + QStringLiteral(".timer");
}

bool CTaskSchedule::Exists() const
{
    LOG_TRACE();
    const QString wanted = m_unitName + QStringLiteral(".timer");
    const QStringList entries = QDir(UnitFolder()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool CTaskSchedule::CreateJob()
{
    LOG_TRACE();
    if (!QDir().mkpath(UnitFolder())) {
        std::fprintf(stderr, "Failed calling NewWorkItem, error = 0x%x\n", static_cast<unsigned>(errno));
        return false;
    }
    m_haveJob = true;
    m_calendar.clear();
    return true;
}

QString CTaskSchedule::CalendarForTrigger(const TaskTrigger& trigger)
{
    if (trigger.minutesInterval <= 1)
        return QStringLiteral("*-*-* *:*:00");
    return QStringLiteral("*-*-* *:00/%1:00").arg(trigger.minutesInterval);
}

QString CTaskSchedule::CalendarExpression() const
{
    QFile file(TimerPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("OnCalendar="))
            return QString::fromUtf8(line.mid(11)).trimmed();
    }
    return {};
}

bool CTaskSchedule::writeUnits()
{
    // The service is written only for a job this object made; a job that exists already keeps
    // what it runs, and an edit changes nothing but the timer's calendar expression.
    if (!m_application.isEmpty()) {
        const QString service = QStringLiteral("[Unit]\n"
                                               "Description=%1: change the desktop wallpaper to the next slide\n"
                                               "\n"
                                               "[Service]\n"
                                               "Type=oneshot\n"
                                               "ExecStart=%2 %3\n"
                                               "WorkingDirectory=%4\n")
                                    .arg(QString::fromLatin1(AppInfo::ProductName), execCommand(m_application),
                                        m_parameters, escapePathValue(m_workingDirectory));
        if (!writeFile(ServicePath(), service))
            return false;
    }
    if (m_calendar.isEmpty())
        return true; // no trigger yet: the timer unit comes with the first one
    QFile existing(TimerPath());
    if (existing.open(QIODevice::ReadOnly)) {
        QStringList lines = QString::fromUtf8(existing.readAll()).split(QLatin1Char('\n'));
        existing.close();
        bool replaced = false;
        for (QString& line : lines) {
            if (line.startsWith(QStringLiteral("OnCalendar="))) {
                line = QStringLiteral("OnCalendar=") + m_calendar;
                replaced = true;
                break;
            }
        }
        const int timerSection = lines.indexOf(QStringLiteral("[Timer]"));
        if (!replaced && timerSection >= 0)
            lines.insert(timerSection + 1, QStringLiteral("OnCalendar=") + m_calendar);
        if (replaced || timerSection >= 0)
            return writeFile(TimerPath(), lines.join(QLatin1Char('\n')));
    }
    const QString timer = QStringLiteral("[Unit]\n"
                                         "Description=%1: slide change schedule\n"
                                         "\n"
                                         "[Timer]\n"
                                         "OnCalendar=%2\n"
                                         "AccuracySec=1s\n"
                                         "Unit=%3.service\n"
                                         "\n"
                                         "[Install]\n"
                                         "WantedBy=timers.target\n")
                              .arg(QString::fromLatin1(AppInfo::ProductName), m_calendar, m_unitName);
    return writeFile(TimerPath(), timer);
}

bool CTaskSchedule::systemctl(const QStringList& arguments) const
{
    return run(QStringLiteral("systemctl"), QStringList {QStringLiteral("--user")} + arguments);
}

bool CTaskSchedule::Save()
{
    LOG_TRACE();
    if (!m_haveJob)
        return false;
    if (!writeUnits()) {
        std::fprintf(stderr, "Failed calling Save, error = 0x%x\n", static_cast<unsigned>(errno));
        return false;
    }
    // The units are on disk either way; the service manager may be absent (no user session).
    systemctl({QStringLiteral("daemon-reload")});
    if (!m_calendar.isEmpty())
        systemctl({QStringLiteral("enable"), QStringLiteral("--now"), m_unitName + QStringLiteral(".timer")});
    return true;
}

bool CTaskSchedule::AddTrigger(const TaskTrigger& trigger)
{
    LOG_TRACE();
    if (!m_haveJob && !QFile::exists(ServicePath())) {
        logFailure("Failed calling ITaskScheduler::Activate: ", ENOENT);
        return false;
    }
    m_haveJob = true;
    m_calendar = CalendarForTrigger(trigger);
    return true;
}

bool CTaskSchedule::EditJob()
{
    LOG_TRACE();
    if (!Exists()) {
        logFailure("Failed calling ITaskScheduler::Activate, ", ENOENT);
        return false;
    }
    m_haveJob = true;
    m_calendar = CalendarExpression();
    QString expression = m_calendar;
    if (!editor()) {
        logFailure("Failed calling ITask::EditWorkItem, ", ENOSYS);
        return false;
    }
    if (!editor()(expression))
        return false;
    m_calendar = expression.trimmed();
    return true;
}

bool CTaskSchedule::Delete()
{
    LOG_TRACE();
    const bool present = QFile::exists(TimerPath()) || QFile::exists(ServicePath());
    if (QFile::exists(TimerPath()))
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), m_unitName + QStringLiteral(".timer")});
    QFile::remove(TimerPath());
    QFile::remove(ServicePath());
    if (present)
        systemctl({QStringLiteral("daemon-reload")});
    return !QFile::exists(TimerPath()) && !QFile::exists(ServicePath());
}

bool CTaskSchedule::CheckCalendarExpression(const QString& expression, QString* normalised)
{
    if (expression.trimmed().isEmpty())
        return false;
    QString output;
    if (!run(QStringLiteral("systemd-analyze"), {QStringLiteral("calendar"), expression}, &output))
        return false;
    if (normalised) {
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (t.startsWith(QStringLiteral("Normalized form:")))
                *normalised = t.mid(16).trimmed();
        }
    }
    return true;
}

void ApplyScheduleJob(const QString& scheduleType)
{
    LOG_TRACE();
    CTaskSchedule job;
    job.Init(QString::fromLatin1(AppInfo::ProductName));
    if (scheduleType != QLatin1String(Schedule::TaskScheduler)) {
        job.Delete();
        return;
    }
    if (!job.Exists()) {
        if (job.CreateJob()) {
            job.SetApplicationName(GetProgramPath());
            job.SetParameters(QStringLiteral("-next -quit"));
            job.SetWorkingDirectory(GetProgramFolder());
            job.Save();
            job.AddTrigger(TaskTrigger {1});
            job.Save();
        }
    }
    if (job.EditJob())
        job.Save();
}

void RemoveScheduleJob()
{
    LOG_TRACE();
    CTaskSchedule job;
    job.Init(QString::fromLatin1(AppInfo::ProductName));
    job.Delete();
}
