#pragma once

#include "desktop/ActiveDesktop.h"
#include "desktop/MonitorWatcher.h"
#include "engine/ComposedAhead.h"
#include "engine/FailureReport.h"
#include "engine/MemoryPolicy.h"
#include "engine/PictureSkips.h"
#include "engine/ScheduleTimer.h"
#include "engine/ShownBefore.h"
#include "engine/SkipRound.h"
#include "engine/SlideChange.h"
#include "engine/SlideHistory.h"
#include "engine/SlideInputs.h"
#include "engine/SlideNavigator.h"
#include "engine/SlideShowHost.h"
#include "engine/StepRunner.h"
#include "picture/SlideComposer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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
//
// The show's jobs have parts of their own: the order of the steps (CStepRunner), where a move goes
// (CSlideNavigator), what a change is made from (CSlideInputs), the change on the workers
// (CSlideChange), the slide composed ahead (CComposedAhead), when the show changes by itself
// (CScheduleTimer), when memory goes back (CMemoryPolicy), what the user is told (CFailureReport),
// the slides shown (CSlideHistory) and the canvas shown before the current one (CShownBefore). The show itself ties
// them together: it reads the slide list, decides what each change does and when a failure is said.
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

    // Steps: each changes the slide, at once when no change runs, else after it. "Next" after going
    // back through the history goes forward through it before it draws a new slide.
    void GoToSlide(int position);
    void GoToSlideNext();
    // The slide before in the list (in reverse, the one after): the "Back" button's step.
    void GoToSlidePrevious();
    // "Previous": back through the slides shown, in every direction; before the oldest one shown,
    // the slide before it as GoToSlidePrevious finds it.
    void GoToSlideShownBefore();
    void GoToSlideFirst();
    void GoToSlideLast();
    int GetSlideCurrent() const { return m_current; }

    // Runs `step` once no change runs and the steps that came before it have run: at once when
    // idle. Steps that a running step asks for run right after it, before later ones.
    void WhenIdle(std::function<void()> step) { m_steps.WhenIdle(std::move(step)); }
    // A change runs on the worker.
    bool IsChanging() const { return m_steps.IsChanging(); }
    // Steps wait for a change.
    bool HasWaitingSteps() const { return m_steps.HasWaitingSteps(); }
    // Waits for the change in progress and completes it now (recording it and telling the host),
    // before the host goes away; the steps behind it are dropped.
    void FinishChange();

    // Whether slides are composed ahead (not in a run that ends after its command line).
    void SetComposeAhead(bool enabled) { m_ahead.SetEnabled(enabled); }
    // The position of the slide composed ahead and ready to publish; none while it is composed.
    std::optional<int> PreparedPosition() const { return m_ahead.PreparedPosition(); }
    bool IsComposingAhead() const { return m_ahead.IsComposing(); }
    // Where the slide composed ahead is kept, for each monitor (0: the primary).
    static QString PreparedSlidePath(int monitor = 0) { return CComposedAhead::PreparedSlidePath(monitor); }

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

    bool IsTimedSchedule() const { return m_schedule.IsTimed(); }
    void SlideTimerStart();
    void SlideTimerStop();
    // A tick of the change timer: changes the slide once its time has come, and arms the timer
    // for the next due time.
    void OnTimer();
    // In seconds; 0 for an untimed schedule.
    std::int64_t GetNextChangeTime() const { return m_schedule.NextChangeTime(); }
    std::int64_t GetLastChangeTime() const { return m_lastChange; }
    QString GetScheduleType() const { return m_schedule.Type(); }
    int GetInterval() const { return m_schedule.Interval(); }

    // The picture and style of the slide at `index` of the in-memory slide list; both empty when
    // the index lies outside it.
    void GetSlideInfo(int index, QByteArray& sourcePath, QString& style) const
    {
        CSlideInputs::SlideAt(m_database.get(), index, sourcePath, style);
    }
    // The title of the slide at `position` (empty outside the list).
    QString GetSlideTitle(int position) const;
    // The panel's view of the slide at `position`, with this show's count and change times.
    SlideInfo GetSlideInfoValue(int position);
    int GetSlideCount() const;

    // A Wayland session that no route serves is reported through the host: callers need not look.
    DesktopRouteStatus InitActiveDesktop();
    void ExitActiveDesktop() { m_activeDesktop.ExitActiveDesktop(); }
    // The desktop the show sets the wallpaper of (its route, its lock screen).
    const CActiveDesktop& ActiveDesktop() const { return m_activeDesktop; }

    // The list was edited: the history drops the slides that left it.
    void OnSlideListChanged()
    {
        if (m_database)
            m_history.Prune(m_database.get());
    }
    const CSlideHistory& History() const { return m_history; }

    // None while the slide database could not be read.
    CSlidesDB* SlidesDB() const { return m_database.get(); }
    // Closes the slide database's connection and ends composing ahead (before the user folder is
    // removed).
    void CloseDatabase();
    // Its "ImageLayout" cache is read and reset on this thread only; compositions on the workers get
    // the value in their request.
    CSlideComposer& Composer() { return m_composer; }

    // Idle time after a change before its memory is given back.
    static constexpr int IdleTrimDelayMs = CMemoryPolicy::IdleTrimDelayMs;

    // Tests fix the random draw.
    void SeedRandom(unsigned seed) { m_navigator.Seed(seed); }

