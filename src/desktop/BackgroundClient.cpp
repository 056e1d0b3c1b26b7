/*
 * Swaps one wallpaper client process for another without a gap on screen. Replace() locks the pid
 * file, reads the old entry, starts the new client, watches it through /proc until it goes quiet,
 * records it and only then sends SIGTERM to the old one. A client that dies early therefore leaves
 * both the entry and the old client untouched. The pid file is the link between runs, and an entry
 * counts only while a process with that pid and start time lives.
 */
#include "desktop/BackgroundClient.h"

#include "base/Log.h"
#include "core/ProgramRunner.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A client has drawn when it has run for kMinAliveMs and then used no processor time, asleep, for
// kQuietMs: it has connected, decoded the picture and committed its surface, and now waits for the
// compositor. A client still busy at kSettleDeadlineMs (a huge picture) is taken as started.
constexpr int kMinAliveMs = 200;
constexpr int kQuietMs = 100;
constexpr int kPollMs = 20;
constexpr int kSettleDeadlineMs = 5000;

struct ProcessStat
{
    char state = 0;
    unsigned long long cpuTicks = 0;  // user + system time
    unsigned long long startTime = 0; // since boot; with the pid, names one process for good
};

std::optional<ProcessStat> readStat(int pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // The command name in parentheses may hold spaces and ')': the fields follow the last one.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skipping ") " makes fields[0] the state, which is field 3 of the stat line, so an index is
    // the field number less 3: utime 14 and stime 15 are at 11 and 12, starttime 22 at 19.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    ProcessStat stat;
    stat.state = fields[0][0];
    stat.cpuTicks = fields[11].toULongLong() + fields[12].toULongLong();
    stat.startTime = fields[19].toULongLong();
    return stat;
}

// A zombie still has its /proc entry but shows nothing any more, so it counts as ended. A
// different start time means that the pid now belongs to another process.
bool alive(const std::optional<ProcessStat>& stat, unsigned long long startTime)
{
    return stat && stat->startTime == startTime && stat->state != 'Z' && stat->state != 'X';
}

long long nowMs()
{
    timespec now {};
    // The monotonic clock keeps a change of the system time from shortening or stretching the
    // waits.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

enum class Settled { Drawn, Busy, Died };

// Polls until one of the three outcomes is certain. A client last seen busy at 160 ms is Drawn
// from 260 ms on; one that sleeps from the start still has to reach 200 ms.
Settled waitUntilDrawn(int pid, unsigned long long startTime)
{
    const long long start = nowMs();
    long long quietSince = start;
    unsigned long long lastTicks = 0;
    for (;;) {
        const std::optional<ProcessStat> stat = readStat(pid);
        if (!alive(stat, startTime))
            return Settled::Died;
        const long long now = nowMs();
        // Any state but 'S' restarts the quiet period, so a client waiting for the disk ('D') is
        // not taken as finished although it uses no processor time.
        if (stat->cpuTicks != lastTicks || stat->state != 'S') {
            lastTicks = stat->cpuTicks;
            quietSince = now;
        }
        if (now - start >= kMinAliveMs && now - quietSince >= kQuietMs)
            return Settled::Drawn;
        if (now - start >= kSettleDeadlineMs)
            return Settled::Busy;
        usleep(kPollMs * 1000);
    }
}

// Holds the pid file open and locked (flock) for one replacement.
class LockedPidFile
{
public:
    // O_CLOEXEC matters for the lock: a client that inherited the descriptor would keep the flock
    // for its whole life and block the next replacement. O_NOFOLLOW refuses a symbolic link in
    // place of the pid file. A newly created file is empty and reads as {0, 0}.
    explicit LockedPidFile(const QByteArray& path)
        : m_fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        // Waits while another run holds the lock, which can take as long as that run's whole
        // replacement. Closing the descriptor releases it.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LockedPidFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LockedPidFile(const LockedPidFile&) = delete;
    LockedPidFile& operator=(const LockedPidFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // "pid starttime"; {0, 0} when the file holds nothing usable.
    std::pair<int, unsigned long long> Read() const
    {
        char text[64] = {};
        const ssize_t n = ::pread(m_fd, text, sizeof text - 1, 0);
        const QList<QByteArray> parts = QByteArray(text, n > 0 ? n : 0).trimmed().split(' ');
        if (parts.size() != 2)
            return {0, 0};
        bool pidOk = false, startOk = false;
        const int pid = parts[0].toInt(&pidOk);
        const unsigned long long start = parts[1].toULongLong(&startOk);
        // Pids below 2 are refused because kill() gives 0 and negative numbers a wider meaning, a
        // process group or every process, and 1 is init.
        return pidOk && startOk && pid > 1 ? std::pair {pid, start} : std::pair {0, 0ULL};
    }
    bool Write(int pid, unsigned long long startTime) const
    {
        const QByteArray text = QByteArray::number(pid) + ' ' + QByteArray::number(startTime) + '\n';
        // Emptied first, so that a shorter entry leaves no digits of a longer one behind it.
        return ::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, text.constData(), size_t(text.size()), 0) == text.size();
    }

private:
    int m_fd = -1;
};

} // namespace

