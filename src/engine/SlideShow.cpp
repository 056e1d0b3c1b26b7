#include "engine/SlideShow.h"

#include "base/Log.h"
#include "core/Autostart.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "desktop/DesktopSource.h"
#include "desktop/SlideApplier.h"
#include "engine/Schedule.h"
#include "engine/SlideListRepair.h"
#include "store/SlidesDB.h"

namespace {

void logBanner(const char* text)
{
    constexpr const char* kBanner = "#############################################";
    LogMessage(LogLevel::Info, "%s", kBanner);
    LogMessage(LogLevel::Info, "%s", text);
    LogMessage(LogLevel::Info, "%s", kBanner);
}

} // namespace

CSlideShow::CSlideShow(ISlideShowHost& host, const CIniFile& ini, ISlideTimer& timer, const IClock& clock)
    : m_host(host)
    , m_ini(ini)
    , m_clock(clock)
    , m_failures(host)
    , m_inputs(ini, m_composer, m_activeDesktop)
    , m_schedule(timer, clock)
    , m_navigator(static_cast<unsigned>(clock.Now()))
    , m_steps([this] { composeAhead(); })
    , m_history(CSlideHistory::DefaultFilePath())
    , m_shownBefore(ini)
    , m_change(ini, m_composer, m_activeDesktop)
    , m_ahead(m_composer, ini, m_memory, [this] { composeAhead(); })
{
    // Once every part is there: its changes are steps of the show.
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
    m_ahead.Drop();
    m_shownBefore.Drop();
    m_navigator.Restart(static_cast<unsigned>(m_clock.Now()));
    if (!IsExistingFile(m_ini.GetFilePath())) {
        LogMessage(LogLevel::Warning, "CBackdriftDlg::InitSlide() - Warning: inifile not found: %s",
            qUtf8Printable(m_ini.GetFilePath()));
    }
    InitActiveDesktop();
    UpdateAutostartEntry(m_ini);
    m_schedule.SetSchedule(m_ini.Get(Settings::ScheduleType), m_ini.Get(Settings::Interval));

    // A list that cannot be read opens no wizard; the next initialisation (-reload) tries again.
    if (!m_database && !(m_database = LoadSlideList(m_ini, m_failures, m_host)))
        return;
    if (m_database->Count() == 0) {
        m_host.OnWizardLaunch(WizardPages::All);
        return;
    }

    m_inputs.ReadSettings();
    m_current = m_ini.Get(Settings::LastSlide);
    m_history.Start(CSlideHistory::ListOf(m_database.get()), m_current);
    m_navigator.SetMonitorStep(m_inputs.OwnSlideMonitors(m_inputs.ComposedMonitors(QueryDesktop())));
    m_lastChange = Schedule::MakeTime(m_ini.Get(Settings::LastChange));
    // Unknown: the schedule counts from the start of the show.
    m_schedule.CountFrom(m_lastChange != 0 ? m_lastChange * 1000 : m_clock.NowMs());
    m_host.UpdateSlideInfo(QString(), GetSlideInfoValue(m_current));

    if (IsTimedSchedule())
        SlideTimerStart();
    else
        SlideTimerStop();
}

void CSlideShow::FinishChange()
{
    m_steps.DropWaiting();
    m_ahead.SetEnabled(false);
    m_finishing = true;
    m_change.Finish();
}

void CSlideShow::GoToSlide(int position)
{
    WhenIdle([this, position] { startChange(position, CSkipRound::Direction::Forward); });
}

void CSlideShow::OnMonitorsChanged()
{
    WhenIdle([this] {
        if (m_current >= 0 && m_current < GetSlideCount())
            startChange(m_current, CSkipRound::Direction::Forward, true);
    });
}

void CSlideShow::RestoreWallpaper()
{
    WhenIdle([this] {
        if (m_current < 0 || m_current >= GetSlideCount() || m_activeDesktop.KeepsWallpaper())
            return;
        LogMessage(LogLevel::Info,
            "The desktop does not show the current slide (a new session): showing slide %d again", m_current);
        m_restoring = true;
        startChange(m_current, CSkipRound::Direction::Forward, true);
        m_restoring = false;
    });
}

