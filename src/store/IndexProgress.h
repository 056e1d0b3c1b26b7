#pragma once

#include "store/IndexProgressView.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// One indexing pass behind a modal progress view: the work runs on its own thread while the
// user-interface thread sits in the view's modal loop.
//
// The worker never waits for the user interface: it leaves the latest figures here and the view is
// refreshed from them on the user-interface thread several times a second (a round trip per file
// would cost more than the file itself). Cancelling sets the stop flag, which the search tests
// before each entry; the view closes only after the worker has returned, so nothing is written
// after it has gone.
class CIndexProgress : public QObject
{
    Q_OBJECT

public:
    static constexpr int CancelRoundMs = 500;
    static constexpr int RefreshMs = 50;

    explicit CIndexProgress(IIndexProgressView& view);
    ~CIndexProgress() override;

    // User-interface thread. Returns once the worker has returned and the view has closed; false
    // when the worker thread could not be started (the view is not shown).
    bool Run(const QString& title, bool allowCancel, const std::function<void(CIndexProgress&)>& work);

    // Worker thread: the latest figures (shown at the next refresh).
    void Report(const QByteArray& folder, int indexed);
    const std::atomic_bool& StopFlag() const { return m_stop; }
    bool IsStopRequested() const { return m_stop.load(); }

    // User-interface thread: the cancel sequence.
    void Cancel();
    bool IsRunning() const { return m_running.load(); }
    bool IsCancelling() const { return m_cancelling; }

private:
    void OnWorkerReturned();
    void OnRefresh();
    void OnCancelRound();

    IIndexProgressView& m_view;
    std::atomic_bool m_stop {false};
    std::atomic_bool m_running {false};
    std::atomic_int m_indexed {0};
    std::atomic_int m_shownIndexed {-1};
    std::mutex m_folderMutex; // the folder changes once per folder, the count once per file
    QByteArray m_folder;
    QByteArray m_reportedFolder; // worker thread only
    bool m_folderChanged = false;
    std::thread m_thread;
    QTimer m_refreshTimer;
    QTimer m_cancelTimer;
    bool m_cancelling = false;
    int m_cancelRounds = 0;
    bool m_closed = false;
};
