#include "engine/SlideShow.h"

#include "base/Log.h"
#include "core/Autostart.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/WriteProblem.h"
#include "desktop/DesktopSource.h"
#include "desktop/SlideApplier.h"
#include "engine/MonitorSlides.h"
#include "engine/Schedule.h"
#include "store/SlidesDB.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <ctime>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kBanner = "#############################################";

// Failure keys: each is said once to the user.
const QString kUserFolderKey = QStringLiteral("userfolder");
const QString kSlideDatabaseKey = QStringLiteral("slidesdb");
const QString kPicturesKey = QStringLiteral("pictures");
const QString kChangesNotSaved = QStringLiteral("Slide changes are not saved.");

// Why the picture at `path` cannot be shown, for the log.
const char* unreadableReason(const QByteArray& path)
{
    struct stat st = {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return "the file is missing";
    if (!S_ISREG(st.st_mode))
        return "not a file";
    if (::access(path.constData(), R_OK) != 0)
        return "the file cannot be read";
    return "not a picture that can be decoded (damaged, cut short or of an unknown format)";
}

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
        LogMessage(LogLevel::Warning, "CBackdriftDlg::InitSlide() - Warning: inifile not found: %s",
            qUtf8Printable(m_ini.GetFilePath()));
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
    if (const SqlResult loaded = database->Load(path); !loaded) {
        // A database that cannot be opened or read now (I/O error, permissions, full disk, a lock)
        // is not an empty slide list: no wizard, and the file stays as it is. The next
        // initialisation (-reload) tries again.
        const char* code = loaded.CodeName();
        LogMessage(LogLevel::Error, "ERROR: the slide database cannot be read: %s (%s)", qUtf8Printable(path), code);
        // A list that cannot be opened because its folder cannot be written (SQLite keeps its
        // journal beside it) is no list that cannot be read: say what is wrong.
        const QString folder = GetUserFolder(false);
        const QString problem = FolderWriteProblem(folder);
        m_databaseProblem = problem.isEmpty()
            ? QStringLiteral("The slide list cannot be read: %1 (%2).").arg(path, QString::fromLatin1(code))
            : QStringLiteral(
                "The user folder cannot be written: %1 (%2). The slide list cannot be opened until it can be.")
                  .arg(folder, problem);
        m_host.ReportFailure(kSlideDatabaseKey, m_databaseProblem);
        return false;
    }
    m_database = std::move(database);
    m_host.ClearFailure(kSlideDatabaseKey);
    RepairDamagedList();
    return true;
}

void CSlideShow::ReportUnwritableUserFolder(const QString& path, const QString& problem, const QString& consequence)
{
    LogMessage(LogLevel::Error, "ERROR: cannot write %s", qUtf8Printable(path));
    const QString folder = GetUserFolder(false);
    m_host.ReportFailure(kUserFolderKey,
        QStringLiteral("The user folder cannot be written: %1%2. %3")
            .arg(folder, problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problem), consequence));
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
    m_finishing = true;
    m_changeTask.Finish();
}

void CSlideShow::GoToSlide(int position)
{
    WhenIdle([this, position] { startChange(position, CSkipRound::Direction::Forward); });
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
            startChange(m_current, CSkipRound::Direction::Forward, true);
    });
}

void CSlideShow::RestoreWallpaper()
{
    WhenIdle([this] {
        if (!m_database || m_current < 0 || m_current >= m_database->Count() || m_activeDesktop.KeepsWallpaper())
            return;
        LogMessage(LogLevel::Info,
            "The desktop does not show the current slide (a new session): showing slide %d again", m_current);
        m_restoring = true;
        startChange(m_current, CSkipRound::Direction::Forward, true);
        m_restoring = false;
    });
}

bool CSlideShow::cloneShowsSlide(const ApplySlideInput& input) const
{
    struct stat clone = {};
    struct stat picture = {};
    if (!input.others.empty() || m_lastChange == 0 || ::stat(QFile::encodeName(input.clonePath), &clone) != 0
        || ::stat(input.sourcePath.constData(), &picture) != 0)
        return false;
    // Written by the last change (which began at m_lastChange) from the picture as it is now.
    return clone.st_mtim.tv_sec >= m_lastChange && picture.st_mtim.tv_sec <= clone.st_mtim.tv_sec;
}

