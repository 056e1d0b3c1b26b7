#include "SlideShow.h"

#include "Autostart.h"
#include "DesktopSource.h"
#include "IniFile.h"
#include "Log.h"
#include "Paths.h"
#include "Schedule.h"
#include "SlideApplier.h"
#include "SlidesDB.h"
#include "SqliteException.h"

#include <QFile>
#include <QTimer>

#include <ctime>
#include <malloc.h>

namespace {

constexpr const char* kBanner = "#############################################";

// Failure keys: each is said once to the user.
const QString kUserFolderKey = QStringLiteral("userfolder");
const QString kSlideDatabaseKey = QStringLiteral("slidesdb");

} // namespace

CSlideShow::CSlideShow(ISlideShowHost& host, const CIniFile& ini, ISlideTimer& timer, const IClock& clock)
    : m_host(host)
    , m_ini(ini)
    , m_timer(timer)
    , m_clock(clock)
    , m_random(static_cast<unsigned>(clock.Now()))
{
    m_trimTimer.setSingleShot(true);
    m_trimTimer.setInterval(IdleTrimDelayMs);
    QObject::connect(&m_trimTimer, &QTimer::timeout, [] { malloc_trim(0); });
}

CSlideShow::~CSlideShow() = default;

void CSlideShow::InitSlide()
{
    LOG_TRACE();
    m_random.seed(static_cast<unsigned>(m_clock.Now()));
    if (!IsExistingFile(m_ini.GetFilePath())) {
        LogMessage("CBackdriftDlg::InitSlide() - Warning: inifile not found: %s", qUtf8Printable(m_ini.GetFilePath()));
    }
    InitActiveDesktop();
    UpdateAutostartEntry(m_ini);
    m_scheduleType = m_ini.Get(Settings::ScheduleType);
    m_interval = Schedule::ClampInterval(m_scheduleType, m_ini.Get(Settings::Interval));

    if (!m_database && !LoadDatabase())
        return;
    if (m_database->Count() == 0) {
        m_host.OnWizardLaunch(WizardPages::All);
        return;
    }

    m_composer.DefaultStyle(m_ini);
    m_prefs = SlideShowPrefs::Read(m_ini);
    m_horizontalAlign = m_ini.Get(Settings::ImageHorizontalAlign);
    m_verticalAlign = m_ini.Get(Settings::ImageVerticalAlign);

    m_current = m_ini.Get(Settings::LastSlide);
    m_lastChange = Schedule::MakeTime(m_ini.Get(Settings::LastChange));
    // Unknown: the schedule counts from the start of the show.
    m_scheduleFromMs = m_lastChange != 0 ? m_lastChange * 1000 : m_clock.NowMs();
    m_host.UpdateSlideInfo(QString(), GetSlideInfoValue(m_current));

    if (IsTimedSchedule())
        SlideTimerStart();
    else
        SlideTimerStop();
}

bool CSlideShow::LoadDatabase()
{
    auto database = std::make_unique<CSlidesDB>();
    database->SetVerbose(m_ini.Get(Settings::DatabaseStatementVerbose));
    const QString path = GetSlideDatabasePath();
    if (!database->Load(path)) {
        // A database that cannot be opened or read now (I/O error, permissions, full disk, a lock)
        // is not an empty slide list: no wizard, and the file stays as it is. The next
        // initialisation (-reload) tries again.
        const char* code = CSqliteException::CodeName(database->LastErrorCode());
        LogMessage("ERROR: the slide database cannot be read: %s (%s)", qUtf8Printable(path), code);
        m_host.ReportFailure(kSlideDatabaseKey,
            QStringLiteral("The slide list cannot be read: %1 (%2).").arg(path, QString::fromLatin1(code)));
        return false;
    }
    m_database = std::move(database);
    return true;
}

void CSlideShow::ReportUnwritableUserFolder(const QString& path)
{
    LogMessage("ERROR: cannot write %s", qUtf8Printable(path));
    m_host.ReportFailure(kUserFolderKey,
        QStringLiteral("The user folder cannot be written: %1. Slide changes are not saved.")
            .arg(GetUserFolder(false)));
}

