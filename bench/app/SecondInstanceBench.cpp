// Wall time of a later start while a first instance runs: from spawning "backdrift -hide" until it
// has exited (its command line executed by the first instance). Also the take-over time after the
// first instance is killed with SIGKILL: from spawning a new start until it holds the lock.
#include "base/AppInfo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The child inherits this process's environment through environ, so variables set with qputenv
// before the call reach it. posix_spawn does no PATH search, so `program` has to be a path. A null
// `argument` ends argv right after the program name. The caller has to reap the returned pid with
// waitpid.
pid_t spawn(const char* argument, const char* program = BACKDRIFT_EXE)
{
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value, so sorting leaves the caller's vector in run order. They must not be
// empty. With 50 samples the median is index 25 and p90 index 45 of the sorted values.
void report(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    std::printf("%-34s runs %3zu  median %7.2f ms  p90 %7.2f ms  min %7.2f ms  max %7.2f ms\n", what, n, samples[n / 2],
        samples[n * 9 / 10], samples.front(), samples.back());
}

// A log that cannot be opened counts as 0, so this can be polled before the file exists.
int countIn(const QString& path, const QByteArray& needle)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count(needle)) : 0;
}

// Tests the condition before the clock, so one that already holds returns without sleeping. The
// 200 µs sleep, plus the cost of `done` itself, is the resolution of a time measured through it.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and so gives the minimum of 20 runs.
    const int runs = argc > 1 ? std::max(20, std::atoi(argv[1])) : 50;
    QTemporaryDir dir;
    for (const char* sub : {"/data/backdrift", "/config", "/run"})
        QDir().mkpath(dir.path() + QLatin1String(sub));
    QFile::setPermissions(
        dir.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Has to come before the first spawn, since a child gets its copy of the environment at that
    // moment.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path() + QStringLiteral("/run")));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // loglevel 2 so the take-over moment can be seen in the log.
    QFile ini(dir.path() + QStringLiteral("/data/backdrift/backdrift.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[General]\nloglevel=2\n");
    ini.close();
    const QString log = dir.path() + QStringLiteral("/data/backdrift/backdrift.log");
    const QString socket
        = dir.path() + QStringLiteral("/run/") + QLatin1String(AppInfo::AppId) + QStringLiteral(".sock");

    pid_t first = spawn("-hide");
    // A later start launched before the first one listens would have no instance to forward to.
    if (!waitUntil([&] { return QFile::exists(socket); }, 10000)) {
        std::fprintf(stderr, "the first instance did not start\n");
        return 1;
    }
    std::vector<double> later;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const pid_t pid = spawn("-hide");
        int status = 0;
        // Blocks until the child has exited, so the sample covers its whole life; the status is
        // judged only after the time is taken.
        waitpid(pid, &status, 0);
        later.push_back(msSince(start));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "a later start failed\n");
            return 1;
        }
    }
    report("later start, forwarded -hide", later);

    // The floor on this machine right now: spawning a process that does nothing.
    std::vector<double> floor;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const pid_t pid = spawn(nullptr, "/bin/true");
        waitpid(pid, nullptr, 0);
        floor.push_back(msSince(start));
    }
    report("spawn of /bin/true (floor)", floor);

    std::vector<double> takeover;
    // As `runs` is at least 20, this makes 20 take-overs whatever was asked for.
    for (int i = 0; i < std::min(runs, 20); ++i) {
        kill(first, SIGKILL);
        // Reaping the killed process before the clock starts keeps its dying out of the sample.
        waitpid(first, nullptr, 0);
        // The log still holds the lines of earlier starts, so only an increase counts: with 3
        // before, the wait ends at 4.
        const int before = countIn(log, "bAlreadyRunning: FALSE");
        const auto start = Clock::now();
        first = spawn("-hide");
        if (!waitUntil([&] { return countIn(log, "bAlreadyRunning: FALSE") > before; }, 10000)) {
            std::fprintf(stderr, "no take-over\n");
            return 1;
        }
        takeover.push_back(msSince(start));
        waitUntil([&] { return QFile::exists(socket); }, 10000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    report("take-over after kill -9", takeover);
    kill(first, SIGKILL);
    // Reaped before `dir` goes out of scope, so no instance is still using the folders when they
    // are deleted.
    waitpid(first, nullptr, 0);
    return 0;
}
