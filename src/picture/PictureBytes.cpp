/*
 * Owns a file descriptor and serves positioned reads from it, looping until the request, the
 * recorded size or the file's end is reached. Reset closes the old descriptor but keeps the buffer
 * for the next file.
 */
#include "picture/PictureBytes.h"

#include <cerrno>
#include <new>
#include <unistd.h>

PictureBytes::~PictureBytes()
{
    Reset();
}

void PictureBytes::Reset(int fd, qint64 size)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_size = fd >= 0 ? size : 0;
}

bool PictureBytes::AllocateBuffer()
{
    if (m_buffer)
        return true;
    try {
        // Not zeroed: every byte is read into before it is looked at.
        m_buffer = std::make_unique_for_overwrite<unsigned char[]>(size_t(BufferBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

qint64 PictureBytes::ReadAt(qint64 offset, void* to, qint64 count) const
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (offset < 0 || count < 0) {
        errno = EINVAL;
        return -1;
    }
    if (offset >= m_size)
        return 0;
    // The offset is below m_size here, so the difference is positive: size 100, offset 90 and
    // count 50 leave 10 bytes to read.
    count = qMin(count, m_size - offset);
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, static_cast<char*>(to) + done, size_t(count - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break; // the file became shorter
        done += n;
    }
    return done;
}
