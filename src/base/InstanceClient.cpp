/*
 * Decides whether this process becomes the running instance or hands its command line to the one
 * already there. AcquireOrConnect() tries CInstanceLock::Take() and CInstanceClient::Connect() in
 * turn until the role is settled or time runs out. A process that became second calls Forward(),
 * which sends one frame and then lets awaitAnswer() read the answer bytes until the outcome is
 * known. The lock and the client each own one descriptor, closed in the destructor, and keep the
 * text of a problem in m_problem. Waits on the socket run against monotonic deadlines in
 * waitReady().
 */
#include "base/InstanceClient.h"

#include "base/AppInfo.h"
#include "base/CommandLineText.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

// One byte of sun_path is kept back for the terminating zero.
constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// Refuses a path that is too long instead of shortening it, since a shortened path would name a
// different socket. The memset() supplies the zero after the copied path.
bool fillAddress(const std::string& path, sockaddr_un& address)
{
    if (path.empty() || path.size() > kMaxSocketPath)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The monotonic clock does not jump when the system time is set, so a deadline can neither pass
// early nor be put off by a clock change.
int64_t monotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string errorText(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// Waits until `fd` is ready for `events` or `deadline` (monotonic ms) has passed; false then.
bool waitReady(int fd, short events, int64_t deadline)
{
    for (;;) {
        // Computed afresh on each round, so a poll() interrupted by signals does not lengthen the
        // total wait.
        const int64_t left = deadline - monotonicMs();
        if (left <= 0)
            return false;
        pollfd p {fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        // A hang-up or socket error also makes poll() return a positive count; the caller's next
        // send() or recv() then finds out which it was.
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true; // let the following call report the error
    }
}

} // namespace

bool PeerIsSameUser(int fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

CInstanceLock::~CInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool IsOwnRegularFile(int fd)
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

// Keeps the descriptor open on success, because the flock() lasts as long as the open file does. A
// second call on a held lock returns Acquired at once without looking at `path`. HeldByOther
// leaves m_problem untouched, as it is an expected outcome.
LockResult CInstanceLock::Take(const std::string& path)
{
    if (m_fd >= 0)
        return LockResult::Acquired;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. O_CLOEXEC
    // keeps the descriptor out of programs started later, which would otherwise go on holding the
    // lock after this process has ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_problem = errorText(("cannot open " + path).c_str(), errno);
        return LockResult::Unusable;
    }
    if (!IsOwnRegularFile(fd)) {
        ::close(fd);
        m_problem = path + " is not a regular file of this user";
        return LockResult::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return LockResult::HeldByOther;
        m_problem = errorText(("cannot lock " + path).c_str(), error);
        return LockResult::Unusable;
    }
    m_fd = fd;
    m_problem.clear();
    return LockResult::Acquired;
}

CInstanceClient::~CInstanceClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CInstanceClient::Connect(const std::string& path)
{
    sockaddr_un address {};
    if (!fillAddress(path, address)) {
        m_problem = "unusable socket path " + path;
        return false;
    }
    // Non-blocking: a full backlog (an instance that stopped accepting) must not block us.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_problem = errorText("socket", errno);
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        m_problem = errorText(("cannot connect to " + path).c_str(), errno);
        ::close(fd);
        return false;
    }
    if (!PeerIsSameUser(fd)) {
        m_problem = path + " belongs to another user";
        ::close(fd);
        return false;
    }
    // An earlier connection is given up only after the new one has passed the user check, so a
    // failed Connect() leaves it in place.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}

ForwardResult CInstanceClient::Forward(const std::string& commandLine, int silenceTimeoutMs)
{
    if (m_fd < 0) {
        m_problem = "not connected";
        return ForwardResult::SendFailed;
    }
    // Cut before the length is computed, so the length field matches the bytes that follow it.
    const std::string text = CutCommandLineText(commandLine, AppInfo::MaxForwardedCommandLine);
    std::string frame(ForwardMagic, 4);
    const uint32_t length = static_cast<uint32_t>(text.size());
    // Lowest byte first, whatever the machine's byte order: a length of 259 (0x103) is sent as 03
    // 01 00 00.
    for (int i = 0; i < 4; ++i)
        frame += static_cast<char>((length >> (8 * i)) & 0xFF);
    frame += text;
    // Set once for the whole frame: a partly accepted send does not extend it. The wait for the
    // answer gets a fresh deadline.
    const int64_t deadline = monotonicMs() + silenceTimeoutMs;
    for (size_t sent = 0; sent < frame.size();) {
        // Without MSG_NOSIGNAL a peer that has closed the connection would end this process by
        // SIGPIPE instead of giving an EPIPE error to report.
        const ssize_t n = ::send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_problem = errorText("cannot send the command line", errno);
            return ForwardResult::SendFailed;
        }
        if (!waitReady(m_fd, POLLOUT, deadline)) {
            m_problem = "the running instance does not take the command line";
            return ForwardResult::NoAnswer;
        }
    }
    return awaitAnswer(silenceTimeoutMs);
}

// Reads the answers byte by byte, with flags that outlive a single recv(), since a failure text
// may arrive in pieces. "..K" returns Done at the K. "Fdisk full\n" returns Failed at the line
// break with "disk full" in m_problem. After Q, or after X and its text, the loop goes on until
// the stream ends, and then returns Done or Failed.
ForwardResult CInstanceClient::awaitAnswer(int silenceTimeoutMs)
{
    bool quitting = false;
    bool failed = false;
    bool readingFailure = false; // inside the text that follows a failure answer
    std::string failure;
    int64_t deadline = monotonicMs() + silenceTimeoutMs;
    for (;;) {
        if (!waitReady(m_fd, POLLIN, deadline)) {
            m_problem = quitting
                ? "the running instance executed the command line but did not end"
                : "the running instance gave no sign of life for " + std::to_string(silenceTimeoutMs / 1000) + " s";
            return quitting ? ForwardResult::NotEnded : ForwardResult::NoAnswer;
        }
        char answers[256];
        const ssize_t n = ::recv(m_fd, answers, sizeof answers, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            // A stream that ends inside a failure text is reported as Lost, even after a quitting
            // answer, because the text is incomplete.
            if (quitting && !readingFailure) { // its process has ended
                m_problem = failure;
                return failed ? ForwardResult::Failed : ForwardResult::Done;
            }
            m_problem = n == 0 ? "the running instance ended before it finished the command line"
                               : errorText("the connection to the running instance broke", errno);
            return ForwardResult::Lost;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = answers[i];
            if (readingFailure) {
                if (c != '\n') {
                    // Text beyond the limit is dropped but still consumed up to the line break;
                    // otherwise its characters would be taken for answer bytes.
                    if (failure.size() < MaxFailureText)
                        failure += c;
                    continue;
                }
                readingFailure = false;
                if (!quitting) {
                    m_problem = failure;
                    return ForwardResult::Failed;
                }
            } else if (c == AnswerDone && !quitting) {
                return ForwardResult::Done;
            } else if (c == AnswerFailed || c == AnswerFailedQuitting) {
                failed = readingFailure = true;
                quitting = quitting || c == AnswerFailedQuitting;
            } else {
                // Heartbeats and unknown bytes end up here and change nothing; their effect is the
                // renewed deadline below.
                quitting = quitting || c == AnswerDoneQuitting;
            }
        }
        // Any received data starts the silence period again, so a long command line may run far
        // beyond silenceTimeoutMs as long as heartbeats arrive.
        deadline = monotonicMs() + silenceTimeoutMs;
    }
}

// With empty paths, open() fails and Connect() refuses the address, so the result is
// FirstWithoutLock without any waiting. The deadline is checked after an attempt, so even a
// timeout of 0 tries the lock and the socket once.
InstanceRole AcquireOrConnect(const InstancePaths& paths, CInstanceLock& lock, CInstanceClient& client, int timeoutMs)
{
    const int64_t deadline = monotonicMs() + timeoutMs;
    for (;;) {
        switch (lock.Take(paths.lock)) {
        case LockResult::Acquired:
            return InstanceRole::First;
        case LockResult::Unusable:
            // Nobody can hold this lock; still hand over to an instance that answers.
            return client.Connect(paths.socket) ? InstanceRole::Second : InstanceRole::FirstWithoutLock;
        case LockResult::HeldByOther:
            break;
        }
        if (client.Connect(paths.socket))
            return InstanceRole::Second;
        // The holder is still starting and has not bound its socket yet.
        if (monotonicMs() >= deadline)
            return InstanceRole::Unreachable;
        ::usleep(2000);
    }
}
