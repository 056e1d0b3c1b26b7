#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

// Runs one piece of work at a time on a thread of its own, then its completion on the thread that
// owns the task (through that thread's event loop). The work must not touch what the owning thread
// uses meanwhile; it hands its result over through what the two functions share.
class CBackgroundTask
{
public:
    explicit CBackgroundTask(QThread::Priority priority);
    // Waits for running work; its completion is not called.
    ~CBackgroundTask();
    CBackgroundTask(const CBackgroundTask&) = delete;
    CBackgroundTask& operator=(const CBackgroundTask&) = delete;

    // False (and nothing starts) while earlier work has not completed.
    bool Run(std::function<void()> work, std::function<void()> completion);
    // Work started and its completion not yet called.
    bool IsRunning() const { return m_thread != nullptr; }
    // Waits for running work and calls its completion now, instead of from the event loop.
    void Finish();

private:
    void complete();

    QThread::Priority m_priority;
    std::unique_ptr<QThread> m_thread;
    std::function<void()> m_completion;
    // Lives on the owning thread: the thread's end reaches it as a queued call; destroyed first, it
    // drops one still queued.
    std::unique_ptr<QObject> m_receiver;
};
