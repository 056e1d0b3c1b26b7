#pragma once

#include <QString>

#include <functional>

// A per-user scheduled job that runs the program with "-next -quit": a pair of systemd user units
// in $XDG_CONFIG_HOME/systemd/user, <title>.service (what to run) and <title>.timer (when: a
// calendar expression, every minute when created). The units are written whatever happens;
// systemctl --user then reloads and enables them, and where no user service manager answers the
// failure is logged and the program goes on. The units' base name is the program title; units whose
// base name differs from it only in case are the same job, and keep their spelling.
struct TaskTrigger
{
    // The job's initial rhythm: every day, every `minutesInterval` minutes, from now on.
    int minutesInterval = 1;
};

class CTaskSchedule
{
public:
    // The dialog that edits the timer's calendar expression. Returns true when the user accepted;
    // the expression is then the new one. The user interface installs a real dialog; tests
    // install their own answer.
    using Editor = std::function<bool(QString& calendarExpression)>;
    static void SetEditor(Editor editor);

    void Init(const QString& name);
    bool Exists() const;
    bool CreateJob();
    void SetApplicationName(const QString& path) { m_application = path; }
    void SetParameters(const QString& parameters) { m_parameters = parameters; }
    void SetWorkingDirectory(const QString& folder) { m_workingDirectory = folder; }
    bool Save();
    bool AddTrigger(const TaskTrigger& trigger);
    bool EditJob();
    bool Delete();

    // The timer's calendar expression as stored, or an empty text when there is no timer unit.
    QString CalendarExpression() const;

    static QString UnitFolder();
    // The units' base name: as spelt by the existing timer (else service), else the program title.
    QString UnitName() const;
    QString ServicePath() const;
    QString TimerPath() const;

    // The calendar expression of a trigger: every N minutes of every day.
    static QString CalendarForTrigger(const TaskTrigger& trigger);
    // Asks systemd-analyze whether it understands the expression; gives its normalised form.
    static bool CheckCalendarExpression(const QString& expression, QString* normalised = nullptr);

    // The names of the session's environment a run of the job needs to reach the desktop (the
    // display, the desktop's name for the wallpaper route, the session bus), those that are set.
    static QStringList SessionEnvironmentNames();
    // Hands them to the user's service manager, which passes them to the job's service: a desktop
    // session does the same for its own services.
    static bool ImportSessionEnvironment();

private:
    bool writeUnits();
    static bool systemctl(const QStringList& arguments);
    // The unit files whose base name is the program title without regard to case.
    QStringList unitFiles(const QString& suffix) const;

    QString m_name;
    QString m_title; // the units' base name when there are none yet
    bool m_haveJob = false;
    QString m_application;
    QString m_parameters;
    QString m_workingDirectory;
    QString m_calendar;
};

// What the schedule page does when it is passed: create (when missing) and edit the job for the
// type "Task Scheduler", delete it for every other type.
void ApplyScheduleJob(const QString& scheduleType);

// At the start at logon: a new session, whose environment the job gets again (type "Task
// Scheduler" with an existing job only).
void ScheduleJobAtLogon(const QString& scheduleType);

// Removes the job whatever the schedule type (used when the user's data is removed).
void RemoveScheduleJob();