void CSlideShow::startChange(int position, CSkipRound::Direction direction, bool again)
{
    LOG_TRACE();
    LogMessage(LogLevel::Info, "CBackdriftDlg::GoToSlide(%d)", position);
    // Composing the current slide again for new monitors is no change of slide: a pause allows it.
    if ((m_paused && !again) || m_finishing) {
        m_history.Aim(std::nullopt);
        return;
    }
    m_changeDirection = direction;
    logBanner("Begin slide change");

    if (!m_database) {
        m_failures.NoSlideList();
        return;
    }
    const SlideCount counted = m_database->CountSlides();
    const int count = counted.rows;
    if (count == 0 && counted.result.IsDamage()) {
        // Damaged while the program ran: read again at once (moved aside, salvaged, rebuilt), then
        // the change asked for.
        LogMessage(LogLevel::Error, "ERROR: the slide list is damaged: %s (%s)", qUtf8Printable(GetSlideDatabasePath()),
            counted.result.CodeName());
        m_database.reset();
        WhenIdle([this] { initSlide(); });
        WhenIdle([this, position, direction] { startChange(position, direction); });
        return;
    }
    if (count == 0) {
        LogMessage(LogLevel::Error, "ERROR: Empty slide database: %s", qUtf8Printable(GetSlideDatabasePath()));
        return;
    }
    const std::optional<int> present = m_skips.PassMissing(CSlideNavigator::Wrap(position, count), count, direction);
    if (!present) {
        m_skips.EndWithoutPicture(count);
        m_history.Aim(std::nullopt);
        return;
    }
    position = *present;

    // The schedule counts from when the change began, so that the time a change takes does not
    // push every later one back.
    const std::int64_t changeMs = m_clock.NowMs();
    ApplySlideInput input = m_ahead.Use(position, changeInput(position, count));
    if (m_restoring && CSlideChange::CloneShowsSlide(input, m_lastChange))
        input.preparedPath = input.clonePath;
    input = m_shownBefore.Keep(std::move(input));
    // Whatever the next slide is, it is drawn and composed again after this change.
    m_navigator.Changed();
    m_host.UpdateSlideInfo(QStringLiteral("LOADING"), GetSlideInfoValue(m_current));

    m_steps.BeginChange();
    const std::optional<ChangeRecord> record = again ? std::nullopt : std::optional(ChangeRecord {position, changeMs});
    m_change.Run(input, record,
        [this, position, changeMs, input, again](const ApplySlideOutcome& outcome, const RecordResult& recorded) {
            finishChange({position, changeMs}, outcome, recorded, input, again);
        });
}

void CSlideShow::finishChange(const ChangeRecord& change, const ApplySlideOutcome& outcome,
    const RecordResult& recorded, const ApplySlideInput& input, bool again)
{
    m_shownBefore.Changed(outcome);
    if (outcome.writeFailed) {
        m_failures.UserFolderUnwritable(input.clonePath, outcome.writeProblem,
            QStringLiteral("The slide cannot be made, so the wallpaper stays as it is."));
    }
    if (outcome.unreadable && !again) {
        m_steps.EndChange();
        if (skipUnreadable(change.position))
            return; // the next slide of the round is under way
        logBanner("End slide change");
        m_host.UpdateSlideInfo(QString(), GetSlideInfoValue(m_current));
        m_steps.Drain();
        return;
    }
    m_navigator.EndSkipRound();
    if (again) {
        LogMessage(LogLevel::Info, "Slide composed again: %d", change.position);
    } else {
        // The position and time advance even when the wallpaper could not be set, so that a broken
        // picture does not stall the show; when they cannot be saved, this run keeps them in memory.
        LogMessage(LogLevel::Info, "Save slide status");
        m_current = change.position;
        m_history.Shown(input.sourcePath, change.position);
        m_schedule.CountFrom(change.changeMs);
        m_lastChange = Schedule::MsToSeconds(change.changeMs);
        if (!recorded.saved)
            m_failures.ChangesNotSaved(m_ini.GetFilePath(), recorded.problem);
        else if (!outcome.writeFailed)
            m_failures.UserFolderWritten();
        if (outcome.set)
            m_failures.PictureShown();
    }
    // A change that found its picture unreadable made nothing to give back, and an idle program
    // wakes for nothing.
    if (!outcome.unreadable)
        m_memory.TrimWhenIdle();

    LogMessage(LogLevel::Info, "Update UI with slide status");
    m_host.UpdateSlideInfo(QString(), GetSlideInfoValue(m_current));
    logBanner("End slide change");

    m_steps.EndChange();
    m_steps.Drain();
}

