#include "store/FoundQueue.h"

void CFoundQueue::AddFile(QByteArray folder, QByteArray name)
{
    Add({false, std::move(folder), std::move(name)});
}

void CFoundQueue::AddFolder(QByteArray path)
{
    Add({true, std::move(path), {}});
}

void CFoundQueue::Add(Item&& item)
{
    if (m_filling.capacity() == 0)
        m_filling.reserve(ChunkSize);
    m_filling.push_back(std::move(item));
    if (m_filling.size() >= ChunkSize)
        Push(std::move(m_filling));
}

void CFoundQueue::Push(Chunk&& chunk)
{
    std::unique_lock lock(m_mutex);
    m_notFull.wait(lock, [this] { return m_chunks.size() < MaxChunks; });
    m_chunks.push_back(std::move(chunk));
    chunk = Chunk();
    m_notEmpty.notify_one();
}

void CFoundQueue::Finish()
{
    if (!m_filling.empty())
        Push(std::move(m_filling));
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_notEmpty.notify_one();
}

bool CFoundQueue::Take(Chunk& chunk)
{
    std::unique_lock lock(m_mutex);
    m_notEmpty.wait(lock, [this] { return !m_chunks.empty() || m_finished; });
    if (m_chunks.empty())
        return false;
    chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_notFull.notify_one();
    return true;
}