void CSlideShow::GoToSlide(int position)
{
    LOG_TRACE();
    LogMessage("CBackdriftDlg::GoToSlide(%d)", position);
    if (m_paused)
        return;
    LogMessage("%s", kBanner);
    LogMessage("Begin slide change");
    LogMessage("%s", kBanner);

    if (!m_database) {
        LogMessage(
            "ERROR: no slide list: the slide database could not be read: %s", qUtf8Printable(GetSlideDatabasePath()));
        return;
    }
    const int count = m_database->Count();
    if (count == 0) {
        LogMessage("ERROR: Empty slide database: %s", qUtf8Printable(GetSlideDatabasePath()));
        return;
    }
    // Past the end goes to the first slide, before the start to the last (not modulo).
    if (position > count - 1)
        position = 0;
    else if (position < 0)
        position = count - 1;

    // The schedule counts from when the change began, so that the time a change takes does not
    // push every later one back.
    const std::int64_t changeMs = m_clock.NowMs();
    QByteArray sourcePath;
    QString style;
    GetSlideInfo(position, sourcePath, style);
    m_host.UpdateSlideInfo(QStringLiteral("LOADING"), GetSlideInfoValue(m_current));

    ApplySlideInput input;
    input.sourcePath = sourcePath;
    input.storedStyle = style;
    input.clonePath = GetSlideClonePath();
    input.horizontalAlign = m_horizontalAlign;
    input.verticalAlign = m_verticalAlign;
    input.desktop = GetDesktopRects();
    input.prefs = m_prefs;
    const ApplySlideOutcome outcome = ApplySlide(m_ini, m_composer, m_activeDesktop, input);
    if (outcome.writeFailed)
        ReportUnwritableUserFolder(input.clonePath);

    // The position and time advance even when the wallpaper could not be set, so that a broken
    // picture does not stall the show; when they cannot be saved, this run keeps them in memory.
    LogMessage("Save slide status");
    m_current = position;
    m_scheduleFromMs = changeMs;
    m_lastChange = Schedule::MsToSeconds(changeMs);
    const bool saved = m_ini.SetInt(QString::fromLatin1(Settings::LastSlide.name), position)
        && m_ini.SetString(QString::fromLatin1(Settings::LastChange.name), Schedule::FormatChangeTime(m_lastChange));
    if (!saved)
        ReportUnwritableUserFolder(m_ini.GetFilePath());

    // The resident program sits idle between changes, so the change's memory goes back to the
    // system, but only after a few idle seconds: changes in quick succession (a user stepping
    // through the slides) reuse it, as faulting tens of megabytes in again costs more than the
    // decode itself on some machines.
    m_trimTimer.start();

    LogMessage("Update UI with slide status");
    m_host.UpdateSlideInfo(QString(), GetSlideInfoValue(m_current));
    LogMessage("%s", kBanner);
    LogMessage("End slide change");
    LogMessage("%s", kBanner);
}

int CSlideShow::drawRandomPosition(int count)
{
    // Evenly over every position but the current one.
    if (m_current < 0 || m_current >= count)
        return std::uniform_int_distribution<int>(0, count - 1)(m_random);
    const int drawn = std::uniform_int_distribution<int>(0, count - 2)(m_random);
    return drawn >= m_current ? drawn + 1 : drawn;
}

void CSlideShow::GoToSlideNext()
{
    LOG_TRACE();
    const QString direction = GetSlideDirection();
    const int count = direction == QLatin1String("random") && m_database ? m_database->Count() : 0;
    if (direction == QLatin1String("random") && count > 1)
        GoToSlide(drawRandomPosition(count));
    else if (direction == QLatin1String("reverse"))
        GoToSlidePrevious();
    else
        GoToSlide(m_current + 1);
}

void CSlideShow::GoToSlidePrevious()
{
    LOG_TRACE();
    GoToSlide(m_current - 1);
}

