#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Hands what the walk finds (files and subfolders, in walk order) from the walking thread to the
// thread that writes the rows, in small chunks, holding at most a bounded number of chunks: the
// walk of the next folders overlaps the inserts of the last ones, and memory stays flat.
//
// A chunk holds bytes, not strings: the walking thread copies each name into the chunk's buffer
// and nothing it still uses is shared with the other thread, so the two threads never touch the
// same reference count or free each other's memory once per file. Taken chunks go back to the
// walking thread to be filled again.
class CFoundQueue
{
public:
    // Files (their folder and name) and subfolders entered (their full path), in the order added.
    class Chunk
    {
    public:
        size_t Size() const { return m_entries.size(); }
        bool IsFolder(size_t i) const { return m_entries[i].folderLength == FolderEntry; }
        // A file's name, or a subfolder's full path.
        QByteArrayView Name(size_t i) const { return View(m_entries[i].offset, m_entries[i].length); }
        // A file's folder (empty for a subfolder entry).
        QByteArrayView Folder(size_t i) const
        {
            return IsFolder(i) ? QByteArrayView() : View(m_entries[i].folderOffset, m_entries[i].folderLength);
        }

        void AddFile(QByteArrayView folder, QByteArrayView name);
        void AddFolder(QByteArrayView path);
        void Clear();

    private:
        static constexpr quint32 FolderEntry = 0xffffffffu;
        struct Entry
        {
            quint32 offset;
            quint32 length;
            quint32 folderOffset;
            quint32 folderLength; // FolderEntry for a subfolder entry
        };
        QByteArrayView View(quint32 offset, quint32 length) const
        {
            return QByteArrayView(m_bytes.data() + offset, qsizetype(length));
        }
        quint32 Append(QByteArrayView bytes);

        std::string m_bytes;
        std::vector<Entry> m_entries;
        // The folder of the last file added, kept once for the files after it.
        quint32 m_folderOffset = 0;
        quint32 m_folderLength = FolderEntry;
    };

    static constexpr size_t ChunkSize = 256;
    static constexpr size_t MaxChunks = 16;

    // Walking thread.
    void AddFile(QByteArrayView folder, QByteArrayView name);
    void AddFolder(QByteArrayView path);
    void Finish(); // hands over the last chunk and ends the queue

    // Writing thread: the next chunk in order (`chunk`'s old content is dropped and its memory
    // reused); false once the walk has finished and all is taken.
    bool Take(Chunk& chunk);

private:
    void PushIfFull();
    void Push();

    std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::deque<Chunk> m_chunks;
    std::vector<Chunk> m_spare; // taken chunks, emptied, for the walking thread to fill again
    Chunk m_filling;
    bool m_finished = false;
};