void CSlideShow::startChange(int position, CSkipRound::Direction direction, bool again)
{
    LOG_TRACE();
    LogMessage(LogLevel::Info, "CBackdriftDlg::GoToSlide(%d)", position);
    // Composing the current slide again for new monitors is no change of slide: a pause allows it.
    if ((m_paused && !again) || m_finishing)
        return;
    m_changeDirection = direction;
    LogMessage(LogLevel::Info, "%s", kBanner);
    LogMessage(LogLevel::Info, "Begin slide change");
    LogMessage(LogLevel::Info, "%s", kBanner);

    if (!m_database) {
        LogMessage(LogLevel::Error, "ERROR: no slide list: the slide database could not be read: %s",
            qUtf8Printable(GetSlideDatabasePath()));
        // The change asked for fails as the start did (its box is open already, or was).
        m_host.ReportFailure(kSlideDatabaseKey, m_databaseProblem);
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
    if (m_restoring && cloneShowsSlide(input))
        input.preparedPath = input.clonePath;
    // Used now or never: whatever the next slide is, it is composed again after this change.
    m_prepared.reset();
    m_drawnAhead.clear();
    m_host.UpdateSlideInfo(QStringLiteral("LOADING"), GetSlideInfoValue(m_current));

    m_changing = true;
    if (!again) {
        // The record does not depend on how the change ends (a broken picture must not stall the
        // show), so it is written meanwhile: its wait for the disk overlaps the composition.
        m_recordSaved = std::make_shared<RecordResult>();
        m_recordTask.Run(
            [this, result = m_recordSaved, position, changeMs] { *result = writeRecord(position, changeMs); }, nullptr);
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
    if (outcome.writeFailed) {
        ReportUnwritableUserFolder(clonePath, outcome.writeProblem,
            QStringLiteral("The slide cannot be made, so the wallpaper stays as it is."));
    }
    if (outcome.unreadable && !again) {
        m_recordTask.Finish();
        m_changing = false;
        if (skipUnreadable(position))
            return; // the next slide of the round is under way
        LogMessage(LogLevel::Info, "%s", kBanner);
        LogMessage(LogLevel::Info, "End slide change");
        LogMessage(LogLevel::Info, "%s", kBanner);
        m_host.UpdateSlideInfo(QString(), GetSlideInfoValue(m_current));
        drain();
        return;
    }
    m_skipRound.reset();
    if (again) {
        LogMessage(LogLevel::Info, "Slide composed again: %d", position);
    } else {
        // The position and time advance even when the wallpaper could not be set, so that a broken
        // picture does not stall the show; when they cannot be saved, this run keeps them in memory.
        LogMessage(LogLevel::Info, "Save slide status");
        m_current = position;
        m_scheduleFromMs = changeMs;
        m_lastChange = Schedule::MsToSeconds(changeMs);
        m_recordTask.Finish();
        const bool saved = m_recordSaved && m_recordSaved->saved;
        if (!saved)
            ReportUnwritableUserFolder(
                m_ini.GetFilePath(), m_recordSaved ? m_recordSaved->problem : QString(), kChangesNotSaved);
        else if (!outcome.writeFailed)
            m_host.ClearFailure(kUserFolderKey);
        if (outcome.set)
            m_host.ClearFailure(kPicturesKey);
    }

    // The resident program sits idle between changes, so the change's memory goes back to the
    // system, but only after a few idle seconds: changes in quick succession (a user stepping
    // through the slides) reuse it, as faulting tens of megabytes in again costs more than the
    // decode itself on some machines. A change that found its picture unreadable made nothing to
    // give back, and an idle program wakes for nothing.
    if (!outcome.unreadable)
        m_trimTimer.start();

    LogMessage(LogLevel::Info, "Update UI with slide status");
    m_host.UpdateSlideInfo(QString(), GetSlideInfoValue(m_current));
    LogMessage(LogLevel::Info, "%s", kBanner);
    LogMessage(LogLevel::Info, "End slide change");
    LogMessage(LogLevel::Info, "%s", kBanner);

    m_changing = false;
    drain();
}

bool CSlideShow::skipUnreadable(int position)
{
    QByteArray path;
    QString style;
    GetSlideInfo(position, path, style);
    LogMessage(LogLevel::Warning, "WARN: slide %d skipped: %s: %s", position, path.constData(), unreadableReason(path));
    m_host.Notify(kPicturesKey,
        QStringLiteral("Some pictures of the slide list could not be shown and were skipped "
                       "(missing, unreadable or damaged files); the log names them."));
    const int count = m_database ? m_database->Count() : 0;
    if (!m_skipRound)
        m_skipRound.emplace(m_changeDirection, count);
    if (const std::optional<int> next = m_skipRound->Next(position, m_random)) {
        startChange(*next, m_changeDirection);
        if (m_changing)
            return true;
    }
    const int skipped = m_skipRound->Skipped();
    m_skipRound.reset();
    // What the change wrote while it ran names a slide that was never shown.
    restoreRecord();
    if (skipped >= count && count > 0) {
        m_host.ReportFailure(kPicturesKey,
            QStringLiteral("None of the %1 pictures of the slide list can be shown (missing, unreadable or damaged "
                           "files); the wallpaper stays as it is. The log names each one.")
                .arg(count));
    }
    return false;
}

CSlideShow::RecordResult CSlideShow::writeRecord(int position, std::int64_t changeMs) const
{
    const QString lastChange = changeMs != 0 ? Schedule::FormatChangeTime(Schedule::MsToSeconds(changeMs)) : QString();
    if (m_ini.SetStrings({{QString::fromLatin1(Settings::LastSlide.name), QString::number(position)},
            {QString::fromLatin1(Settings::LastChange.name), lastChange}}))
        return {true, {}};
    const QFileInfo settings(m_ini.GetFilePath());
    return {false, FolderWriteProblem(settings.path(), settings.size() + 4096)};
}

void CSlideShow::restoreRecord()
{
    const RecordResult record = writeRecord(m_current, m_lastChange * 1000);
    if (!record.saved)
        ReportUnwritableUserFolder(m_ini.GetFilePath(), record.problem, kChangesNotSaved);
}

CSkipRound::Direction CSlideShow::nextDirection() const
{
    const QString direction = GetSlideDirection();
    if (direction == QLatin1String("random") && GetSlideCount() > 1)
        return CSkipRound::Direction::Random;
    return direction == QLatin1String("reverse") ? CSkipRound::Direction::Backward : CSkipRound::Direction::Forward;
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
                LogMessage(LogLevel::Info, "Next slide ready: %d", position);
                m_trimTimer.start();
            }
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
        startChange(nextPosition(), nextDirection());
    });
}

