/*
 * Batches entries on the walking thread and moves them, chunk by chunk, through a mutex-guarded
 * deque to the writing thread. Entries collect in m_filling without a lock; Push hands that chunk
 * over at 256 entries, and Finish hands over a smaller remainder. Take gives emptied chunks back
 * through m_spare, so their buffers circulate between the two threads. Finish has to follow the
 * last add.
 */
#include "store/FoundQueue.h"

#include <utility>

quint32 CFoundQueue::Chunk::Append(QByteArrayView bytes)
{
    const auto offset = static_cast<quint32>(m_bytes.size());
    m_bytes.append(bytes.data(), static_cast<size_t>(bytes.size()));
    return offset;
}

void CFoundQueue::Chunk::AddFile(QByteArrayView folder, QByteArrayView name)
{
    // FolderEntry as the length means no folder is stored yet; it is tested first because View
    // must not be called with it. Files "b" and "c" of folder "a" give the bytes "abc", and both
    // entries point to offset 0 for their folder.
    if (m_folderLength == FolderEntry || View(m_folderOffset, m_folderLength) != folder) {
        m_folderOffset = Append(folder);
        m_folderLength = static_cast<quint32>(folder.size());
    }
    const quint32 offset = Append(name);
    m_entries.push_back({offset, static_cast<quint32>(name.size()), m_folderOffset, m_folderLength});
}

void CFoundQueue::Chunk::AddFolder(QByteArrayView path)
{
    const quint32 offset = Append(path);
    m_entries.push_back({offset, static_cast<quint32>(path.size()), 0, FolderEntry});
}

void CFoundQueue::Chunk::Clear()
{
    m_bytes.clear();
    m_entries.clear();
    m_folderOffset = 0;
    m_folderLength = FolderEntry;
}

void CFoundQueue::AddFile(QByteArrayView folder, QByteArrayView name)
{
    m_filling.AddFile(folder, name);
    PushIfFull();
}

void CFoundQueue::AddFolder(QByteArrayView path)
{
    m_filling.AddFolder(path);
    PushIfFull();
}

void CFoundQueue::PushIfFull()
{
    if (m_filling.Size() >= ChunkSize)
        Push();
}

void CFoundQueue::Push()
{
    std::unique_lock lock(m_mutex);
    // With 16 chunks waiting, the walk blocks here until Take removes one, so the writing thread
    // has to keep taking until it gets false, even when it no longer wants the entries.
    m_notFull.wait(lock, [this] { return m_chunks.size() < MaxChunks; });
    m_chunks.push_back(std::move(m_filling));
    // The move leaves the old folder offset and length behind, and they would refer to bytes that
    // have gone with the chunk.
    m_filling = Chunk();
    if (!m_spare.empty()) {
        m_filling = std::move(m_spare.back());
        m_spare.pop_back();
    }
    m_notEmpty.notify_one();
}

void CFoundQueue::Finish()
{
    if (m_filling.Size() > 0)
        Push();
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_notEmpty.notify_one();
}

bool CFoundQueue::Take(Chunk& chunk)
{
    chunk.Clear();
    std::unique_lock lock(m_mutex);
    if (m_spare.size() < 2)
        m_spare.push_back(std::exchange(chunk, Chunk()));
    m_notEmpty.wait(lock, [this] { return !m_chunks.empty() || m_finished; });
    // The finished flag ends the queue only once it is empty, so chunks pushed before Finish are
    // still delivered.
    if (m_chunks.empty())
        return false;
    chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_notFull.notify_one();
    return true;
}
