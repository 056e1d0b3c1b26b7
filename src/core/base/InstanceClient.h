#pragma once

#include <string>

// One running instance per user. The first instance holds an flock() on
// $XDG_RUNTIME_DIR/<app id>.lock for its whole life (the kernel drops it if the process dies, so a
// lock is never stale) and listens on $XDG_RUNTIME_DIR/<app id>.sock (mode 0600). A later start
// connects there, hands over its command line and blocks until the first instance has executed it.
// Without a usable runtime folder both live in /tmp as <app id>-<uid>.lock/.sock.
//
// This side is plain POSIX: a later start loads no Qt library and opens no display connection.
struct InstancePaths
{
    std::string lock;
    std::string socket;
};
InstancePaths GetInstancePaths();

// Frame of a forwarded command line: 4 magic bytes, a little-endian 32-bit length, the text.
inline constexpr char ForwardMagic[4] = {'B', 'D', 'F', 'W'};

class CInstanceLock
{
public:
    CInstanceLock() = default;
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;
    ~CInstanceLock();

    // Takes the lock without waiting; true when this process now holds it.
    bool TryAcquire(const std::string& path);
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

class CInstanceClient
{
public:
    CInstanceClient() = default;
    CInstanceClient(const CInstanceClient&) = delete;
    CInstanceClient& operator=(const CInstanceClient&) = delete;
    ~CInstanceClient();

    // Connects when a first instance of the same user listens at `path`.
    bool Connect(const std::string& path);
    bool IsConnected() const { return m_fd >= 0; }

    // Sends the command line (cut to the forwarding limit) and waits until the first instance has
    // executed it or has ended. False when the message could not be sent.
    bool Forward(const std::string& commandLine);

private:
    int m_fd = -1;
};

enum class InstanceRole { First, Second, NotFound };

// Decides the role: the lock holder is the first instance; otherwise connect to it, retrying while
// the holder is still setting up its socket. A holder that dies meanwhile hands the lock on to us.
InstanceRole AcquireOrConnect(
    const InstancePaths& paths, CInstanceLock& lock, CInstanceClient& client, int timeoutMs = 10000);

// True when the peer of a connected local socket runs as this process's user.
bool PeerIsSameUser(int fd);
