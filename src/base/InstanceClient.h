#pragma once

#include <string>
#include <vector>

// One running instance per user. The first instance holds an flock() on
// $XDG_RUNTIME_DIR/<app id>.lock for its whole life (the kernel drops it if the process dies, so a
// lock is never stale) and listens on $XDG_RUNTIME_DIR/<app id>.sock (mode 0600). A later start
// connects there, hands over its command line and waits until the first instance has executed it.
// Without a usable runtime folder both live in a folder of this user alone, as instance.lock and
// instance.sock: /tmp/<app id>-<uid>, else <cache folder>/<app id>. A folder that is a link,
// belongs to someone else or lets others in is refused and the next place is used, so nobody can
// take the names first.
//
// This side is plain POSIX: a later start loads no Qt library and opens no display connection.
struct InstancePaths
{
    std::string lock; // empty when no place could be used
    std::string socket;
    std::vector<std::string> refused; // the places passed over, each with why
};

// Where the lock and socket may live, in order of preference.
struct InstanceFolders
{
    std::string runtime;   // $XDG_RUNTIME_DIR
    std::string temporary; // "/tmp"
    std::string cache;     // $XDG_CACHE_HOME, else $HOME/.cache
    static InstanceFolders FromEnvironment();
};
// Creates the private folder where needed.
InstancePaths InstancePathsFor(const InstanceFolders& folders);
InstancePaths GetInstancePaths();

// Frame of a forwarded command line: 4 magic bytes, a little-endian 32-bit length, the text.
inline constexpr char ForwardMagic[4] = {'B', 'D', 'F', 'W'};

// The instance's answers, one byte each (a failure answer is followed by its text). While it works on a command line
// (its own or one queued before it) it sends AnswerAlive every HeartbeatMs; then AnswerDone, or AnswerDoneQuitting when
// the command line ended the program: the end of the stream then follows once its process is gone.
inline constexpr char AnswerAlive = '.';
inline constexpr char AnswerDone = 'K';
inline constexpr char AnswerDoneQuitting = 'Q';
// The command line ran but something it did failed (a change that could not be made or saved):
// the failure's text follows, one line ended by '\n', at most MaxFailureText bytes. After
// AnswerFailedQuitting the end of the stream follows as after AnswerDoneQuitting.
inline constexpr char AnswerFailed = 'F';
inline constexpr char AnswerFailedQuitting = 'X';
inline constexpr size_t MaxFailureText = 1000;
inline constexpr int HeartbeatMs = 1000;
// A later start gives up after this long without a byte from the instance (or without reaching it).
inline constexpr int SilenceTimeoutMs = 10000;

enum class LockResult { Acquired, HeldByOther, Unusable };

class CInstanceLock
{
public:
    CInstanceLock() = default;
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;
    ~CInstanceLock();

    // Takes the lock without waiting. Unusable: the file cannot be created or opened, is no
    // regular file of this user, or cannot be locked; Problem() says why.
    LockResult Take(const std::string& path);
    bool TryAcquire(const std::string& path) { return Take(path) == LockResult::Acquired; }
    bool IsHeld() const { return m_fd >= 0; }
    const std::string& Problem() const { return m_problem; }

private:
    int m_fd = -1;
    std::string m_problem;
};

// True when `fd` is a regular file owned by this process's user. In a shared folder such as /tmp
// a lock file may have been planted by someone else.
bool IsOwnRegularFile(int fd);

enum class ForwardResult {
    Done,       // executed (after a quitting command line: and the instance has ended)
    Failed,     // executed, but it reported a failure; Problem() holds its text
    SendFailed, // the command line could not be handed over
    Lost,       // the connection ended before the instance said it was done: it died meanwhile
    NoAnswer,   // no sign of life for the silence time-out: the instance is stopped or hangs
    NotEnded,   // executed a quitting command line but its process did not end in time
};

class CInstanceClient
{
public:
    CInstanceClient() = default;
    CInstanceClient(const CInstanceClient&) = delete;
    CInstanceClient& operator=(const CInstanceClient&) = delete;
    ~CInstanceClient();

    // Connects when a first instance of the same user listens at `path`; never blocks.
    bool Connect(const std::string& path);
    bool IsConnected() const { return m_fd >= 0; }
    // Why the last Connect() or Forward() failed.
    const std::string& Problem() const { return m_problem; }

    // Sends the command line (cut to the forwarding limit) and waits until the first instance has
    // executed it, for as long as it keeps sending signs of life.
    ForwardResult Forward(const std::string& commandLine, int silenceTimeoutMs = SilenceTimeoutMs);

private:
    ForwardResult awaitAnswer(int silenceTimeoutMs);

    int m_fd = -1;
    std::string m_problem;
};

enum class InstanceRole {
    First,            // holds the lock
    FirstWithoutLock, // the lock file is unusable and nobody answers on the socket
    Second,           // connected to the running instance
    Unreachable,      // another process holds the lock but could not be reached in time
};

// Decides the role: the lock holder is the first instance; otherwise connect to it, retrying while
// the holder is still setting up its socket. A holder that dies meanwhile hands the lock on to us.
InstanceRole AcquireOrConnect(
    const InstancePaths& paths, CInstanceLock& lock, CInstanceClient& client, int timeoutMs = SilenceTimeoutMs);

// True when the peer of a connected local socket runs as this process's user.
bool PeerIsSameUser(int fd);
