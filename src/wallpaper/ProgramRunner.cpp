/*
 * Starts a child program and polls for its exit, and decides whether this process and its children
 * see a session bus address. The bus half keeps its state in two places: the environment variable
 * itself and a flag saying that this process put the placeholder there.
 * PreventSessionBusAutolaunch sets both, SessionBusKnown then treats the placeholder as no bus,
 * and ChildEnvironment removes it from what RunProgram hands to a child.
 */
#include "ProgramRunner.h"

#include "Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kBusVariable = "DBUS_SESSION_BUS_ADDRESS";
// An address of a transport neither libdbus nor GIO knows: connecting fails at once.
constexpr const char* kNoBus = "disabled:";

bool& autolaunchPrevented()
{
    static bool prevented = false;
    return prevented;
}

} // namespace

bool SessionBusKnown()
{
    // The placeholder counts as no bus only when this process set it; the same text inherited from
    // a parent counts as an address.
    const QByteArray address = qgetenv(kBusVariable);
    if (!address.isEmpty())
        return !(autolaunchPrevented() && address == kNoBus);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info = {};
    return runtime.startsWith('/') && ::stat((runtime + "/bus").constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void PreventSessionBusAutolaunch()
{
    if (SessionBusKnown())
        return;
    qputenv(kBusVariable, kNoBus);
    autolaunchPrevented() = true;
    LogMessage("DEBUG: no session bus");
}

QList<QByteArray> ChildEnvironment()
{
    QList<QByteArray> entries;
    const QByteArray prevented = QByteArray(kBusVariable) + '=' + kNoBus;
    for (char** entry = environ; entry && *entry; ++entry) {
        // The whole "NAME=value" entry is compared, so an address set to something else later
        // still reaches the child.
        if (!(autolaunchPrevented() && prevented == *entry))
            entries.append(QByteArray(*entry));
    }
    return entries;
}

int RunProgram(const QList<QByteArray>& argv, int timeoutMs)
{
    LOG_TRACE();
    if (argv.isEmpty())
        return -1;
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    // envp only borrows pointers into this list, so the list has to live until the spawn below.
    const QList<QByteArray> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (const QByteArray& e : environment)
        envp.push_back(const_cast<char*>(e.constData()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself and does not report through errno.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        LogMessage("ERROR: cannot start %s: %s", args[0], std::strerror(spawned));
        return -1;
    }
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR)
            return -1;
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 1.9 s to 3.1 s gives 2000 - 800 = 1200 ms.
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed > timeoutMs) {
            LogMessage("ERROR: %s did not finish within %d ms", args[0], timeoutMs);
            kill(pid, SIGKILL);
            // Reaps the killed child, which would otherwise remain a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(5000);
    }
}
