#pragma once

#include <QByteArray>

#include <cerrno>
#include <cstdint>
#include <sys/inotify.h>
#include <vector>

// One event of a watched folder, as the kernel reported it (inotify).
struct FolderEvent
{
    int watch = -1;           // the folder's watch; -1 for the queue's own events (overflow)
    std::uint32_t mask = 0;   // IN_* bits
    std::uint32_t cookie = 0; // the same for the IN_MOVED_FROM and IN_MOVED_TO of one rename
    QByteArray name;          // the entry in that folder; empty for the folder itself
};

// What adding a watch came to.
struct [[nodiscard]] WatchResult
{
    int watch = -1;
    int error = 0; // errno when no watch was added

    explicit operator bool() const { return watch >= 0; }
    // The user's watches are used up (fs.inotify.max_user_watches).
    bool LimitReached() const { return error == ENOSPC; }
};

// An inotify instance: folders are watched for pictures that are complete (closed after writing,
// moved in), gone (deleted, moved out) and renamed, and for folders made, moved and removed. The
// descriptor does not block; a reader waits for it to become readable. Watches may be added from
// any thread.
class CInotifyWatch
{
public:
    static constexpr std::uint32_t FolderMask = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE
        | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

    CInotifyWatch();
    ~CInotifyWatch();
    CInotifyWatch(const CInotifyWatch&) = delete;
    CInotifyWatch& operator=(const CInotifyWatch&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // errno of a failed open.
    int OpenError() const { return m_openError; }

    // A watch on a folder (a link to a folder watches the folder). The same folder reached twice gives
    // the same watch.
    WatchResult Add(const QByteArray& folder) const;
    void Remove(int watch) const;

    // The events queued now, at most about `limit` (whole reads): none when nothing waits.
    std::vector<FolderEvent> Read(size_t limit) const;

private:
    int m_fd = -1;
    int m_openError = 0;
};