QByteArray CBackgroundClient::DefaultPidFile(const QByteArray& name, const QByteArray& fallbackFolder)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info = {};
    // A relative path, or one that is not an existing folder, counts as unset.
    const bool usable = runtime.startsWith('/') && ::stat(runtime.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    return (usable ? runtime : fallbackFolder) + '/' + name;
}

bool CBackgroundClient::IsRunning() const
{
    // Reads without taking the lock, so the answer does not wait for a replacement in progress.
    const int fd = ::open(m_pidFile.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char text[64] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    const QList<QByteArray> parts = QByteArray(text, n > 0 ? n : 0).trimmed().split(' ');
    if (parts.size() != 2)
        return false;
    bool pidOk = false, startOk = false;
    const int pid = parts[0].toInt(&pidOk);
    const unsigned long long start = parts[1].toULongLong(&startOk);
    return pidOk && startOk && pid > 1 && alive(readStat(pid), start);
}

RouteResult CBackgroundClient::Replace(const QList<QByteArray>& argv)
{
    LOG_TRACE();
    const LockedPidFile pidFile(m_pidFile);
    if (!pidFile.IsOpen()) {
        LogMessage(LogLevel::Error, "ERROR: cannot lock %s: %s", m_pidFile.constData(), std::strerror(errno));
        return RouteResult::Failed(EIO);
    }
    // Must be read before Write() below overwrites the entry; afterwards nothing would name the
    // old client.
    const auto [oldPid, oldStart] = pidFile.Read();

    const int pid = StartDetachedProgram(argv);
    // The start time is taken at once, so the wait below can tell if the pid passes to another
    // process. No readable entry counts as a client that died.
    const std::optional<ProcessStat> first = pid > 0 ? readStat(pid) : std::nullopt;
    const Settled settled = first ? waitUntilDrawn(pid, first->startTime) : Settled::Died;
    if (settled == Settled::Died) {
        LogMessage(LogLevel::Error, "ERROR: %s ended before it showed the wallpaper; the wallpaper stays as it is",
            argv.first().constData());
        return RouteResult::Failed(ECHILD);
    }
    if (settled == Settled::Busy)
        LogMessage(LogLevel::Warning, "WARN: %s is still busy after %d ms; the one before it ends now",
            argv.first().constData(), kSettleDeadlineMs);
    // A failed write does not undo the change, as the new client is already on screen; the old one
    // is still ended below.
    if (!pidFile.Write(pid, first->startTime))
        LogMessage(LogLevel::Warning, "WARN: cannot write %s: a later run will not find %s", m_pidFile.constData(),
            argv.first().constData());

    // Only the very process recorded (same pid and start time) is ended, never one that took its pid.
    if (oldPid > 0 && oldPid != pid && alive(readStat(oldPid), oldStart))
        ::kill(oldPid, SIGTERM);
    // The old client has been signalled but is not waited for, so it may still be running for a
    // moment here.
    return RouteResult::Shown();
}