void CSlideShow::GoToSlideFirst()
{
    LOG_TRACE();
    GoToSlide(0);
}

void CSlideShow::GoToSlideLast()
{
    LOG_TRACE();
    GoToSlide((m_database ? m_database->Count() : 0) - 1);
}

bool CSlideShow::SlidePause(bool paused)
{
    LOG_TRACE();
    const bool previous = m_paused;
    m_paused = paused;
    m_host.ShowPausedTrayIcon(paused);
    return previous;
}

void CSlideShow::SetSlideDirection(const QString& direction)
{
    LOG_TRACE();
    if (!m_ini.SetString(QString::fromLatin1(Settings::SlideDirection.name), direction))
        ReportUnwritableUserFolder(m_ini.GetFilePath());
}

QString CSlideShow::GetSlideDirection() const
{
    return m_ini.Get(Settings::SlideDirection);
}

bool CSlideShow::IsTimedSchedule() const
{
    return Schedule::IsTimedSchedule(m_scheduleType);
}

void CSlideShow::SlideTimerStart()
{
    LOG_TRACE();
    const unsigned period = Schedule::TimerIntervalMs(m_scheduleType, m_interval);
    LogMessage("Setting timer with uTimerInterval=%u ms", period);
    m_timerRunning = ArmTimer();
    if (!m_timerRunning)
        LogMessage("ERROR: Setting slide timer with SetTimer failed.");
}

void CSlideShow::SlideTimerStop()
{
    LOG_TRACE();
    m_timer.Stop();
    m_timerRunning = false;
}

bool CSlideShow::ArmTimer()
{
    const unsigned period = Schedule::TimerIntervalMs(m_scheduleType, m_interval);
    return m_timer.Start(Schedule::TimerDelayMs(NextChangeMs(), m_clock.NowMs(), period));
}

std::int64_t CSlideShow::NextChangeMs() const
{
    return Schedule::NextChangeMs(m_scheduleType, m_interval, m_scheduleFromMs);
}

std::int64_t CSlideShow::GetNextChangeTime() const
{
    return Schedule::MsToSeconds(NextChangeMs());
}

void CSlideShow::OnTimer()
{
    if (!IsTimedSchedule())
        return;
    // Compared in milliseconds: a tick a little early waits only for the rest, not a whole period.
    if (!m_paused && m_database && m_database->Count() != 0 && m_clock.NowMs() >= NextChangeMs())
        GoToSlideNext();
    if (m_timerRunning)
        m_timerRunning = ArmTimer();
}

void CSlideShow::GetSlideInfo(int index, QByteArray& sourcePath, QString& style) const
{
    sourcePath.clear();
    style.clear();
    if (!m_database)
        return;
    const CSqliteTable& table = m_database->Table();
    if (index < 0 || index > table.GetRowCount() - 1)
        return;
    const int folder = table.ColumnIndex("folderpath");
    const int name = table.ColumnIndex("filename");
    const int styleColumn = table.ColumnIndex("style");
    sourcePath = table.Value(index, folder) + '/' + table.Value(index, name);
    style = QString::fromUtf8(table.Value(index, styleColumn));
}

QString SlideTitleFromPath(const QByteArray& path)
{
    QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString CSlideShow::GetSlideTitle(int position) const
{
    QByteArray path;
    QString style;
    GetSlideInfo(position, path, style);
    return SlideTitleFromPath(path);
}

int CSlideShow::GetSlideCount() const
{
    return m_database ? m_database->Count() : 0;
}

SlideInfo CSlideShow::GetSlideInfoValue(int position)
{
    // In this order: the last change is read before the next change time is worked out from it.
    return {GetSlideTitle(position), position, GetSlideCount(), m_lastChange, GetNextChangeTime()};
}

void CSlideShow::CloseDatabase()
{
    if (m_database)
        m_database->Close();
}

int CSlideShow::InitActiveDesktop()
{
    return m_activeDesktop.InitActiveDesktop(m_ini);
}

void CSlideShow::ExitActiveDesktop()
{
    m_activeDesktop.ExitActiveDesktop();
}
