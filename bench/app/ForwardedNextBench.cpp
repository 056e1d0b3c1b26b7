// One slide change asked of a running instance: from spawning "backdrift -next" until it has
// exited, which is after the running instance has loaded, composed and set the next slide (a
// 6000 x 4000 quality-90 JPEG on this screen). Beside it, `xwallpaper --zoom` on the same picture
// in the same run. Also the running instance's memory at rest and its peak during the changes.
#include "base/AppInfo.h"
#include "bench/common/BenchPhoto.h"
#include "bench/common/BenchProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long statusKb(pid_t pid, const char* field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 15;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside an X server: tools/with-x11.sh %s\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString user = UsePrivateFolders(dir.path());

    // Two slides of the same large photo, so every "-next" composes it.
    const QString photo = dir.path() + QStringLiteral("/photo.jpg");
    writePhotoJpeg(photo, 6000, 4000, 90);
    const QString copy = dir.path() + QStringLiteral("/photo-copy.jpg");
    QFile::copy(photo, copy);
    QFile ini(user + QStringLiteral("/backdrift.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[General]\nStartWithWindows=false\nScheduleType=Manual\n");
    ini.close();
    QFile list(dir.path() + QStringLiteral("/slides.dat"));
    list.open(QIODevice::WriteOnly);
    list.write(QFile::encodeName(photo) + "\n" + QFile::encodeName(copy) + "\n");
    list.close();

    const QByteArray program = BACKDRIFT_EXE;
    // The slide list is filled through the program's own import (sqlite3 as a tool would do too).
    {
        const QByteArray db = QFile::encodeName(user + QStringLiteral("/slidesdb"));
        const QByteArray sql = "create table slides (id integer primary key autoincrement, folderpath text, filename "
                               "text, style text); insert into slides (folderpath, filename, style) values ('"
            + QFile::encodeName(dir.path()) + "','photo.jpg',''),('" + QFile::encodeName(dir.path())
            + "','photo-copy.jpg','');";
        if (TimeRun({"sqlite3", db, sql}) < 0) {
            std::fprintf(stderr, "sqlite3 failed\n");
            return 1;
        }
    }

    const pid_t first = SpawnQuiet({program, "-hide"});
    // The first forwarded command returns once the instance is up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (TimeRun({program, "ready?"}) < 0)
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long restKb = statusKb(first, "VmRSS:");
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(first));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets the peak, so what follows is the peak of the changes
    clear.close();

    std::vector<double> forwarded, tool;
    for (int i = 0; i < runs; ++i) {
        forwarded.push_back(TimeRun({program, "-next"}));
        tool.push_back(TimeRun({"xwallpaper", "--zoom", QFile::encodeName(photo)}));
        if (forwarded.back() < 0 || tool.back() < 0) {
            std::fprintf(stderr, "a run failed\n");
            kill(first, SIGKILL);
            return 1;
        }
    }
    const long peakKb = statusKb(first, "VmHWM:");
    // After a few idle seconds the instance gives the changes' memory back; a change then starts
    // cold again, as a timed change minutes apart does.
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    const long afterKb = statusKb(first, "VmRSS:");
    std::vector<double> cold;
    for (int i = 0; i < std::min(runs, 6); ++i) {
        cold.push_back(TimeRun({program, "-next"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    }
    TimeRun({program, "-quit"});
    waitpid(first, nullptr, 0);

    const double a = Median(forwarded), b = Median(tool);
    const double c = Median(cold);
    std::printf("forwarded -next (6000x4000 JPEG)   median %7.1f ms over %d runs, one after another\n", a, runs);
    std::printf(
        "forwarded -next after idle seconds median %7.1f ms over %zu runs (memory given back)\n", c, cold.size());
    std::printf("xwallpaper --zoom, same picture    median %7.1f ms\n", b);
    std::printf("ratio                              %7.2f one after another, %.2f after idle (target 0.8 or less)\n",
        a / b, c / b);
    std::printf("running instance at rest           %7.1f MB RSS before, %.1f MB idle after the changes (target 35)\n",
        restKb / 1024.0, afterKb / 1024.0);
    std::printf("running instance peak in changes   %7.1f MB (target 80)\n", peakKb / 1024.0);
    return 0;
}
