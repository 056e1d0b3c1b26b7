#pragma once

#include "engine/BackgroundTask.h"
#include "engine/MemoryPolicy.h"
#include "store/FolderEdits.h"
#include "store/FolderEvents.h"
#include "store/InotifyWatch.h"
#include "store/LibraryScan.h"
#include "store/WatchedFolders.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

class CIniFile;
class CSlideListEdits;

// Keeps the slide list in step with the enabled folders of the location file while the program
// runs ("WatchFolders", default true): at the start, and whenever events were lost, the folders are
// searched again and compared with the list (pictures that came are added, those gone removed);
// meanwhile inotify tells of every change (see CFolderEvents), read on the event loop through a
// socket notifier, so an idle program never wakes for it.
//
// New pictures go to the end of the list, in the folder's order when several come at once: the
// positions of the slides already there, and with them the current slide, stay what they were.
// Events are gathered for a moment and their edits written in slices (see Timing) through
// CSlideListEdits, which announces each slice, so the window keeps answering in a burst of ten
// thousand files. Searches run on a worker thread; while one runs, further events wait in the
// kernel's queue and are taken after it, in order. No edit is written while a nested event loop
// runs (an indexing run's progress window, a modal box): the indexing run may hold the list's
// write lock then.
//
// When the user's watches are used up (max_user_watches), the folders that got one stay watched
// and all are searched again at each start and every hour (Timing::fallbackRescan); the log says
// so once.
class CLibraryWatcher : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        std::chrono::milliseconds fallbackRescan {std::chrono::hours(1)};
        std::chrono::milliseconds settle {100}; // events gathered before the list changes
        int editsPerSlice = 2000;               // edits written at one go
    };

    CLibraryWatcher(const CIniFile& ini, CSlideListEdits& slides, Timing timing);
    CLibraryWatcher(const CIniFile& ini, CSlideListEdits& slides);
    ~CLibraryWatcher() override;
    CLibraryWatcher(const CLibraryWatcher&) = delete;
    CLibraryWatcher& operator=(const CLibraryWatcher&) = delete;

    // Reads "WatchFolders", the location file and "ImageFilter", then searches and watches the
    // enabled folders. Nothing happens when the setting is off or no folder is enabled.
    void Start();
    // The folder list or the filter changed: everything is watched and searched anew.
    void Restart();
    // No more searches, events or edits; pending edits are dropped (the next start finds them).
    void Stop();

    // Watches are held (a search may still be adding them).
    bool IsWatching() const { return m_watch != nullptr && m_watch->IsOpen(); }
    // The hourly search stands in for watches that could not be added.
    bool IsFallback() const { return m_fallback; }
    int WatchCount() const { return m_folders.Count(); }
    // No search runs and no event or edit waits.
    bool IsIdle() const;

private:
    void searchAll();
    void search(LibraryScanRequest request, bool all);
    void searched(LibraryScanResult result, bool all, qint64 ms);
    // Reads what the kernel has queued; the number of events read.
    size_t readEvents();
    void takeEvents();
    void applySlice();
    void scheduleApply(std::chrono::milliseconds delay);
    void fallBack(const char* why);

    const CIniFile& m_ini;
    CSlideListEdits& m_slides;
    const Timing m_timing;
    bool m_started = false;

    std::vector<LibraryLocation> m_locations;
    QByteArray m_filter;
    QByteArray m_excluded;

    std::unique_ptr<CInotifyWatch> m_watch;
    std::unique_ptr<QSocketNotifier> m_notifier;
    CWatchedFolders m_folders;
    std::unique_ptr<CFolderEvents> m_events;
    std::vector<FolderEvent> m_raw; // read, not yet taken (while a search runs)
    size_t m_rawTaken = 0;
    std::deque<FolderEdit> m_edits;

    QTimer m_applyTimer;
    QTimer m_rescanTimer;
    bool m_searchAgain = false; // every folder, once the search under way has ended
    bool m_fallback = false;
    bool m_limitLogged = false;
    CMemoryPolicy m_memory;
    std::atomic_bool m_stop {false};
    // Last: destroyed first, it waits for the search, which uses the members above.
    std::unique_ptr<CBackgroundTask> m_task;
};
