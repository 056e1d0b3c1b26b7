/*
 * Keeps the slide list in step with the picture folders. Start() searches them all on a background
 * thread, which also sets the inotify watches; searched() takes the result, and from then on
 * readEvents() and takeEvents() turn kernel events into edits. Edits from both sources queue in
 * m_edits, and applySlice() hands them to the slide list in small portions from a timer. One
 * search runs at a time and events wait for its end. A new folder starts a search of its own, lost
 * events a full one, and a timer repeats the full search where watching is incomplete.
 */
#include "engine/LibraryWatcher.h"

#include "base/Log.h"
#include "base/Settings.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "engine/SlideListEdits.h"
#include "store/CSVFile.h"
#include "store/IndexRun.h"
#include "store/SlidesDB.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {

// Events read at one go: about 64 KiB of the kernel's queue.
constexpr size_t kReadLimit = 4096;
// Pictures a search must have found for its memory to be given back afterwards.
constexpr int kTrimAfterPictures = 5000;

std::vector<LibraryLocation> locationsOf(const CIniFile& ini)
{
    // A list that cannot be opened counts as no folders, and Start() then leaves the watcher off.
    CCSVFile list;
    if (!list.Open(GetPathLocationDatabase(ini), "|", 3))
        return {};
    return EnabledLocations(FolderRowsFromList(list));
}

