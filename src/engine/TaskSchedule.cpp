/*
 * Changes slides on a schedule through a systemd user timer and a oneshot service that runs this
 * program. A job object is first given its name by Init, then opened by CreateJob, AddTrigger or
 * EditJob, which only set up its state in memory; Save writes the unit files and has systemctl
 * load and enable them. Whether a job exists, and how its files are spelled, is read from the unit
 * folder at each call. The free functions at the end drive such an object from the schedule type.
 */
#include "engine/TaskSchedule.h"

#include "base/AppInfo.h"
#include "base/Log.h"
#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "core/ProgramRunner.h"
#include "engine/Schedule.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstdio>

namespace {

// Applies to the start and to the finish separately, so one call can block for about 31 seconds:
// 15 to start, 15 to finish and one more after the kill.
constexpr int kProcessTimeoutMs = 15000;

// One editor for the whole process, shared by all job objects and created at first use.
CTaskSchedule::Editor& editor()
{
    static CTaskSchedule::Editor instance;
    return instance;
}

// Runs a program with an argument list (never through a shell) and waits a bounded time.
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    // Error text arrives together with normal output, so the failure message below can show it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Without a session bus this process may hold an address that only keeps it from autolaunching
    // one; it is no one else's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!SessionBusKnown())
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(kProcessTimeoutMs)) {
        LogMessage(LogLevel::Error, "ERROR: cannot start %s", qUtf8Printable(program));
        return false;
    }
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        // The short wait lets the killed child be collected before the QProcess is destroyed.
        process.kill();
        process.waitForFinished(1000);
        LogMessage(LogLevel::Error, "ERROR: %s did not finish in time", qUtf8Printable(program));
        return false;
    }
    const QString text = QString::fromUtf8(process.readAll()).trimmed();
    // Set before the exit code is checked, so a caller gets the program's text even when it
    // failed; when it could not start or ran out of time, `output` is left as it was.
    if (output)
        *output = text;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        LogMessage(LogLevel::Error, "ERROR: %s %s failed: %s", qUtf8Printable(program),
            qUtf8Printable(arguments.join(QLatin1Char(' '))), qUtf8Printable(text));
        return false;
    }
    return true;
}

// An argument of an ExecStart= command line: quoted, with '\' and '"' escaped, '%' (specifiers)
// and '$' (variables) doubled.
QString quoteExecArgument(const QString& argument)
{
    // A '%' or '$' is added once in the branch and once after it, which doubles it: a"b$c becomes
    // "a\"b$$c" with the outer quotes.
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
    // One such character anywhere sends the whole path through env: /opt/it's gives /usr/bin/env
    // "/opt/it's", while /opt/a%b gives "/opt/a%%b".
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

// Logs the reason itself, so callers need only pass the false on.
bool writeFile(const QString& path, const QString& text)
{
    QString error;
    if (WriteFileAtomically(path, text.toUtf8(), &error))
        return true;
    LogMessage(LogLevel::Error, "ERROR: cannot write %s: %s", qUtf8Printable(path), qUtf8Printable(error));
    return false;
}

// The code is an errno value printed in hexadecimal: ENOENT, which is 2, shows as 0x2.
void logFailure(const char* step, int code)
{
    LogMessage(LogLevel::Info, "%s", step);
    LogMessage(LogLevel::Error, "ERROR = 0x%x\n", static_cast<unsigned>(code));
}

} // namespace

// Replaces the editor for later EditJob calls; with an empty one, EditJob fails with ENOSYS.
void CTaskSchedule::SetEditor(Editor e)
{
    editor() = std::move(e);
}

QString CTaskSchedule::UnitFolder()
{
    return GetConfigHome() + QStringLiteral("/systemd/user");
}

// The unit files are found and named by m_title, the program's title, and not by `name`. Call this
// before anything that looks for units, since an unset title matches no real job.
void CTaskSchedule::Init(const QString& name)
{
    LOG_TRACE();
    m_name = name;
    m_title = GetProgramTitle();
    m_haveJob = false;
}

