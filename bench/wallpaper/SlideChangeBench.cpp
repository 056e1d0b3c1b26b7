// One slide change in process (load, compose, write slide.bmp, set the X11 root) against the
// physical floor measured in the same run and against xwallpaper, feh and hsetroot on the same
// picture and display. Run inside an X server of the wanted size, for example
//   tools/with-x11.sh --no-panel --size 1920x1080 build/release/bin/bench_wallpaper_slide
#include "ActiveDesktop.h"
#include "BmpWriter.h"
#include "DesktopSource.h"
#include "ImageFile.h"
#include "IniFile.h"
#include "SlideApplier.h"
#include "SlideStyle.h"
#include "X11RootRoute.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchFloor.h"
#include "BenchPhoto.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>

#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The floor of floor A/B: the whole picture fitted to the screen (no margin), centred.
bool floorChange(const QString& picture, const QString& clone, QSize screen, bool powersOfTwoOnly)
{
    const double scale = std::min(double(screen.width()) / 6000, double(screen.height()) / 4000);
    FloorPlan plan;
    plan.drawn = QSize(int(6000 * scale), int(4000 * scale));
    plan.at = QPoint((screen.width() - plan.drawn.width()) / 2, (screen.height() - plan.drawn.height()) / 2);
    plan.powersOfTwoOnly = powersOfTwoOnly;
    return FloorChange(picture, clone, screen, plan);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long childPeakKb()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// Runs a program `runs` times; median wall time (ms) and the peak memory of one run (KiB).
std::pair<double, long> timeProgram(const QString& program, const QStringList& arguments, int runs)
{
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<QByteArray> bytes;
            bytes.push_back(QFile::encodeName(program));
            for (const QString& a : arguments)
                bytes.push_back(QFile::encodeName(a));
            std::vector<char*> argv;
            for (QByteArray& b : bytes)
                argv.push_back(b.data());
            argv.push_back(nullptr);
            const int devnull = ::open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage {};
        wait4(pid, &status, 0, &usage);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        peak = std::max(peak, long(usage.ru_maxrss));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return {-1, 0};
    }
    return {median(times), peak};
}

// Where the time of one AUTOFIT change goes: the program's own steps timed one by one beside the
// floor's, each the median of `runs`.
void printStages(const QString& jpeg, const QString& clone, QSize screen, int runs)
{
    const QSize fitted(screen.height() * 3 / 2 <= screen.width() ? QSize(screen.height() * 3 / 2, screen.height())
                                                                 : QSize(screen.width(), screen.width() * 2 / 3));
    std::vector<double> open, decode, scale, compose, save, root, fDecode, fScale;
    auto ms = [](QElapsedTimer& t) {
        const double v = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        return v;
    };
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer t;
        t.start();
        CImageFile file;
        file.Open(QFile::encodeName(jpeg));
        const double o = ms(t);
        DecodedPicture picture;
        file.Decode(fitted, QRect(), screen, picture);
        const double d = ms(t);
        const QImage scaled = picture.image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double sc = ms(t);
        QImage canvas(screen, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            QPainter painter(&canvas);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(
                QPoint((screen.width() - fitted.width()) / 2, (screen.height() - fitted.height()) / 2), scaled);
        }
        const double c = ms(t);
        SaveBitmapFile(canvas, clone);
        const double sv = ms(t);
        CX11RootRoute route;
        unsigned error = 0;
        route.SetWallpaper(QFile::encodeName(clone), 0, &canvas, error);
        const double r = ms(t);
        QFile in(jpeg);
        in.open(QIODevice::ReadOnly);
        const QByteArray data = in.readAll();
        t.restart();
        const QImage floorDecoded = FloorDecode(data, QRect(), fitted, false).image;
        const double fd = ms(t);
        const QImage floorScaled = floorDecoded.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double fs = ms(t);
        if (i == 0)
            continue; // warm-up
        open.push_back(o);
        decode.push_back(d);
        scale.push_back(sc);
        compose.push_back(c);
        save.push_back(sv);
        root.push_back(r);
        fDecode.push_back(fd);
        fScale.push_back(fs);
        if (i == runs)
            std::printf("decoded %d x %d, floor decoded %d x %d, fitted %d x %d\n", picture.image.width(),
                picture.image.height(), floorDecoded.width(), floorDecoded.height(), fitted.width(), fitted.height());
    }
    std::printf("%-44s %9.1f ms\n", "stage: read + inspect (CImageFile::Open)", median(open));
    std::printf("%-44s %9.1f ms\n", "stage: decode (CImageFile::Decode)", median(decode));
    std::printf("%-44s %9.1f ms\n", "stage: area resample", median(scale));
    std::printf("%-44s %9.1f ms\n", "stage: canvas fill + draw", median(compose));
    std::printf("%-44s %9.1f ms\n", "stage: SaveBitmapFile", median(save));
    std::printf("%-44s %9.1f ms\n", "stage: root route", median(root));
    std::printf("%-44s %9.1f ms\n", "floor stage: libjpeg M/8 decode", median(fDecode));
    std::printf("%-44s %9.1f ms\n", "floor stage: area resample", median(fScale));
}

} // namespace

