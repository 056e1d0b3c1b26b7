/*
 * Runs work on a new thread and brings its completion back to the owning thread. The thread's end
 * and Finish() both lead to complete(), and whichever comes first joins the thread and calls the
 * completion; the other finds no thread.
 */
#include "engine/BackgroundTask.h"

CBackgroundTask::CBackgroundTask(QThread::Priority priority)
    : m_priority(priority)
    , m_receiver(std::make_unique<QObject>())
{
}

CBackgroundTask::~CBackgroundTask()
{
    m_receiver.reset();
    if (m_thread)
        m_thread->wait();
}

bool CBackgroundTask::Run(std::function<void()> work, std::function<void()> completion)
{
    if (m_thread)
        return false;
    m_completion = std::move(completion);
    m_thread.reset(QThread::create(std::move(work)));
    QObject::connect(
        m_thread.get(), &QThread::finished, m_receiver.get(), [this] { complete(); }, Qt::QueuedConnection);
    m_thread->start(m_priority);
    return true;
}

void CBackgroundTask::Finish()
{
    if (m_thread)
        complete();
}

void CBackgroundTask::complete()
{
    if (!m_thread)
        return;
    m_thread->wait();
    // The thread's queued end, should it still come after Finish(), finds no thread and does nothing.
    m_thread.reset();
    // Moved out with the thread already gone, so the completion may call Run() again.
    std::function<void()> completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion();
}
