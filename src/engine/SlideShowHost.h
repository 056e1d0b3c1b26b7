#pragma once

#include "engine/SlideInfo.h"

#include <QList>
#include <QString>

#include <cstdint>

class CSlidesDB;
struct IndexFolderRow;

// What the slide show asks of the window that owns it: show the slide information, swap the tray
// icon when pausing, open the configuration wizard.
class ISlideShowHost
{
public:
    virtual ~ISlideShowHost() = default;
    // "LOADING" while a change runs, an empty status otherwise; `info` is the current slide (while
    // loading, still the one shown before the change).
    virtual void UpdateSlideInfo(const QString& status, const SlideInfo& info) = 0;
    virtual void ShowPausedTrayIcon(bool paused) = 0;
    virtual void OnWizardLaunch(int pages) = 0;
    // A failure the user must hear of (the slide list cannot be read, the user folder cannot be
    // written): said once per `key` until ClearFailure(key), and the process then ends with a
    // non-zero exit code, as does the forwarded command line it happened in. The window shows a box
    // that does not wait for its answer; a "-quit" run writes to stderr.
    virtual void ReportFailure(const QString& /*key*/, const QString& /*text*/) { }
    // What `key` stood for works again: a later failure of that kind is said again.
    virtual void ClearFailure(const QString& /*key*/) { }
    // Something the user should know that needs no answer (some pictures could not be shown): said
    // once per `key` for the life of the process, without a modal box (a tray message).
    virtual void Notify(const QString& /*key*/, const QString& /*text*/) { }
    // What happened to the user's data, told in a box that does not wait (a damaged slide list that
    // was moved aside and rebuilt); a "-quit" run writes it to stderr. No failure.
    virtual void Inform(const QString& /*text*/) { }
    // Indexes `folders` into the (empty) slide list as the wizard does, with its progress window;
    // the number of slides found.
    virtual int RebuildSlideList(CSlidesDB& /*database*/, const QList<IndexFolderRow>& /*folders*/) { return 0; }
};

// Wizard page sets (bit flags); all pages is every bit set.
namespace WizardPages {
inline constexpr int Intro = 0x01;
inline constexpr int Folders = 0x02;
inline constexpr int Layout = 0x04;
inline constexpr int Schedule = 0x08;
inline constexpr int Finish = 0x10;
inline constexpr int All = -1;
} // namespace WizardPages

// The wall-clock time since 1970; tests set their own. NowMs is the one that times changes; a
// clock that knows only seconds gives their start.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual std::int64_t Now() const = 0;
    virtual std::int64_t NowMs() const { return Now() * 1000; }
};

class CSystemClock : public IClock
{
public:
    std::int64_t Now() const override;
    std::int64_t NowMs() const override;
};

// The change timer: one timer that ticks every `periodMs` after it starts; starting it again
// replaces the period and starts counting anew (the show arms it for its next due time at each
// tick). Ticks reach the slide show's OnTimer.
class ISlideTimer
{
public:
    virtual ~ISlideTimer() = default;
    virtual bool Start(unsigned periodMs) = 0;
    virtual void Stop() = 0;
};
