#include "SlideShow.h"

#include "Autostart.h"
#include "DesktopSource.h"
#include "IniFile.h"
#include "Log.h"
#include "MonitorSlides.h"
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
    m_monitorWatcher = std::make_unique<CMonitorWatcher>([this] { OnMonitorsChanged(); });
}

CSlideShow::~CSlideShow() = default;

void CSlideShow::InitSlide()
{
    WhenIdle([this] { initSlide(); });
}

void CSlideShow::initSlide()
{
    LOG_TRACE();
    m_drawnAhead.clear();
    m_prepared.reset();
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
    m_monitorStep = eachMonitorCount(QueryDesktop());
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

void CSlideShow::WhenIdle(std::function<void()> step)
{
    if (m_stepRequests) {
        m_stepRequests->push_back(std::move(step));
        return;
    }
    m_steps.push_back(std::move(step));
    drain();
}

void CSlideShow::drain()
{
    if (m_draining)
        return;
    m_draining = true;
    while (!m_changing && !m_steps.empty()) {
        std::function<void()> step = std::move(m_steps.front());
        m_steps.pop_front();
        std::vector<std::function<void()>> requests;
        m_stepRequests = &requests;
        step();
        m_stepRequests = nullptr;
        m_steps.insert(
            m_steps.begin(), std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
    }
    m_draining = false;
    // Idle again, with nothing left to do: the time to get the next slide ready.
    if (!m_changing && m_steps.empty())
        composeAhead();
}

void CSlideShow::FinishChange()
{
    m_steps.clear();
    m_composeAheadEnabled = false;
    m_changeTask.Finish();
}

void CSlideShow::GoToSlide(int position)
{
    WhenIdle([this, position] { startChange(position); });
}

int CSlideShow::composedMonitorCount(const LiveDesktop& live) const
{
    switch (m_activeDesktop.Monitors()) {
    case IWallpaperRoute::MonitorPictures::Each:
        return int(live.monitors.size());
    case IWallpaperRoute::MonitorPictures::Spanned:
        return MonitorSlides::EachMonitor(m_ini) ? int(live.monitors.size()) : 1;
    default:
        return 1;
    }
}

int CSlideShow::eachMonitorCount(const LiveDesktop& live) const
{
    const int monitors = composedMonitorCount(live);
    return monitors > 1 && MonitorSlides::EachMonitor(m_ini) ? monitors : 1;
}

ApplySlideInput CSlideShow::monitorInput(int position, const MonitorDesktop& monitor, const QString& clonePath)
{
    ApplySlideInput input;
    GetSlideInfo(position, input.sourcePath, input.storedStyle);
    input.clonePath = clonePath;
    input.horizontalAlign = m_horizontalAlign;
    input.verticalAlign = m_verticalAlign;
    input.desktop = monitor.rects;
    input.inRoot = monitor.inRoot;
    input.prefs = m_prefs;
    input.defaultStyle = m_composer.DefaultStyle(m_ini);
    return input;
}

std::vector<int> CSlideShow::otherPositions(int position, int monitors)
{
    const int count = m_database ? m_database->Count() : 0;
    const QString direction = GetSlideDirection();
    if (direction != QLatin1String("random") || count <= 1)
        return MonitorSlides::FollowingPositions(position, monitors, count, direction == QLatin1String("reverse"));
    // Drawn once: the change shows what was composed ahead.
    if (m_drawnAhead.size() == size_t(monitors) && m_drawnAhead.front() == position)
        return std::vector<int>(m_drawnAhead.begin() + 1, m_drawnAhead.end());
    std::vector<int> drawn = MonitorSlides::DrawPositions(m_random, count, monitors - 1, {position});
    m_drawnAhead.assign(1, position);
    m_drawnAhead.insert(m_drawnAhead.end(), drawn.begin(), drawn.end());
    return drawn;
}

ApplySlideInput CSlideShow::changeInput(int position)
{
    const LiveDesktop live = QueryDesktop();
    const int monitors = composedMonitorCount(live);
    m_monitorStep = eachMonitorCount(live);
    std::vector<int> positions(size_t(monitors), position);
    if (m_monitorStep > 1) {
        const std::vector<int> others = otherPositions(position, monitors);
        std::copy(others.begin(), others.end(), positions.begin() + 1);
    }
    ApplySlideInput input = monitorInput(position, live.monitors.front(), GetSlideClonePath());
    for (int i = 1; i < monitors; ++i)
        input.others.push_back(
            monitorInput(positions[size_t(i)], live.monitors[size_t(i)], GetMonitorSlideClonePath(i)));
    return input;
}

namespace {

std::vector<SlideSourceKey> sourceKeys(const ApplySlideInput& input, const QString& settingsPath)
{
    std::vector<SlideSourceKey> keys {MakeSlideSourceKey(input, settingsPath)};
    for (const ApplySlideInput& other : input.others)
        keys.push_back(MakeSlideSourceKey(other, settingsPath));
    return keys;
}

} // namespace

void CSlideShow::OnMonitorsChanged()
{
    WhenIdle([this] {
        if (m_database && m_current >= 0 && m_current < m_database->Count())
            startChange(m_current, true);
    });
}

void CSlideShow::startChange(int position, bool again)
{
    LOG_TRACE();
    LogMessage("CBackdriftDlg::GoToSlide(%d)", position);
    // Composing the current slide again for new monitors is no change of slide: a pause allows it.
    if (m_paused && !again)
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
    ApplySlideInput input = changeInput(position);
    if (m_prepared && m_prepared->position == position && !m_aheadTask.IsRunning()
        && m_prepared->keys == sourceKeys(input, m_ini.GetFilePath())) {
        input.preparedPath = PreparedSlidePath(0);
        for (size_t i = 0; i < input.others.size(); ++i) {
            if (!input.SameSlide(input.others[i]))
                input.others[i].preparedPath = PreparedSlidePath(int(i) + 1);
        }
    }
    // Used now or never: whatever the next slide is, it is composed again after this change.
    m_prepared.reset();
    m_drawnAhead.clear();
    m_host.UpdateSlideInfo(QStringLiteral("LOADING"), GetSlideInfoValue(m_current));

    m_changing = true;
    if (!again) {
        // The record does not depend on how the change ends (a broken picture must not stall the
        // show), so it is written meanwhile: its wait for the disk overlaps the composition.
        m_recordSaved = std::make_shared<bool>(false);
        m_recordTask.Run(
            [this, saved = m_recordSaved, position, changeMs] {
                *saved = m_ini.SetStrings({{QString::fromLatin1(Settings::LastSlide.name), QString::number(position)},
                    {QString::fromLatin1(Settings::LastChange.name),
                        Schedule::FormatChangeTime(Schedule::MsToSeconds(changeMs))}});
            },
            nullptr);
    }
    auto outcome = std::make_shared<ApplySlideOutcome>();
    m_changeTask.Run([this, input, outcome] { *outcome = ApplySlide(m_ini, m_composer, m_activeDesktop, input); },
        [this, position, changeMs, outcome, clonePath = input.clonePath, again] {
            finishChange(position, changeMs, *outcome, clonePath, again);
        });
}

void CSlideShow::finishChange(
    int position, std::int64_t changeMs, const ApplySlideOutcome& outcome, const QString& clonePath, bool again)
{
    if (outcome.writeFailed)
        ReportUnwritableUserFolder(clonePath);
    if (again) {
        LogMessage("Slide composed again for the monitors: %d", position);
    } else {
        // The position and time advance even when the wallpaper could not be set, so that a broken
        // picture does not stall the show; when they cannot be saved, this run keeps them in memory.
        LogMessage("Save slide status");
        m_current = position;
        m_scheduleFromMs = changeMs;
        m_lastChange = Schedule::MsToSeconds(changeMs);
        m_recordTask.Finish();
        const bool saved = m_recordSaved && *m_recordSaved;
        if (!saved)
            ReportUnwritableUserFolder(m_ini.GetFilePath());
    }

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

    m_changing = false;
    drain();
}

QString CSlideShow::PreparedSlidePath(int monitor)
{
    if (monitor <= 0)
        return GetUserFolder(true) + QStringLiteral("/slide-next.bmp");
    return GetUserFolder(true) + QStringLiteral("/slide-next-%1.bmp").arg(monitor + 1);
}

std::optional<int> CSlideShow::PreparedPosition() const
{
    return m_prepared ? std::optional<int>(m_prepared->position) : std::nullopt;
}

int CSlideShow::nextPosition()
{
    const int count = m_database ? m_database->Count() : 0;
    const QString direction = GetSlideDirection();
    // With a slide on each monitor, "next" moves past all of them.
    int position = m_current + m_monitorStep;
    if (direction == QLatin1String("random") && count > 1) {
        if (m_drawnAhead.empty())
            m_drawnAhead.assign(1, drawRandomPosition(count));
        position = m_drawnAhead.front();
    } else if (direction == QLatin1String("reverse")) {
        position = m_current - m_monitorStep;
    }
    if (position > count - 1)
        return 0;
    return position < 0 ? count - 1 : position;
}

void CSlideShow::composeAhead()
{
    if (!m_composeAheadEnabled || m_changing || !m_database || m_database->Count() == 0
        || m_ini.Get(Settings::SimpleStyles))
        return;
    if (m_aheadTask.IsRunning()) {
        // One at a time: the next slide is worked out again once this one is done.
        m_composeAheadAgain = true;
        return;
    }
    const int position = nextPosition();
    const ApplySlideInput input = changeInput(position);
    std::vector<SlideSourceKey> keys = sourceKeys(input, m_ini.GetFilePath());
    if (m_prepared && m_prepared->position == position && m_prepared->keys == keys)
        return;
    m_prepared.reset();

    auto written = std::make_shared<bool>(false);
    m_aheadTask.Run(
        [this, input, written] {
            const auto compose = [this](const ApplySlideInput& monitor, const QString& path) {
                return m_composer.CloneWallpaper(CloneRequestFor(monitor, path), m_ini, monitor.desktop, monitor.prefs)
                           .cloneFile
                    == CSlideComposer::CloneFile::Written;
            };
            bool all = compose(input, PreparedSlidePath(0));
            for (size_t i = 0; all && i < input.others.size(); ++i) {
                if (!input.SameSlide(input.others[i]))
                    all = compose(input.others[i], PreparedSlidePath(int(i) + 1));
            }
            *written = all;
        },
        [this, position, keys = std::move(keys), written]() mutable {
            if (*written) {
                m_prepared = Prepared {position, std::move(keys)};
                LogMessage("Next slide ready: %d", position);
            }
            m_trimTimer.start();
            if (std::exchange(m_composeAheadAgain, false))
                composeAhead();
        });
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
    WhenIdle([this] {
        LOG_TRACE();
        startChange(nextPosition());
    });
}

void CSlideShow::GoToSlidePrevious()
{
    WhenIdle([this] {
        LOG_TRACE();
        startChange(m_current - m_monitorStep);
    });
}

void CSlideShow::GoToSlideFirst()
{
    WhenIdle([this] {
        LOG_TRACE();
        startChange(0);
    });
}

void CSlideShow::GoToSlideLast()
{
    WhenIdle([this] {
        LOG_TRACE();
        startChange((m_database ? m_database->Count() : 0) - 1);
    });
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
    // The next slide may be another one now.
    composeAhead();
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
    // A change in progress, or commands waiting for one: not this tick; the change resets the time.
    const bool busy = m_changing || !m_steps.empty();
    // Compared in milliseconds: a tick a little early waits only for the rest, not a whole period.
    if (!busy && !m_paused && m_database && m_database->Count() != 0 && m_clock.NowMs() >= NextChangeMs())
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
    // Nothing may write into the user folder any more.
    m_composeAheadEnabled = false;
    m_aheadTask.Finish();
    if (m_database)
        m_database->Close();
}

int CSlideShow::InitActiveDesktop()
{
    const int status = m_activeDesktop.InitActiveDesktop(m_ini);
    // A Wayland desktop that no route serves: the wallpaper cannot change at all, and the user is
    // told which routes exist rather than left with a line in the log.
    if (status == 3)
        m_host.ReportFailure(QStringLiteral("wallpaper-route"), m_activeDesktop.RouteProblem());
    return status;
}

void CSlideShow::ExitActiveDesktop()
{
    m_activeDesktop.ExitActiveDesktop();
}