private:
    void initSlide();
    // The change itself, from a step; `position` may lie outside the list (wraps to the other end).
    // A picture that cannot be shown is skipped in `direction`. `again`: the current slide composed
    // anew for changed monitors, not a change of slide.
    void startChange(int position, CSkipRound::Direction direction, bool again = false);
    void finishChange(const ChangeRecord& change, const struct ApplySlideOutcome& outcome, const RecordResult& recorded,
        const ApplySlideInput& input, bool again);
    // The picture of the slide at `position` could not be shown: the change goes on to the next
    // slide of its round (true), or, with none left, says so and keeps what was shown (false).
    bool skipUnreadable(int position);

    CSlideNavigator::Way way() const { return CSlideNavigator::WayFromText(GetSlideDirection()); }
    // What a change to `position` of the `count` slides is made from, for every monitor the route
    // shows (reads the composer's "ImageLayout" cache and the live monitors).
    struct ApplySlideInput changeInput(int position, int count);
    // Once idle with nothing left to do: the slide "next" would show is composed ahead.
    void composeAhead();

    ISlideShowHost& m_host;
    const CIniFile& m_ini;
    const IClock& m_clock;

    std::unique_ptr<CSlidesDB> m_database;
    CFailureReport m_failures;
    CSlideComposer m_composer;
    CActiveDesktop m_activeDesktop;
    CSlideInputs m_inputs;

    int m_current = 0;
    bool m_paused = false;
    std::int64_t m_lastChange = 0; // seconds; 0 while unknown
    CMemoryPolicy m_memory;
    CScheduleTimer m_schedule;
    CSlideNavigator m_navigator;
    CPictureSkips m_skips {m_navigator, m_failures, [this](int position) {
                               QByteArray path;
                               QString style;
                               GetSlideInfo(position, path, style);
                               return path;
                           }};
    CStepRunner m_steps;
    CSlideHistory m_history;
    CShownBefore m_shownBefore;

    bool m_finishing = false; // the host goes away: no further change starts
    bool m_restoring = false; // the change being started shows the current slide again at start
    CSkipRound::Direction m_changeDirection = CSkipRound::Direction::Forward;

    std::unique_ptr<CMonitorWatcher> m_monitorWatcher;

    // Last: destroyed first, they wait for their threads, which use the members above.
    CSlideChange m_change;
    CComposedAhead m_ahead;
};