// The part before the suffix is compared without regard to case: for the title "Abc", both
// "Abc.timer" and "abc.timer" are found, and the list is sorted by name.
QStringList CTaskSchedule::unitFiles(const QString& suffix) const
{
    // systemd reads the suffix as it is: "X.TIMER" is no timer.
    QStringList found;
    const QStringList entries = QDir(UnitFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.endsWith(suffix) && entry.chopped(suffix.size()).compare(m_title, Qt::CaseInsensitive) == 0)
            found << entry;
    }
    return found;
}

// A timer's spelling wins over a service's, and the first by name wins among several. Without any
// unit the title itself is used, which is how a new job gets its name.
QString CTaskSchedule::UnitName() const
{
    // Unit names are case-sensitive: the job is edited under the name it has, never doubled.
    for (const QString& suffix : {QStringLiteral(".timer"), QStringLiteral(".service")}) {
        const QStringList found = unitFiles(suffix);
        if (!found.isEmpty())
            return found.first().chopped(suffix.size());
    }
    return m_title;
}

// Like TimerPath, this looks into the folder at each call, so both paths share one spelling and
// follow the files that are there at that moment.
QString CTaskSchedule::ServicePath() const
{
    return UnitFolder() + QLatin1Char('/') + UnitName() + QStringLiteral(".service");
}

QString CTaskSchedule::TimerPath() const
{
    return UnitFolder() + QLatin1Char('/') + UnitName() + QStringLiteral(".timer");
}

// Only the timer counts: a service file left alone is not a job.
bool CTaskSchedule::Exists() const
{
    LOG_TRACE();
    return !unitFiles(QStringLiteral(".timer")).isEmpty();
}

// Writes no unit yet, only makes the folder. Clearing the calendar means that a Save before
// AddTrigger writes the service alone.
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

// An interval of 1 or less, zero included, fires at second 0 of each minute. A larger one is
// counted from the start of the hour: 15 gives "*-*-* *:00/15:00", which fires at minutes 0, 15,
// 30 and 45.
QString CTaskSchedule::CalendarForTrigger(const TaskTrigger& trigger)
{
    if (trigger.minutesInterval <= 1)
        return QStringLiteral("*-*-* *:*:00");
    return QStringLiteral("*-*-* *:00/%1:00").arg(trigger.minutesInterval);
}

// Takes the first OnCalendar= line, whose prefix is 11 characters long; the result is empty when
// there is no timer file or no such line.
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
        // The four values are filled in by a single arg() call, so a '%' followed by a digit in a
        // path is not taken for a placeholder. The parameters go in unquoted, which lets "-next
        // -quit" reach the program as two arguments.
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
    // An existing timer is edited in place, so its other lines, such as settings added by hand,
    // survive.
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
        // Without an OnCalendar= line, one is put right below the [Timer] heading. If that heading
        // is absent too, the code falls through and replaces the file with a complete new unit.
        const int timerSection = lines.indexOf(QStringLiteral("[Timer]"));
        if (!replaced && timerSection >= 0)
            lines.insert(timerSection + 1, QStringLiteral("OnCalendar=") + m_calendar);
        if (replaced || timerSection >= 0)
            return writeFile(TimerPath(), lines.join(QLatin1Char('\n')));
    }
    // AccuracySec is set because systemd's default of one minute could shift a change by nearly a
    // whole interval. Unit= ties the timer to the service of the same spelling, and WantedBy= is
    // what "enable" needs to start it with the user's session manager.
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
                              .arg(QString::fromLatin1(AppInfo::ProductName), m_calendar, UnitName());
    return writeFile(TimerPath(), timer);
}

bool CTaskSchedule::systemctl(const QStringList& arguments)
{
    return run(QStringLiteral("systemctl"), QStringList {QStringLiteral("--user")} + arguments);
}

// Needs a job opened by CreateJob, AddTrigger or EditJob. The order matters: the files are written
// first, then reloaded so that the manager knows them, and only then is the timer enabled. Without
// a calendar nothing is enabled.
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
        systemctl({QStringLiteral("enable"), QStringLiteral("--now"), UnitName() + QStringLiteral(".timer")});
    return true;
}

// Accepts a job created by this object or one whose service file is already on disk. The new
// calendar stays in memory until Save.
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