bool CSlideShow::skipUnreadable(int position)
{
    const int count = GetSlideCount();
    if (const std::optional<int> next = m_skips.PassUnreadable(position, count, m_changeDirection)) {
        startChange(*next, m_changeDirection);
        if (IsChanging())
            return true;
    }
    m_history.Aim(std::nullopt);
    // What the change wrote while it ran names a slide that was never shown.
    const RecordResult record = m_change.Write({m_current, m_lastChange * 1000});
    if (!record.saved)
        m_failures.ChangesNotSaved(m_ini.GetFilePath(), record.problem);
    m_skips.EndWithoutPicture(count);
    return false;
}

ApplySlideInput CSlideShow::changeInput(int position, int count)
{
    const LiveDesktop live = QueryDesktop();
    const int monitors = m_inputs.ComposedMonitors(live);
    m_navigator.SetMonitorStep(m_inputs.OwnSlideMonitors(monitors));
    return m_inputs.Make(m_database.get(), m_navigator.MonitorPositions(position, monitors, count, way()), live);
}

void CSlideShow::composeAhead()
{
    if (!m_ahead.IsEnabled() || IsChanging())
        return;
    const int count = GetSlideCount();
    if (count == 0 || m_ini.Get(Settings::SimpleStyles) || m_ahead.DeferWhileComposing())
        return;
    const std::optional<CSlideHistory::Step> step = m_history.Forward(m_database.get());
    const int position = step ? step->position : m_navigator.ChooseNext(m_current, count, way());
    m_ahead.Compose(position, changeInput(position, count));
}

void CSlideShow::GoToSlideNext()
{
    WhenIdle([this] {
        LOG_TRACE();
        const int count = GetSlideCount();
        const std::optional<CSlideHistory::Step> step = m_history.Forward(m_database.get());
        m_history.Aim(step);
        startChange(step ? step->position : m_navigator.ChooseNext(m_current, count, way()),
            CSlideNavigator::NextDirection(way(), count));
    });
}

void CSlideShow::GoToSlidePrevious()
{
    WhenIdle([this] {
        LOG_TRACE();
        startChange(m_navigator.Previous(m_current), CSkipRound::Direction::Backward);
    });
}

void CSlideShow::GoToSlideShownBefore()
{
    WhenIdle([this] {
        LOG_TRACE();
        // Before the oldest slide shown: the one before it in the show's order, which goes first.
        const CSlideHistory::Step step
            = m_history.Back(m_database.get())
                  .value_or(CSlideHistory::Step {-1, m_navigator.ShownBefore(m_current, GetSlideCount(), way())});
        m_history.Aim(step);
        startChange(step.position, CSkipRound::Direction::Backward);
    });
}

void CSlideShow::GoToSlideFirst()
{
    WhenIdle([this] {
        LOG_TRACE();
        startChange(CSlideNavigator::First(), CSkipRound::Direction::Forward);
    });
}

void CSlideShow::GoToSlideLast()
{
    WhenIdle([this] {
        LOG_TRACE();
        startChange(CSlideNavigator::Last(GetSlideCount()), CSkipRound::Direction::Backward);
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
        m_failures.SettingsUnwritable(m_ini, QStringLiteral("The slide direction is not saved."));
    // The next slide may be another one now.
    composeAhead();
}

QString CSlideShow::GetSlideDirection() const
{
    return m_ini.Get(Settings::SlideDirection);
}

void CSlideShow::SlideTimerStart()
{
    LOG_TRACE();
    m_schedule.Start();
}

void CSlideShow::SlideTimerStop()
{
    LOG_TRACE();
    m_schedule.Stop();
}

void CSlideShow::OnTimer()
{
    if (!IsTimedSchedule())
        return;
    // A change in progress, or commands waiting for one: not this tick; the change resets the time.
    if (!IsChanging() && !HasWaitingSteps() && !m_paused && GetSlideCount() != 0 && m_schedule.IsDue())
        GoToSlideNext();
    m_schedule.Rearm();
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
    m_ahead.Stop();
    if (m_database)
        m_database->Close();
}

DesktopRouteStatus CSlideShow::InitActiveDesktop()
{
    const DesktopRouteStatus status = m_activeDesktop.InitActiveDesktop(m_ini);
    // A Wayland desktop that no route serves: the wallpaper cannot change at all, and the user is
    // told which routes exist rather than left with a line in the log.
    if (status == DesktopRouteStatus::Unserved)
        m_failures.NoWallpaperRoute(m_activeDesktop.RouteProblem());
    return status;
}
