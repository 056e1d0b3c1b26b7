/*
 * Runs child programs quietly and times them, prepares private folders and reduces figures to a
 * median. TimeRun waits for the child it gets from SpawnQuiet; direct callers of SpawnQuiet have
 * to reap theirs. Children inherit `environ`, so UsePrivateFolders must run before the spawns it
 * should affect.
 */
#include "bench/common/BenchProcess.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

pid_t SpawnQuiet(const std::vector<QByteArray>& arguments)
{
    std::vector<char*> argv;
    // Borrowed pointers: `arguments` must outlive the spawn call, and its first entry names the
    // program.
    for (const QByteArray& a : arguments)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

double TimeRun(const std::vector<QByteArray>& arguments)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = SpawnQuiet(arguments);
    if (pid < 0)
        return -1;
    int status = 0;
    // A child killed by a signal counts as failed too, so a crash never passes for a fast run.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

QString UsePrivateFolders(const QString& root)
{
    const QString user = root + QStringLiteral("/data/backdrift");
    QDir().mkpath(user);
    QDir().mkpath(root + QStringLiteral("/config"));
    QDir().mkpath(root + QStringLiteral("/run"));
    // The XDG rules ask for a runtime folder that only its owner can access.
    QFile::setPermissions(
        root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/run")));
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    return user;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // For 4 values this is index 2, the third smallest.
    return values[values.size() / 2];
}
