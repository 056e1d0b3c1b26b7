/*
 * Owns one inotify descriptor from constructor to destructor and adds, removes and reads watches
 * through it. A failed open does not throw: its errno is kept and returned by Add, while Remove
 * and Read do nothing. The number Add returns is the one that later events carry in their watch
 * field.
 */
#include "store/InotifyWatch.h"

#include "base/Log.h"

#include <cstring>
#include <unistd.h>

// m_fd is declared before m_openError and so initialised first; errno is therefore that of
// inotify_init1.
CInotifyWatch::CInotifyWatch()
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    , m_openError(m_fd < 0 ? errno : 0)
{
    if (m_fd < 0)
        LogMessage(LogLevel::Error, "ERROR: inotify cannot be used: %s", std::strerror(m_openError));
}

CInotifyWatch::~CInotifyWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

WatchResult CInotifyWatch::Add(const QByteArray& folder) const
{
    if (m_fd < 0)
        return {-1, m_openError != 0 ? m_openError : EBADF};
    // The root "/" is the empty slide folder.
    const int watch = ::inotify_add_watch(m_fd, folder.isEmpty() ? "/" : folder.constData(), FolderMask);
    return watch >= 0 ? WatchResult {watch, 0} : WatchResult {-1, errno};
}

void CInotifyWatch::Remove(int watch) const
{
    // A watch the kernel has dropped already (its folder is gone) gives EINVAL: nothing to do.
    if (m_fd >= 0)
        ::inotify_rm_watch(m_fd, watch);
}

std::vector<FolderEvent> CInotifyWatch::Read(size_t limit) const
{
    std::vector<FolderEvent> events;
    if (m_fd < 0)
        return events;
    alignas(inotify_event) char buffer[64 * 1024];
    // The limit is tested only between reads, so no event already read is lost: with a limit of
    // 100 and 90 held, a read of 50 gives 140.
    while (events.size() < limit) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            break; // EAGAIN: nothing more queued
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            FolderEvent taken {event->wd, event->mask, event->cookie, {}};
            // The kernel pads names with zero bytes, and len includes them: "a.jpg" with a len of
            // 16 becomes 5 characters.
            if (event->len > 0)
                taken.name = QByteArray(event->name, static_cast<qsizetype>(::strnlen(event->name, event->len)));
            events.push_back(std::move(taken));
            // Steps by the padded len, not the name's length, to reach the next header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return events;
}