QByteArray userFolder()
{
    // Trailing slashes are cut off, so "/home/u/data/" becomes "/home/u/data".
    QByteArray folder = QFile::encodeName(GetUserFolder(false));
    while (folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

} // namespace

CLibraryWatcher::CLibraryWatcher(const CIniFile& ini, CSlideListEdits& slides, Timing timing)
    : m_ini(ini)
    , m_slides(slides)
    , m_timing(timing)
    , m_task(std::make_unique<CBackgroundTask>(QThread::LowPriority))
{
    // Both timers fire once and are armed again by the code that still has something to wait for.
    m_applyTimer.setSingleShot(true);
    m_rescanTimer.setSingleShot(true);
    connect(&m_applyTimer, &QTimer::timeout, this, [this] { applySlice(); });
    connect(&m_rescanTimer, &QTimer::timeout, this, [this] { searchAll(); });
}

CLibraryWatcher::CLibraryWatcher(const CIniFile& ini, CSlideListEdits& slides)
    : CLibraryWatcher(ini, slides, Timing {})
{
}

CLibraryWatcher::~CLibraryWatcher()
{
    Stop();
}

// The settings, the folders and the filter are read here and kept, so a change to them takes
// effect only through Restart(). A second call while started does nothing.
void CLibraryWatcher::Start()
{
    LOG_TRACE();
    if (m_started)
        return;
    if (!m_ini.Get(Settings::WatchFolders)) {
        LogMessage(LogLevel::Info, "Picture folders are not watched (WatchFolders=false)");
        return;
    }
    m_locations = locationsOf(m_ini);
    if (m_locations.empty()) {
        LogMessage(LogLevel::Info, "No picture folder to watch");
        return;
    }
    m_filter = m_ini.Get(Settings::ImageFilter).toUtf8();
    m_excluded = userFolder();
    m_started = true;
    searchAll();
}

void CLibraryWatcher::Restart()
{
    Stop();
    Start();
}

void CLibraryWatcher::Stop()
{
    // The order counts: the flag is raised first so that a running search can end early, and
    // replacing the task then waits for its thread. Only after that may the flag fall again and
    // the watch be freed, because the search holds pointers to both.
    m_stop = true;
    // Waits for a search without taking its result.
    m_task = std::make_unique<CBackgroundTask>(QThread::LowPriority);
    m_stop = false;
    m_applyTimer.stop();
    m_rescanTimer.stop();
    m_notifier.reset();
    m_events.reset();
    m_watch.reset();
    m_folders.Clear();
    m_raw.clear();
    m_rawTaken = 0;
    m_edits.clear();
    m_searchAgain = false;
    m_fallback = false;
    m_started = false;
}

// A lone half of a move counts as work, since applySlice() still has to settle it. The rescan
// timer does not: in fallback it is armed between searches.
bool CLibraryWatcher::IsIdle() const
{
    return !m_task->IsRunning() && m_edits.empty() && m_rawTaken == m_raw.size() && !m_applyTimer.isActive()
        && !m_searchAgain && (m_events == nullptr || !m_events->HasPendingMove());
}

void CLibraryWatcher::searchAll()
{
    // Requests during a search collapse into one flag, so ten of them lead to one more search.
    if (m_task->IsRunning()) {
        m_searchAgain = true;
        return;
    }
    // A new instance: the old watches and what they queued go, and the search sees the folders as
    // they are now.
    m_notifier.reset();
    // Built from the old watch and folder table, as the notifier was from its descriptor, so both
    // go before those are replaced. m_edits is left alone: edits found earlier are still applied,
    // ahead of the new ones.
    m_events.reset();
    m_raw.clear();
    m_rawTaken = 0;
    m_folders.Clear();
    m_watch = std::make_unique<CInotifyWatch>();
    const CSlidesDB* database = m_slides.Database();
    LibraryScanRequest request;
    request.locations = m_locations;
    request.filter = m_filter;
    request.excluded = m_excluded;
    // Without inotify the search still runs, only with no watches to set; searched() then turns to
    // the timed rescan.
    request.watch = m_watch->IsOpen() ? m_watch.get() : nullptr;
    request.database = database != nullptr ? database->Path() : QString();
    request.stop = &m_stop;
    search(std::move(request), true);
}

void CLibraryWatcher::search(LibraryScanRequest request, bool all)
{
    // The descriptor stays readable while events lie unread, and readEvents() takes none during a
    // search, so an enabled notifier would wake the event loop over and over.
    if (m_notifier)
        m_notifier->setEnabled(false);
    auto result = std::make_shared<LibraryScanResult>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The worker fills the shared result, and the completion reads it only after the thread has
    // ended. Callers make sure that no search is running, because Run() would refuse this one.
    m_task->Run([request = std::move(request), result] { *result = ScanLibrary(request); },
        [this, result, all, clock] { searched(std::move(*result), all, clock->elapsed()); });
}

void CLibraryWatcher::searched(LibraryScanResult result, bool all, qint64 ms)
{
    m_folders.Merge(result.watched);
    int removals = 0;
    for (const FolderEdit& edit : result.edits)
        removals += edit.kind == FolderEdit::Kind::Remove ? 1 : 0;
    LogMessage(LogLevel::Info,
        "Picture folders searched%s: %d pictures, %d to add, %d gone, %d still being written; %d folders watched, "
        "%lld ms",
        all ? "" : " (new folder)", result.found, int(result.edits.size()) - removals, removals, result.busy,
        m_folders.Count(), static_cast<long long>(ms));
    // Only a full search comes with a new watch, so only then are the event reader and notifier
    // built. It also ends an earlier fallback, which the checks below may start again.
    if (all) {
        if (IsWatching()) {
            m_events = std::make_unique<CFolderEvents>(*m_watch, m_folders, m_filter, m_excluded);
            m_notifier = std::make_unique<QSocketNotifier>(m_watch->Descriptor(), QSocketNotifier::Read);
            connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
        }
        m_fallback = false;
        m_rescanTimer.stop();
    }
    if (!IsWatching())
        fallBack("inotify cannot be used");
    else if (result.limitReached)
        fallBack("the limit fs.inotify.max_user_watches is reached");
    for (FolderEdit& edit : result.edits)
        m_edits.push_back(std::move(edit));
    // A large search leaves megabytes of lists in the heap, which a long idle time need not keep; a
    // small one is not worth the wake-up.
    if (result.found >= kTrimAfterPictures)
        m_memory.TrimWhenIdle();
    // The edits just queued are kept. The new search drops the notifier and the events, and its
    // own end does the remaining steps.
    if (std::exchange(m_searchAgain, false)) {
        searchAll();
        return;
    }
    // Events left in m_raw from before a folder search are older than those still in the kernel,
    // so they are taken first. If they start another search, readEvents() returns at once and the
    // rest waits again.
    if (m_notifier)
        m_notifier->setEnabled(true);
    // Events that came during the search were queued by the kernel; they follow its edits.
    takeEvents();
    readEvents();
    scheduleApply(std::chrono::milliseconds(0));
}

void CLibraryWatcher::fallBack(const char* why)
{
    m_fallback = true;
    m_rescanTimer.start(m_timing.fallbackRescan);
    // Stop() does not reset this flag, so the warning is logged once for each watcher object, even
    // across restarts.
    if (std::exchange(m_limitLogged, true))
        return;
    LogMessage(LogLevel::Warning,
        "WARN: not every picture folder can be watched (%s): the folders are searched again at each start and "
        "every %lld minutes instead",
        why, static_cast<long long>(std::chrono::duration_cast<std::chrono::minutes>(m_timing.fallbackRescan).count()));
}

size_t CLibraryWatcher::readEvents()
{
    // Events wait while a search runs: they come after its edits.
    if (m_watch == nullptr || m_events == nullptr || m_task->IsRunning())
        return 0;
    std::vector<FolderEvent> events = m_watch->Read(kReadLimit);
    const size_t read = events.size();
    if (read == 0)
        return 0;
    // Appending keeps m_rawTaken valid: with 10 events of which 4 are taken, 3 more make 13 and
    // the next one is still at index 4.
    if (m_rawTaken == m_raw.size()) {
        m_raw = std::move(events);
        m_rawTaken = 0;
    } else {
        m_raw.insert(m_raw.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    }
    takeEvents();
    return read;
}

void CLibraryWatcher::takeEvents()
{
    if (m_events == nullptr || m_task->IsRunning())
        return;
    std::vector<FolderEdit> edits;
    // Moves m_rawTaken past the events it has used. When it asks for a new folder to be searched,
    // the events after that point stay in m_raw until searched() calls this method again.
    const CFolderEvents::Next next = m_events->Take(m_raw, m_rawTaken, edits);
    for (FolderEdit& edit : edits)
        m_edits.push_back(std::move(edit));
    for (const QByteArray& lost : m_events->TakeLostLocations()) {
        LogMessage(
            LogLevel::Warning, "WARN: the picture folder %s was moved away; it is no longer watched", lost.constData());
    }
    if (m_rawTaken == m_raw.size()) {
        m_raw.clear();
        m_rawTaken = 0;
    }
    // Searches just the new folder, adding to the present watch and passing no database. Edits
    // found before it are still scheduled below and need not wait for the search.
    if (next == CFolderEvents::Next::Walk) {
        LibraryScanRequest request;
        request.locations = {{m_events->WalkFolder(), true}};
        request.filter = m_filter;
        request.excluded = m_excluded;
        request.watch = m_watch.get();
        request.newFolders = true;
        request.stop = &m_stop;
        search(std::move(request), false);
    } else if (next == CFolderEvents::Next::Rescan) {
        LogMessage(LogLevel::Warning,
            "WARN: changes of the picture folders were lost (the event queue overflowed): they are searched again");
        searchAll();
        return;
    }
    if (!m_edits.empty() || m_events->HasPendingMove())
        scheduleApply(m_timing.settle);
}

void CLibraryWatcher::scheduleApply(std::chrono::milliseconds delay)
{
    // A running timer is not pushed back by further events, so a steady stream cannot delay the
    // edits for ever. A delay of zero restarts it to fire on the next turn of the event loop.
    if (!m_applyTimer.isActive() || delay.count() == 0)
        m_applyTimer.start(delay);
}

void CLibraryWatcher::applySlice()
{
    // What came meanwhile first, so that the two halves of a rename meet; a move that is still
    // alone after a quiet moment went out of the watched folders.
    const bool fresh = readEvents() > 0;
    // A move is settled only if nothing new was read, no search runs and no event is left over;
    // otherwise its other half could still turn up.
    if (!fresh && m_events != nullptr && !m_task->IsRunning() && m_rawTaken == m_raw.size()) {
        std::vector<FolderEdit> settled;
        m_events->Settle(settled);
        for (FolderEdit& edit : settled)
            m_edits.push_back(std::move(edit));
    }
    if (m_edits.empty()) {
        if (m_events != nullptr && m_events->HasPendingMove())
            scheduleApply(m_timing.settle);
        return;
    }
    // Above level 1 a nested event loop is running, such as that of an open dialog. The edits wait
    // and are tried again later, so the list does not change under the code that opened it.
    if (thread()->loopLevel() > 1) {
        m_applyTimer.start(m_timing.settle);
        return;
    }
    // At least one edit is taken even if the setting is zero or negative, so the queue keeps
    // shrinking. With 100 per slice, 250 edits go as 100, 100 and 50.
    const size_t count = std::min(m_edits.size(), static_cast<size_t>(std::max(1, m_timing.editsPerSlice)));
    std::vector<FolderEdit> slice(std::make_move_iterator(m_edits.begin()),
        std::make_move_iterator(m_edits.begin() + static_cast<std::ptrdiff_t>(count)));
    // Taken off the queue before they are applied: a slice that fails is logged below and not
    // tried again.
    m_edits.erase(m_edits.begin(), m_edits.begin() + static_cast<std::ptrdiff_t>(count));
    const FolderEditsResult result = m_slides.ApplyFolderEdits(slice);
    if (result.Changed()) {
        LogMessage(LogLevel::Info, "Picture folders changed: %d slides added, %d removed, %d renamed", result.added,
            result.removed, result.renamed);
    }
    if (!result) {
        LogMessage(LogLevel::Error, "ERROR: the slide list could not follow the picture folders (%s)",
            result.result.CodeName());
    }
    // Going through the timer even without a delay lets the event loop handle other work between
    // two slices.
    if (!m_edits.empty())
        scheduleApply(std::chrono::milliseconds(0));
    else if (m_events != nullptr && m_events->HasPendingMove())
        scheduleApply(m_timing.settle);
}
