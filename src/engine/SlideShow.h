#pragma once

#include "ActiveDesktop.h"
#include "SlideComposer.h"
#include "SlideShowHost.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <random>

class CIniFile;
class CSlidesDB;

// The slide show's state and rules: which slide is current, whether the show is paused, which way
// it moves, when the wallpaper last changed and when it changes next. Every change of wallpaper
// goes through GoToSlide, which records the new state in the settings file so that the next start
// continues where this one stopped. The main window owns one and forwards its commands here.
class CSlideShow
{
public:
    CSlideShow(ISlideShowHost& host, const CIniFile& ini, ISlideTimer& timer, const IClock& clock);
    ~CSlideShow();
    CSlideShow(const CSlideShow&) = delete;
    CSlideShow& operator=(const CSlideShow&) = delete;

    // (Re)builds the state from the settings file and the slide database; never changes the
    // wallpaper by itself. An empty slide list opens the wizard; a database that cannot be read
    // is reported through the host instead (and tried again at the next call).
    void InitSlide();

    void GoToSlide(int position);
    void GoToSlideNext();
    void GoToSlidePrevious();
    void GoToSlideFirst();
    void GoToSlideLast();
    int GetSlideCurrent() const { return m_current; }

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

    int InitActiveDesktop();
    void ExitActiveDesktop();

    // None while the slide database could not be read.
    CSlidesDB* SlidesDB() const { return m_database.get(); }
    // Closes the slide database's connection (before its folder is removed).
    void CloseDatabase();
    CSlideComposer& Composer() { return m_composer; }

    // Idle time after a change before its memory is given back.
    static constexpr int IdleTrimDelayMs = 5000;

    // Tests fix the random draw.
    void SeedRandom(unsigned seed) { m_random.seed(seed); }

private:
    int drawRandomPosition(int count);
    // Opens and reads the slide database; a failure is reported to the host and leaves none.
    bool LoadDatabase();
    // The next change in milliseconds (0 for an untimed schedule).
    std::int64_t NextChangeMs() const;
    // Arms the timer for the next due time (at most one period ahead).
    bool ArmTimer();
    // `path` in the user folder could not be written: logged, and said once to the user.
    void ReportUnwritableUserFolder(const QString& path);

    ISlideShowHost& m_host;
    const CIniFile& m_ini;
    ISlideTimer& m_timer;
    const IClock& m_clock;

    std::unique_ptr<CSlidesDB> m_database;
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
};
