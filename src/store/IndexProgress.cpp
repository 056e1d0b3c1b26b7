/*
 * Runs a work function on its own thread while the calling thread sits in the view's modal loop,
 * and joins that thread before returning. The worker leaves its count in an atomic and its folder
 * under a mutex; a 50 ms timer carries both to the view. Cancel only raises m_stop and starts a
 * second timer for the waiting messages. The closing itself is done by OnWorkerReturned, which the
 * worker queues as its last step.
 */
#include "store/IndexProgress.h"

#include "base/Log.h"

#include <system_error>

CIndexProgress::CIndexProgress(IIndexProgressView& view)
    : m_view(view)
{
    m_refreshTimer.setInterval(RefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CIndexProgress::OnRefresh);
    m_cancelTimer.setInterval(CancelRoundMs);
    m_cancelTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_cancelTimer, &QTimer::timeout, this, &CIndexProgress::OnCancelRound);
}

CIndexProgress::~CIndexProgress()
{
    // Destroying a joinable std::thread terminates the program, so a worker still there because
    // Run was left by an exception is stopped and joined first.
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
}

bool CIndexProgress::Run(const QString& title, bool allowCancel, const std::function<void(CIndexProgress&)>& work)
{
    LOG_TRACE();
    m_stop = false;
    m_cancelling = false;
    m_cancelRounds = 0;
    m_closed = false;
    m_indexed = 0;
    // The labels for 0 files are set below, so a refresh sees a changed count only from the first
    // file on.
    m_shownIndexed = 0;
    m_reportedFolder.clear();
    m_folderChanged = false;
    m_view.SetTitle(title);
    m_view.SetTextLine(QStringLiteral("..."));
    m_view.SetBar(0);
    const IndexProgressValues start = ProgressValuesFor(0);
    m_view.SetLabels(start.left, start.right, start.counter);
    m_view.SetCancelEnabled(allowCancel);
    m_view.SetCancelHandler([this] { Cancel(); });

    // Set before the thread starts: a worker that finished at once would otherwise have its false
    // overwritten by this true.
    m_running = true;
    try {
        m_thread = std::thread([this, work] {
            work(*this);
            m_running = false;
            // Queued to this object's thread, so work that ends before RunModal is entered still
            // closes the view from inside the event loop.
            QMetaObject::invokeMethod(this, &CIndexProgress::OnWorkerReturned, Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        m_running = false;
        m_view.SetCancelHandler({});
        LogMessage(LogLevel::Error, "ERROR: CIndexProgress::Run: the worker thread could not be started: %s", e.what());
        return false;
    }
    m_refreshTimer.start();
    m_view.RunModal();
    m_refreshTimer.stop();
    m_cancelTimer.stop();
    // The view may have been closed by other means; the worker still ends before this returns.
    if (m_thread.joinable()) {
        if (m_running)
            m_stop = true;
        m_thread.join();
    }
    m_view.SetCancelHandler({});
    return true;
}

void CIndexProgress::Report(const QByteArray& folder, int indexed)
{
    if (m_stop.load(std::memory_order_relaxed))
        return;
    // The worker compares with its own copy, so files of an unchanged folder cost no lock.
    if (folder != m_reportedFolder) {
        m_reportedFolder = folder;
        std::lock_guard lock(m_folderMutex);
        m_folder = folder;
        m_folderChanged = true;
    }
    m_indexed.store(indexed, std::memory_order_relaxed);
}

void CIndexProgress::OnRefresh()
{
    const int indexed = m_indexed.load(std::memory_order_relaxed);
    QByteArray folder;
    bool folderChanged = false;
    {
        // The lock covers only taking the folder and resetting its flag; the view is updated after
        // it is released, so the worker is not held up by drawing.
        std::lock_guard lock(m_folderMutex);
        folderChanged = m_folderChanged;
        m_folderChanged = false;
        if (folderChanged)
            folder = m_folder;
    }
    const bool countChanged = indexed != m_shownIndexed;
    if (!countChanged && !folderChanged)
        return;
    m_shownIndexed = indexed;
    // For 1234 files the bar stands at 23, between the labels 1000 and 2000.
    const IndexProgressValues values = ProgressValuesFor(indexed);
    // Once cancelled, the text line keeps the cancel message.
    if (!m_stop) {
        if (folderChanged)
            m_view.SetTextLine(QString::fromUtf8(folder));
        m_view.SetBar(values.bar);
    }
    // The labels are still updated after a cancel, unlike the text line and the bar.
    m_view.SetLabels(values.left, values.right, values.counter);
}

void CIndexProgress::Cancel()
{
    LOG_TRACE();
    // A second request, or one that comes after the work has returned, changes nothing.
    if (!m_running || m_cancelling || m_closed)
        return;
    m_cancelling = true;
    m_stop = true;
    m_view.SetTextLine(QStringLiteral("Operation cancelled. Please wait..."));
    m_view.SetCancelEnabled(false);
    m_cancelTimer.start();
}

void CIndexProgress::OnCancelRound()
{
    // Each round is 500 ms, so the third one logs 1500 ms.
    ++m_cancelRounds;
    if (m_cancelRounds == 1)
        m_view.SetTextLine(QStringLiteral("Please wait..."));
    LogMessage(LogLevel::Info, "CIndexProgress: waiting for the indexing worker to return (%d ms)",
        m_cancelRounds * CancelRoundMs);
}

void CIndexProgress::OnWorkerReturned()
{
    LOG_TRACE();
    if (m_closed)
        return;
    // One last refresh shows what was reported after the last timer tick; it must come before
    // Close.
    OnRefresh();
    m_refreshTimer.stop();
    m_cancelTimer.stop();
    m_closed = true;
    m_view.Close();
}