void CSlideShow::GoToSlidePrevious()
{
    WhenIdle([this] {
        LOG_TRACE();
        startChange(m_current - m_monitorStep, CSkipRound::Direction::Backward);
    });
}

void CSlideShow::GoToSlideFirst()
{
    WhenIdle([this] {
        LOG_TRACE();
        startChange(0, CSkipRound::Direction::Forward);
    });
}

void CSlideShow::GoToSlideLast()
{
    WhenIdle([this] {
        LOG_TRACE();
        startChange((m_database ? m_database->Count() : 0) - 1, CSkipRound::Direction::Backward);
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
    if (!m_ini.SetString(QString::fromLatin1(Settings::SlideDirection.name), direction)) {
        const QFileInfo settings(m_ini.GetFilePath());
        ReportUnwritableUserFolder(m_ini.GetFilePath(), FolderWriteProblem(settings.path(), settings.size() + 4096),
            QStringLiteral("The slide direction is not saved."));
    }
    // The next slide may be another one now.
    composeAhead();
}

QString CSlideShow::GetSlideDirection() const
{
    return m_ini.Get(Settings::SlideDirection);
}

void CSlideShow::CloseDatabase()
{
    // Nothing may write into the user folder any more.
    m_composeAheadEnabled = false;
    m_aheadTask.Finish();
    if (m_database)
        m_database->Close();
}

DesktopRouteStatus CSlideShow::InitActiveDesktop()
{
    const DesktopRouteStatus status = m_activeDesktop.InitActiveDesktop(m_ini);
    // A Wayland desktop that no route serves: the wallpaper cannot change at all, and the user is
    // told which routes exist rather than left with a line in the log.
    if (status == DesktopRouteStatus::Unserved)
        m_host.ReportFailure(QStringLiteral("wallpaper-route"), m_activeDesktop.RouteProblem());
    return status;
}

void CSlideShow::ExitActiveDesktop()
{
    m_activeDesktop.ExitActiveDesktop();
}