int main(int argc, char** argv)
{
    // Child mode: one slide change (app or floor) in a fresh process, for its peak memory.
    if (argc == 5 && std::strcmp(argv[1], "--once") == 0) {
        QGuiApplication app(argc, argv);
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
        const QString picture = QString::fromLocal8Bit(argv[3]);
        const QString clone = QString::fromLocal8Bit(argv[4]);
        if (std::strcmp(argv[2], "floor") == 0) {
            const Rect s = GetDesktopRects().screen;
            return floorChange(picture, clone, QSize(s.width(), s.height()), false) ? 0 : 1;
        }
        CIniFile ini;
        ini.Init(clone + QStringLiteral(".ini"), QStringLiteral("General"));
        CActiveDesktop desktop;
        desktop.InitActiveDesktop(ini);
        CSlideComposer composer;
        ApplySlideInput input;
        input.sourcePath = QFile::encodeName(picture);
        input.storedStyle = QString::fromLatin1(argv[2]);
        input.clonePath = clone;
        input.horizontalAlign = input.verticalAlign = QStringLiteral("CENTER");
        input.desktop = GetDesktopRects();
        return ApplySlide(ini, composer, desktop, input).set ? 0 : 1;
    }

    QGuiApplication app(argc, argv);
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString jpeg = dir.path() + QStringLiteral("/photo.jpg");
    const QString rotated = dir.path() + QStringLiteral("/rotated.jpg");
    const QString png = dir.path() + QStringLiteral("/screenshot.png");
    const QString clone = dir.path() + QStringLiteral("/slide.bmp");
    writePhotoJpeg(jpeg, 6000, 4000, 90, 0);
    writePhotoJpeg(rotated, 6000, 4000, 90, 6);
    {
        QImage shot(3840, 2160, QImage::Format_RGB32);
        std::mt19937 random(1);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                shot.setPixel(
                    x, y, qRgb((x / 40) * 7 % 256, (y / 30) * 5 % 256, (x * y / 997 + int(random() % 4)) % 256));
        shot.save(png, "PNG");
    }
    const Rect s = GetDesktopRects().screen;
    const QSize screen(s.width(), s.height());
    if (argc > 2 && std::strcmp(argv[2], "--stages") == 0) {
        printStages(jpeg, clone, screen, runs);
        return 0;
    }
    std::printf("Screen %d x %d; picture 6000 x 4000 quality 90 (%lld bytes); %d runs each, median\n", screen.width(),
        screen.height(), QFile(jpeg).size(), runs);

    CIniFile ini;
    ini.Init(dir.path() + QStringLiteral("/settings.ini"), QStringLiteral("General"));
    CActiveDesktop desktop;
    desktop.InitActiveDesktop(ini);
    CSlideComposer composer;
    auto appChange = [&](const QString& picture, const QString& style) {
        ApplySlideInput input;
        input.sourcePath = QFile::encodeName(picture);
        input.storedStyle = style;
        input.clonePath = clone;
        input.horizontalAlign = input.verticalAlign = QStringLiteral("CENTER");
        input.desktop = GetDesktopRects();
        QElapsedTimer t;
        t.start();
        const bool ok = ApplySlide(ini, composer, desktop, input).set;
        return ok ? double(t.nsecsElapsed()) / 1e6 : -1.0;
    };
    auto measure = [&](auto&& once) {
        once(); // warm the caches and plugins
        std::vector<double> v;
        for (int i = 0; i < runs; ++i)
            v.push_back(once());
        return median(v);
    };
    auto timed = [](auto&& f) {
        QElapsedTimer t;
        t.start();
        return f() ? double(t.nsecsElapsed()) / 1e6 : -1.0;
    };

    // Interleave floor and app runs so that both see the same machine state.
    std::vector<double> appTimes, floorTimes, floor2Times;
    appChange(jpeg, SlideStyle::AutoFit);
    floorChange(jpeg, clone, screen, false);
    for (int i = 0; i < runs; ++i) {
        // The order turns each round, so that no contender always inherits the others' warm memory.
        for (int k = 0; k < 3; ++k) {
            switch ((i + k) % 3) {
            case 0:
                appTimes.push_back(appChange(jpeg, SlideStyle::AutoFit));
                break;
            case 1:
                floorTimes.push_back(timed([&] { return floorChange(jpeg, clone, screen, false); }));
                break;
            default:
                floor2Times.push_back(timed([&] { return floorChange(jpeg, clone, screen, true); }));
                break;
            }
        }
    }
    const double appMs = median(appTimes), floorMs = median(floorTimes), floor2Ms = median(floor2Times);
    std::printf("%-44s %9.1f ms\n", "in process, AUTOFIT (load+compose+bmp+root)", appMs);
    std::printf(
        "%-44s %9.1f ms   ratio %.2f\n", "floor A: libjpeg M/8 + area + 1 write + root", floorMs, appMs / floorMs);
    std::printf(
        "%-44s %9.1f ms   ratio %.2f\n", "floor B: libjpeg 1/2^n + area + 1 write + root", floor2Ms, appMs / floor2Ms);
    std::printf("%-44s %9.2f\n", "ratio to the faster floor", appMs / std::min(floorMs, floor2Ms));
    std::printf(
        "%-44s %9.1f ms\n", "in process, FULLBLEED", measure([&] { return appChange(jpeg, SlideStyle::FullBleed); }));
    std::printf("%-44s %9.1f ms\n", "in process, CENTER (visible part only)",
        measure([&] { return appChange(jpeg, SlideStyle::Center); }));
    std::printf("%-44s %9.1f ms\n", "in process, EXIF orientation 6, AUTOFIT",
        measure([&] { return appChange(rotated, SlideStyle::AutoFit); }));
    std::printf("%-44s %9.1f ms\n", "in process, 3840 x 2160 PNG, AUTOFIT",
        measure([&] { return appChange(png, SlideStyle::AutoFit); }));

    const struct
    {
        const char* name;
        QString program;
        QStringList arguments;
    } tools[] = {
        {"xwallpaper --zoom", QStringLiteral("xwallpaper"), {QStringLiteral("--zoom"), jpeg}},
        {"feh --bg-fill", QStringLiteral("feh"), {QStringLiteral("--no-fehbg"), QStringLiteral("--bg-fill"), jpeg}},
        {"hsetroot -fill", QStringLiteral("hsetroot"), {QStringLiteral("-fill"), jpeg}},
    };
    for (const auto& tool : tools) {
        const auto [ms, peakKb] = timeProgram(tool.program, tool.arguments, std::max(3, runs / 2));
        std::printf(
            "%-44s %9.1f ms   %6ld MB peak   (in process is %.1fx faster)\n", tool.name, ms, peakKb / 1024, ms / appMs);
    }

    // Peak memory of one change in a fresh process (its whole resident size, Qt included).
    const QString self = QCoreApplication::applicationFilePath();
    for (const char* mode : {"AUTOFIT", "floor"}) {
        const auto [ms, peakKb] = timeProgram(
            self, {QStringLiteral("--once"), QLatin1String(mode), jpeg, dir.path() + QStringLiteral("/once.bmp")}, 1);
        std::printf(
            "peak memory, one change in a new process (%s): %ld MB (%.0f ms with start-up)\n", mode, peakKb / 1024, ms);
    }
    (void)childPeakKb;
    return 0;
}
