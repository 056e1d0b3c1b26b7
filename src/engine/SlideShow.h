#pragma once

#include "desktop/ActiveDesktop.h"
#include "desktop/MonitorWatcher.h"
#include "engine/BackgroundTask.h"
#include "engine/SkipRound.h"
#include "engine/SlideShowHost.h"
#include "engine/SlideSourceKey.h"
#include "picture/SlideComposer.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class CIniFile;
class CSlidesDB;

// The slide show's state and rules: which slide is current, whether the show is paused, which way
// it moves, when the wallpaper last changed and when it changes next. Every change of wallpaper
// goes through GoToSlide, which records the new state in the settings file so that the next start
// continues where this one stopped. The main window owns one and forwards its commands here.
//
// A change composes and sets the wallpaper on a worker thread, so the windows and the tray answer
// meanwhile. Commands are steps run in the order they arrive: a step that comes during a change
// runs after it (and after the steps before it). After each change the slide the next "next" will
// show is composed ahead in the background, at idle priority, into a file beside the clone; a
// change to it only publishes that file, as long as nothing it was made from has changed.
class CSlideShow
{
public:
    CSlideShow(ISlideShowHost& host, const CIniFile& ini, ISlideTimer& timer, const IClock& clock);
    ~CSlideShow();
    CSlideShow(const CSlideShow&) = delete;
    CSlideShow& operator=(const CSlideShow&) = delete;

    // (Re)builds the state from the settings file and the slide database; never changes the
    // wallpaper by itself. An empty slide list opens the wizard; a database that cannot be read
    // is reported through the host instead (and tried again at the next call). A step.
    void InitSlide();

    // Steps: each changes the slide, at once when no change runs, else after it.
    void GoToSlide(int position);
    void GoToSlideNext();
    void GoToSlidePrevious();
    void GoToSlideFirst();
    void GoToSlideLast();
    int GetSlideCurrent() const { return m_current; }

    // Runs `step` once no change runs and the steps that came before it have run: at once when
    // idle. Steps that a running step asks for run right after it, before later ones.
    void WhenIdle(std::function<void()> step);
    // A change runs on the worker.
    bool IsChanging() const { return m_changing; }
    // Steps wait for a change.
    bool HasWaitingSteps() const { return !m_steps.empty(); }
    // Waits for the change in progress and completes it now (recording it and telling the host),
    // before the host goes away; the steps behind it are dropped.
    void FinishChange();

    // Whether slides are composed ahead (not in a run that ends after its command line).
    void SetComposeAhead(bool enabled) { m_composeAheadEnabled = enabled; }
    // The position of the slide composed ahead and ready to publish; none while it is composed.
    std::optional<int> PreparedPosition() const;
    bool IsComposingAhead() const { return m_aheadTask.IsRunning(); }
    // Where the slide composed ahead is kept, for each monitor (0: the primary).
    static QString PreparedSlidePath(int monitor = 0);

    // The monitors changed: the current slide is composed again for them (a step; the schedule and
    // the record of the last change stay as they are).
    void OnMonitorsChanged();
    // At the start of the program: where the desktop no longer shows the current slide (a new X
    // session, whose root nothing keeps), shows it again, from the clone when that was made from it
    // for these screens, else composed anew. A step; no change is recorded.
    void RestoreWallpaper();

    // Stores the new pause state and swaps the tray icon; returns the previous state.
    bool SlidePause(bool paused);
    bool IsPaused() const { return m_paused; }
    void SetSlideDirection(const QString& direction);
    QString GetSlideDirection() const;

    bool IsTimedSchedule() const;
    void SlideTimerStart();
    void SlideTimerStop();
    // A tick of the change timer: changes the slide once its time has come, and arms the timer
    // for the next due time.
    void OnTimer();
    // In seconds; 0 for an untimed schedule.
    std::int64_t GetNextChangeTime() const;
    std::int64_t GetLastChangeTime() const { return m_lastChange; }
    QString GetScheduleType() const { return m_scheduleType; }
    int GetInterval() const { return m_interval; }

    // The picture and style of the slide at `index` of the in-memory slide list; both empty when
    // the index lies outside it.
    void GetSlideInfo(int index, QByteArray& sourcePath, QString& style) const;
    // The title of the slide at `position` (empty outside the list).
    QString GetSlideTitle(int position) const;
    // The panel's view of the slide at `position`, with this show's count and change times.
    SlideInfo GetSlideInfoValue(int position);
    int GetSlideCount() const;

    // A Wayland session that no route serves is reported through the host: callers need not look.
    DesktopRouteStatus InitActiveDesktop();
    void ExitActiveDesktop();

    // None while the slide database could not be read.
    CSlidesDB* SlidesDB() const { return m_database.get(); }
    // Closes the slide database's connection and ends composing ahead (before the user folder is
    // removed).
    void CloseDatabase();
    // Its "ImageLayout" cache is read and reset on this thread only; compositions on the workers get
    // the value in their request.
    CSlideComposer& Composer() { return m_composer; }

    // Idle time after a change before its memory is given back.
    static constexpr int IdleTrimDelayMs = 5000;

