#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

// Hands what the walk finds (files and subfolders, in walk order) from the walking thread to the
// thread that writes the rows, in small chunks, holding at most a bounded number of chunks: the
// walk of the next folders overlaps the inserts of the last ones, and memory stays flat.
class CFoundQueue
{
public:
    // A file as its folder and name, or a subfolder entered (its full path in `folder`, no name).
    struct Item
    {
        bool isFolder = false;
        QByteArray folder;
        QByteArray name;
    };
    using Chunk = std::vector<Item>;

    static constexpr size_t ChunkSize = 128;
    static constexpr size_t MaxChunks = 16;

    // Walking thread.
    void AddFile(QByteArray folder, QByteArray name);
    void AddFolder(QByteArray path);
    void Finish(); // hands over the last chunk and ends the queue

    // Writing thread: the next chunk in order; false once the walk has finished and all is taken.
    bool Take(Chunk& chunk);

private:
    void Add(Item&& item);
    void Push(Chunk&& chunk);

    std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::deque<Chunk> m_chunks;
    Chunk m_filling;
    bool m_finished = false;
};