// Loads the timer's present expression, hands it to the editor and keeps the answer only if the
// editor returns true. Save must follow to write it; if the answer is blank, Save leaves the timer
// file as it is.
bool CTaskSchedule::EditJob()
{
    LOG_TRACE();
    if (!Exists()) {
        logFailure("Failed calling ITaskScheduler::Activate, ", ENOENT);
        return false;
    }
    m_haveJob = true;
    m_calendar = CalendarExpression();
    // The editor works on a copy, so giving up the edit leaves m_calendar as read from the file.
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

// Timers are disabled while their files still exist, because systemctl needs the unit to undo its
// links; the files are removed next and the manager reloaded last. With no units found, no program
// is started. The folder is read again for the result, so a file that could not be removed gives
// false, and having had nothing to delete gives true.
bool CTaskSchedule::Delete()
{
    LOG_TRACE();
    // Every spelling of the job's units goes.
    const QStringList timers = unitFiles(QStringLiteral(".timer"));
    const QStringList units = timers + unitFiles(QStringLiteral(".service"));
    for (const QString& timer : timers)
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), timer});
    for (const QString& unit : units)
        QFile::remove(UnitFolder() + QLatin1Char('/') + unit);
    if (!units.isEmpty())
        systemctl({QStringLiteral("daemon-reload")});
    return unitFiles(QStringLiteral(".timer")).isEmpty() && unitFiles(QStringLiteral(".service")).isEmpty();
}

QStringList CTaskSchedule::SessionEnvironmentNames()
{
    QStringList names;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"}) {
        if (qEnvironmentVariableIsEmpty(name))
            continue;
        // Not the address that only keeps this process from autolaunching a bus.
        if (qstrcmp(name, "DBUS_SESSION_BUS_ADDRESS") == 0 && !SessionBusKnown())
            continue;
        names << QLatin1String(name);
    }
    return names;
}

// Services of the user manager do not inherit the session's variables, so the slide change would
// lack the display and bus it needs. Having nothing to pass on counts as success.
bool CTaskSchedule::ImportSessionEnvironment()
{
    LOG_TRACE();
    const QStringList names = SessionEnvironmentNames();
    if (names.isEmpty())
        return true;
    // Names only: systemctl reads the values from the environment it inherits.
    return systemctl(QStringList {QStringLiteral("import-environment")} + names);
}

// The exit code of systemd-analyze decides. A blank expression is refused without running it, and
// `normalised` is changed only when the output has a "Normalized form:" line, a label of 16
// characters.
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

// Any other schedule type removes the job. For the task scheduler, a missing job is created first,
// and then new and existing jobs alike are offered to the editor.
void ApplyScheduleJob(const QString& scheduleType)
{
    LOG_TRACE();
    CTaskSchedule job;
    job.Init(QString::fromLatin1(AppInfo::ProductName));
    if (scheduleType != QLatin1String(Schedule::TaskScheduler)) {
        job.Delete();
        return;
    }
    CTaskSchedule::ImportSessionEnvironment();
    if (!job.Exists()) {
        if (job.CreateJob()) {
            job.SetApplicationName(GetProgramPath());
            job.SetParameters(QStringLiteral("-next -quit"));
            job.SetWorkingDirectory(GetProgramFolder());
            // This first Save has no calendar and writes only the service; the one after
            // AddTrigger writes the timer and enables it. EditJob below relies on that timer file
            // being there.
            job.Save();
            job.AddTrigger(TaskTrigger {1});
            job.Save();
        }
    }
    if (job.EditJob())
        job.Save();
}

// Passes the current session's variables to the user manager for a job that exists already; the
// unit files are not touched.
void ScheduleJobAtLogon(const QString& scheduleType)
{
    LOG_TRACE();
    if (scheduleType != QLatin1String(Schedule::TaskScheduler))
        return;
    CTaskSchedule job;
    job.Init(QString::fromLatin1(AppInfo::ProductName));
    if (job.Exists())
        CTaskSchedule::ImportSessionEnvironment();
}

// Works whatever the schedule type is, and does nothing when the job has no units.
void RemoveScheduleJob()
{
    LOG_TRACE();
    CTaskSchedule job;
    job.Init(QString::fromLatin1(AppInfo::ProductName));
    job.Delete();
}
