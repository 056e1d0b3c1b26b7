// A forwarded change to a 24-megapixel photograph as HEIC, AVIF and JPEG XL against the same
// photograph as JPEG, as the user asks for it: the real program runs as a first instance (private XDG
// folders, the X11 root route, a manual schedule) and each change is `backdrift -goto N`, timed from
// its spawn until it exits (the running instance answers once it has loaded, composed, written and
// set the slide). Each change waits until the instance has composed its next slide ahead, so that
// no composition runs beside the one measured, and is never to the slide composed ahead.
#include "bench/common/BenchPhoto.h"
#include "bench/common/BenchProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool encode(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

int count(const QString& log, const QByteArray& needle)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count(needle)) : 0;
}

// Waits (at most 30 s) until the log holds more than `before` records of `needle`.
bool waitForLog(const QString& log, const QByteArray& needle, int before)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (count(log, needle) <= before) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside an X server: tools/with-x11.sh %s [runs]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString user = UsePrivateFolders(dir.path());

    // Each photograph as a quality-90 JPEG, and as HEIC, AVIF and JPEG XL made from it by the
    // formats' own encoders at settings of about its quality (those of bench_wallpaper_formats).
    const char* photos[] = {"smooth", "detailed"};
    const char* formats[] = {"jpg", "heic", "avif", "jxl"};
    const char* names[] = {"JPEG", "HEIC", "AVIF", "JPEG XL"};
    QByteArray rows;
    for (const char* photo : photos) {
        const QString base = dir.path() + QLatin1Char('/') + QLatin1String(photo);
        const QString jpeg = base + QStringLiteral(".jpg");
        if (qstrcmp(photo, "smooth") == 0)
            writePhotoJpeg(jpeg, 6000, 4000, 90);
        else
            writeDetailedPhotoJpeg(jpeg, 6000, 4000, 90);
        if (!encode(QStringLiteral("heif-enc"),
                {QStringLiteral("-q"), QStringLiteral("85"), jpeg, QStringLiteral("-o"),
                    base + QStringLiteral(".heic")})
            || !encode(QStringLiteral("avifenc"),
                {QStringLiteral("-j"), QStringLiteral("all"), QStringLiteral("-s"), QStringLiteral("6"),
                    QStringLiteral("--min"), QStringLiteral("10"), QStringLiteral("--max"), QStringLiteral("30"), jpeg,
                    base + QStringLiteral(".avif")})
            || !encode(QStringLiteral("cjxl"),
                {jpeg, base + QStringLiteral(".jxl"), QStringLiteral("--lossless_jpeg=0"), QStringLiteral("-d"),
                    QStringLiteral("1")}))
            return 1;
        for (const char* format : formats) {
            if (!rows.isEmpty())
                rows += ',';
            rows += "('" + QFile::encodeName(dir.path()) + "','" + photo + '.' + format + "','')";
        }
    }
    QFile ini(user + QStringLiteral("/backdrift.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[General]\nStartWithWindows=false\nScheduleType=Manual\nWatchFolders=false\nloglevel=2\n");
    ini.close();
    const QByteArray db = QFile::encodeName(user + QStringLiteral("/slidesdb"));
    if (TimeRun({"sqlite3", db,
            "create table slides (id integer primary key autoincrement, folderpath text, filename text, style "
            "text); insert into slides (folderpath, filename, style) values "
                + rows + ";"})
        < 0) {
        std::fprintf(stderr, "sqlite3 failed\n");
        return 1;
    }

    const QByteArray program = BACKDRIFT_EXE;
    const QString log = user + QStringLiteral("/backdrift.log");
    const pid_t first = SpawnQuiet({program, "-hide"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (TimeRun({program, "ready?"}) < 0)
        return 1;
    // The start composes a slide ahead: the first measurement waits for it.
    waitForLog(log, "Next slide ready", 0);

    // times[photo][format]
    std::vector<double> times[2][4];
    // Never the slide after the one before (that is the slide composed ahead), round and round.
    const int order[] = {1, 3, 5, 7, 2, 4, 8, 6};
    for (int run = 0; run < runs; ++run) {
        for (const int slide : order) {
            const int ready = count(log, "Next slide ready");
            const double ms = TimeRun({program, "-goto", QByteArray::number(slide)});
            if (ms < 0 || !waitForLog(log, "Next slide ready", ready)) {
                std::fprintf(stderr, "the change to slide %d failed\n", slide);
                TimeRun({program, "-quit"});
                waitpid(first, nullptr, 0);
                return 1;
            }
            times[(slide - 1) / 4][(slide - 1) % 4].push_back(ms);
        }
    }
    if (count(log, "Slide composed ahead:") != 0)
        std::printf("note: a change published a slide composed ahead; its figure is not a composition\n");
    TimeRun({program, "-quit"});
    waitpid(first, nullptr, 0);

    std::printf("forwarded -goto N to a 6000 x 4000 photograph (AUTOFIT, the X11 root), median of %d runs\n", runs);
    std::printf("%-9s %10s %10s %10s %10s   (each against JPEG)\n", "photo", names[0], names[1], names[2], names[3]);
    for (int photo = 0; photo < 2; ++photo) {
        const double jpeg = Median(times[photo][0]);
        std::printf("%-9s", photos[photo]);
        for (int format = 0; format < 4; ++format)
            std::printf(" %7.1f ms", Median(times[photo][format]));
        std::printf("   (x%.1f, x%.1f, x%.1f)\n", Median(times[photo][1]) / jpeg, Median(times[photo][2]) / jpeg,
            Median(times[photo][3]) / jpeg);
    }
    std::printf("files:");
    for (const char* photo : photos)
        for (const char* format : formats)
            std::printf(" %s.%s %.1f MB", photo, format,
                double(QFileInfo(
                    dir.path() + QLatin1Char('/') + QLatin1String(photo) + QLatin1Char('.') + QLatin1String(format))
                           .size())
                    / 1e6);
    std::printf("\n");
    return 0;
}