    // Tests fix the random draw.
    void SeedRandom(unsigned seed) { m_random.seed(seed); }

private:
    int drawRandomPosition(int count);
    void initSlide();
    void drain();
    // The change itself, from a step; `position` may lie outside the list (wraps to the other end).
    // A picture that cannot be shown is skipped in `direction`. `again`: the current slide composed
    // anew for changed monitors, not a change of slide.
    void startChange(int position, CSkipRound::Direction direction, bool again = false);
    void finishChange(int position, std::int64_t changeMs, const struct ApplySlideOutcome& outcome,
        const QString& clonePath, bool again);
    // The picture of the slide at `position` could not be shown: the change goes on to the next
    // slide of its round (true), or, with none left, says so and keeps what was shown (false).
    bool skipUnreadable(int position);
    // Writes the record of the slide shown back over a change that showed nothing.
    void restoreRecord();
    // The clone was made from the current slide (`input`) and may be shown again as it is.
    bool cloneShowsSlide(const struct ApplySlideInput& input) const;
    // The direction "next" goes in now.
    CSkipRound::Direction nextDirection() const;
    // The slide "next" would show now; for "random" the draw is made once and kept until a change.
    int nextPosition();
    void composeAhead();
    // What a change to `position` is made from, for every monitor the route shows (reads the
    // composer's "ImageLayout" cache and the live monitors).
    struct ApplySlideInput changeInput(int position);
    struct ApplySlideInput monitorInput(int position, const struct MonitorDesktop& monitor, const QString& clonePath);
    // The slides of the monitors after the primary in "each" mode (random ones drawn once and kept).
    std::vector<int> otherPositions(int position, int monitors);
    // How many monitors get a slide composed for them: those the route shows one by one.
    int composedMonitorCount(const struct LiveDesktop& live) const;
    // How many monitors show a slide of their own (1 unless "MonitorSlides" is "each").
    int eachMonitorCount(const struct LiveDesktop& live) const;
    // Opens and reads the slide database; a failure is reported to the host and leaves none.
    bool LoadDatabase();
    // After a load that found the list damaged (moved aside, salvaged): rebuilds it from the saved
    // folders when nothing was saved, and tells the person once.
    void RepairDamagedList();
    // The next change in milliseconds (0 for an untimed schedule).
    std::int64_t NextChangeMs() const;
    // Arms the timer for the next due time (at most one period ahead).
    bool ArmTimer();
    // `path` in the user folder could not be written (`problem`: why, where known): logged, and
    // said once to the user with what it means (`consequence`).
    void ReportUnwritableUserFolder(const QString& path, const QString& problem, const QString& consequence);
    struct RecordResult
    {
        bool saved = false;
        QString problem; // why not, asked at once on the writing thread
    };
    // Writes the record of a change ("LastSlide", "LastChange").
    RecordResult writeRecord(int position, std::int64_t changeMs) const;

    ISlideShowHost& m_host;
    const CIniFile& m_ini;
    ISlideTimer& m_timer;
    const IClock& m_clock;

    std::unique_ptr<CSlidesDB> m_database;
    QString m_databaseProblem; // why it could not be read, as said to the user
    CSlideComposer m_composer;
    CActiveDesktop m_activeDesktop;
    SlideShowPrefs m_prefs;
    QString m_horizontalAlign;
    QString m_verticalAlign;

    int m_current = 0;
    bool m_paused = false;
    std::int64_t m_lastChange = 0;     // seconds; 0 while unknown
    std::int64_t m_scheduleFromMs = 0; // the last change, or the start of the show while unknown
    QString m_scheduleType;
    int m_interval = 0;
    bool m_timerRunning = false;
    std::mt19937 m_random;
    QTimer m_trimTimer;

    std::deque<std::function<void()>> m_steps;
    std::vector<std::function<void()>>* m_stepRequests = nullptr; // asked for by the running step
    bool m_draining = false;
    bool m_changing = false;
    bool m_finishing = false; // the host goes away: no further change starts
    bool m_restoring = false; // the change being started shows the current slide again at start
    CSkipRound::Direction m_changeDirection = CSkipRound::Direction::Forward;
    std::optional<CSkipRound> m_skipRound; // while a change passes over unreadable pictures

    struct Prepared
    {
        int position;
        std::vector<SlideSourceKey> keys; // the primary's first, then the other monitors'
    };
    bool m_composeAheadEnabled = true;
    std::vector<int> m_drawnAhead; // the next random draw, one per monitor showing its own slide
    int m_monitorStep = 1;         // how far "next" moves: the monitors showing a slide of their own
    std::optional<Prepared> m_prepared;
    bool m_composeAheadAgain = false;

    std::unique_ptr<CMonitorWatcher> m_monitorWatcher;

    // Last: destroyed first, they wait for their threads, which use the members above.
    CBackgroundTask m_changeTask {QThread::InheritPriority};
    // Records the change in the settings file while the change runs (the write waits for the disk).
    CBackgroundTask m_recordTask {QThread::InheritPriority};
    std::shared_ptr<RecordResult> m_recordSaved;
    CBackgroundTask m_aheadTask {QThread::IdlePriority};
};
