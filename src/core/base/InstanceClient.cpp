/*
 * Decides whether this process is the first instance and, if not, hands its command line to the
 * one that is. GetInstancePaths names a lock file and a socket, AcquireOrConnect tries both until
 * one succeeds or time runs out, and a connected client then sends its text with Forward. The lock
 * and the connection last as long as the descriptors held by CInstanceLock and CInstanceClient, so
 * the lock object must live as long as the instance does.
 */
#include "InstanceClient.h"

#include "AppInfo.h"
#include "CommandLineText.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

// One byte is kept back for the terminating zero, which the memset in fillAddress supplies.
constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    if (path.empty() || path.size() > kMaxSocketPath)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error; otherwise SIGPIPE would by default
        // end the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Unaffected by changes to the wall clock, so a deadline built on it cannot jump.
int64_t monotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

bool PeerIsSameUser(int fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

InstancePaths GetInstancePaths()
{
    const std::string id = AppInfo::AppId;
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime = value ? value : "";
    struct stat st = {};
    // The 6 is the length of "/" plus ".sock". A runtime folder too long for a socket address
    // falls back to /tmp, where the user id in the name keeps users apart.
    if (!runtime.empty() && runtime.front() == '/' && ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
        && runtime.size() + id.size() + 6 <= kMaxSocketPath) {
        return {runtime + '/' + id + ".lock", runtime + '/' + id + ".sock"};
    }
    const std::string base = "/tmp/" + id + '-' + std::to_string(::getuid());
    return {base + ".lock", base + ".sock"};
}

CInstanceLock::~CInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CInstanceLock::TryAcquire(const std::string& path)
{
    if (m_fd >= 0)
        return true;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st = {};
    // In a shared folder such as /tmp the file may have been planted by someone else.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open because closing it releases the flock. A lock file left behind by
    // an ended process therefore does not block the next start.
    m_fd = fd;
    return true;
}

CInstanceClient::~CInstanceClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CInstanceClient::Connect(const std::string& path)
{
    sockaddr_un address {};
    if (!fillAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !PeerIsSameUser(fd)) {
        ::close(fd);
        return false;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}

bool CInstanceClient::Forward(const std::string& commandLine)
{
    if (m_fd < 0)
        return false;
    const std::string text = CutCommandLineText(commandLine, AppInfo::MaxForwardedCommandLine);
    // The frame is four magic bytes, the length with its lowest byte first, then the text: a
    // length of 300 is sent as 2C 01 00 00.
    std::string frame(ForwardMagic, 4);
    const uint32_t length = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        frame += static_cast<char>((length >> (8 * i)) & 0xFF);
    frame += text;
    if (!writeAll(m_fd, frame.data(), frame.size()))
        return false;
    // The answer is one byte once the command line has run, or the end of the stream when the
    // first instance ended (after "-quit", or if it died).
    char answer = 0;
    for (;;) {
        const ssize_t n = ::recv(m_fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return true;
    }
}

InstanceRole AcquireOrConnect(const InstancePaths& paths, CInstanceLock& lock, CInstanceClient& client, int timeoutMs)
{
    const int64_t deadline = monotonicMs() + timeoutMs;
    for (;;) {
        // The lock comes first in each round, so when its holder ends during the wait this process
        // can take its place. A timeout of 0 still gives one try at each.
        if (lock.TryAcquire(paths.lock))
            return InstanceRole::First;
        if (client.Connect(paths.socket))
            return InstanceRole::Second;
        // The holder is still starting and has not bound its socket yet.
        if (monotonicMs() >= deadline)
            return InstanceRole::NotFound;
        ::usleep(1000);
    }
}
