#pragma once

#include <QtGlobal>

#include <memory>

// The bytes of an opened picture file, read with pread where a reader needs them: the descriptor
// (owned), the size it had when it was checked (no read goes past it, whatever happens to the
// file later), and one buffer that every read of the file reuses, so that a large file never
// needs fresh memory of its own size.
class PictureBytes
{
public:
    static constexpr qint64 BufferBytes = qint64(256) << 10;

    PictureBytes() = default;
    ~PictureBytes();
    PictureBytes(const PictureBytes&) = delete;
    PictureBytes& operator=(const PictureBytes&) = delete;

    // Takes ownership of `fd` (closing the one held) and the size to read up to.
    void Reset(int fd = -1, qint64 size = 0);
    // False when the buffer cannot be had.
    bool AllocateBuffer();

    bool IsOpen() const { return m_fd >= 0; }
    qint64 Size() const { return m_size; }
    unsigned char* Buffer() { return m_buffer.get(); }

    // Reads up to `count` bytes at `offset`, never past Size(): the count read (fewer only at the
    // end of the file), 0 at the end, -1 on a read error (errno set).
    qint64 ReadAt(qint64 offset, void* to, qint64 count) const;

private:
    int m_fd = -1;
    qint64 m_size = 0;
    std::unique_ptr<unsigned char[]> m_buffer;
};
