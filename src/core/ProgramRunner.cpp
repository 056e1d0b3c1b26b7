#include "core/ProgramRunner.h"

#include "base/Log.h"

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
    LogMessage(LogLevel::Info, "DEBUG: no session bus");
}

QList<QByteArray> ChildEnvironment()
{
    QList<QByteArray> entries;
    const QByteArray prevented = QByteArray(kBusVariable) + '=' + kNoBus;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!(autolaunchPrevented() && prevented == *entry))
            entries.append(QByteArray(*entry));
    }
    return entries;
}

namespace {

// The char* array execve and posix_spawn take; it points into `list`, which must outlive it.
std::vector<char*> nullTerminated(const QList<QByteArray>& list)
{
    std::vector<char*> pointers;
    pointers.reserve(size_t(list.size()) + 1);
    for (const QByteArray& item : list)
        pointers.push_back(const_cast<char*>(item.constData()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

int RunProgram(const QList<QByteArray>& argv, int timeoutMs)
{
    LOG_TRACE();
    if (argv.isEmpty())
        return -1;
    std::vector<char*> args = nullTerminated(argv);
    const QList<QByteArray> environment = ChildEnvironment();
    std::vector<char*> envp = nullTerminated(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        LogMessage(LogLevel::Error, "ERROR: cannot start %s: %s", args[0], std::strerror(spawned));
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
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed > timeoutMs) {
            LogMessage(LogLevel::Error, "ERROR: %s did not finish within %d ms", args[0], timeoutMs);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(5000);
    }
}

QByteArray FindProgram(const QByteArray& name)
{
    if (name.isEmpty())
        return {};
    const auto runnable = [](const QByteArray& path) {
        struct stat info = {};
        return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.constData(), X_OK) == 0;
    };
    if (name.contains('/'))
        return runnable(name) ? name : QByteArray();
    for (const QByteArray& folder : qgetenv("PATH").split(':')) {
        const QByteArray candidate = (folder.isEmpty() ? QByteArray(".") : folder) + '/' + name;
        if (runnable(candidate))
            return candidate;
    }
    return {};
}

namespace {

// In the forked intermediate and the program's process only async-signal-safe calls are made: the
// argument and environment arrays are built before the fork.
[[noreturn]] void runDetached(const char* path, char* const* args, char* const* envp, int report)
{
    ::setsid();
    const pid_t pid = ::fork();
    if (pid != 0) {
        // The intermediate: tell the parent who the program is (or that the fork failed) and go.
        const int value = pid;
        [[maybe_unused]] const ssize_t n = ::write(report, &value, sizeof value);
        ::_exit(0);
    }
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    if (null > 2)
        ::close(null);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD})
        ::signal(sig, SIG_DFL);
    ::execve(path, args, envp);
    const int failure = -errno;
    [[maybe_unused]] const ssize_t n = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

} // namespace

int StartDetachedProgram(const QList<QByteArray>& argv)
{
    LOG_TRACE();
    if (argv.isEmpty())
        return -1;
    const QByteArray path = FindProgram(argv.first());
    if (path.isEmpty()) {
        LogMessage(LogLevel::Error, "ERROR: cannot start %s: not found in PATH", argv.first().constData());
        return -1;
    }
    std::vector<char*> args = nullTerminated(argv);
    const QList<QByteArray> environment = ChildEnvironment();
    std::vector<char*> envp = nullTerminated(environment);

    // The intermediate writes the program's pid; the program writes -errno only when execve fails.
    // The pipe closes with execve (O_CLOEXEC), so reading to its end waits for the program to run.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        LogMessage(LogLevel::Error, "ERROR: cannot start %s: %s", argv.first().constData(), std::strerror(errno));
        return -1;
    }
    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        ::close(report[0]);
        runDetached(path.constData(), args.data(), envp.data(), report[1]);
    }
    ::close(report[1]);
    int values[2] = {-1, 0};
    size_t got = 0;
    while (intermediate > 0 && got < sizeof values) {
        const ssize_t n = ::read(report[0], reinterpret_cast<char*>(values) + got, sizeof values - got);
        if (n > 0)
            got += size_t(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(report[0]);
    if (intermediate > 0) {
        int status = 0;
        while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) { }
    }
    const int pid = got >= sizeof(int) ? values[0] : -1;
    const int execError = got == sizeof values ? -values[1] : 0;
    if (pid <= 0 || execError != 0) {
        LogMessage(LogLevel::Error, "ERROR: cannot start %s: %s", argv.first().constData(),
            std::strerror(execError ? execError
                    : pid < 0       ? errno
                                    : ECHILD));
        return -1;
    }
    return pid;
}
