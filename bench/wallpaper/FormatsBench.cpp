// One slide change in process (load, compose, write slide.bmp, set the X11 root) of a 24-megapixel
// photograph as HEIC, AVIF and JPEG XL against the same photograph as JPEG, on a smooth and a
// finely detailed photo, in AUTOFIT, FULLBLEED and turned (EXIF orientation 6) AUTOFIT; then the
// peak memory of one change in a fresh process, and libjxl's whole decode against its stop at the
// DC (the only early stop libjxl 0.7 has). Run inside an X server of the wanted size, for example
//   tools/with-x11.sh --no-panel --size 1920x1080 build/release/bin/bench_wallpaper_formats 9
#include "core/IniFile.h"
#include "desktop/ActiveDesktop.h"
#include "desktop/DesktopSource.h"
#include "desktop/SlideApplier.h"
#include "picture/SlideStyle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/common/BenchPhoto.h"
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs an encoder; its wall time in seconds, or -1 when it fails.
double encode(const QString& program, const QStringList& arguments)
{
    QElapsedTimer t;
    t.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAll().constData());
        return -1;
    }
    return double(t.nsecsElapsed()) / 1e9;
}

// The peak memory (MiB) of one slide change in a fresh process of this program.
long freshProcessPeakMiB(const QString& picture, const QString& style, const QString& clone)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
        const QByteArray p = QFile::encodeName(picture), s = style.toLatin1(), c = QFile::encodeName(clone);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(self.constData(), self.constData(), "--once", s.constData(), p.constData(), c.constData(), nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss / 1024 : -1;
}

// libjxl with the program's thread pool: the whole picture, or up to the flush after its DC.
double jxlDecode(const QByteArray& data, bool stopAtDc)
{
    QElapsedTimer t;
    t.start();
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    void* runner = JxlThreadParallelRunnerCreate(
        nullptr, std::min<size_t>(16, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, runner);
    int events = JXL_DEC_FULL_IMAGE;
    if (stopAtDc) {
        events |= JXL_DEC_FRAME_PROGRESSION;
        JxlDecoderSetProgressiveDetail(decoder, kDC);
    }
    JxlDecoderSubscribeEvents(decoder, events);
    JxlDecoderSetInput(decoder, reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    JxlDecoderCloseInput(decoder);
    const JxlPixelFormat format {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::vector<uint8_t> pixels;
    bool ok = false;
    for (bool done = false; !done;) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t size = 0;
            JxlDecoderImageOutBufferSize(decoder, &format, &size);
            pixels.resize(size);
            JxlDecoderSetImageOutBuffer(decoder, &format, pixels.data(), size);
            break;
        }
        case JXL_DEC_FRAME_PROGRESSION:
            ok = JxlDecoderFlushImage(decoder) == JXL_DEC_SUCCESS;
            done = true;
            break;
        case JXL_DEC_FULL_IMAGE:
            ok = done = true;
            break;
        default:
            done = true;
            break;
        }
    }
    JxlThreadParallelRunnerDestroy(runner);
    JxlDecoderDestroy(decoder);
    return ok ? double(t.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    // Child mode: one slide change in a fresh process, for its peak memory.
    if (argc == 5 && std::strcmp(argv[1], "--once") == 0) {
        QGuiApplication app(argc, argv);
        const QString clone = QString::fromLocal8Bit(argv[4]);
        CIniFile ini;
        ini.Init(clone + QStringLiteral(".ini"), QStringLiteral("General"));
        CActiveDesktop desktop;
        static_cast<void>(desktop.InitActiveDesktop(ini)); // without a desktop route the system route serves
        CSlideComposer composer;
        ApplySlideInput input;
        input.sourcePath = QFile::encodeName(QString::fromLocal8Bit(argv[3]));
        input.storedStyle = QString::fromLatin1(argv[2]);
        input.clonePath = clone;
        input.horizontalAlign = input.verticalAlign = QStringLiteral("CENTER");
        input.desktop = GetDesktopRects();
        input.defaultStyle = composer.DefaultStyle(ini);
        return ApplySlide(ini, composer, desktop, input).set ? 0 : 1;
    }

    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString clone = dir.path() + QStringLiteral("/slide.bmp");
    const Rect s = GetDesktopRects().screen;
    std::printf("Screen %d x %d, %u processors; 6000 x 4000 photographs; %d runs each, median\n", s.width(), s.height(),
        std::thread::hardware_concurrency(), runs);

    // Each photograph as a quality-90 JPEG (plain and with EXIF orientation 6), then as HEIC, AVIF
    // and JPEG XL made from that JPEG by the formats' own encoders at settings of about its quality.
    struct Format
    {
        const char* name;
        const char* suffix;
    };
    const Format formats[] = {{"JPEG", "jpg"}, {"HEIC", "heic"}, {"AVIF", "avif"}, {"JPEG XL", "jxl"}};
    auto fileOf = [&](const char* photo, bool turned, const Format& f) {
        return dir.path()
            + QStringLiteral("/%1%2.%3")
                  .arg(QLatin1String(photo), turned ? QStringLiteral("-6") : QString(), QLatin1String(f.suffix));
    };
    const char* photos[] = {"smooth", "detailed"};
    for (const char* photo : photos) {
        for (const bool turned : {false, true}) {
            const QString jpeg = fileOf(photo, turned, formats[0]);
            if (std::strcmp(photo, "smooth") == 0)
                writePhotoJpeg(jpeg, 6000, 4000, 90, turned ? 6 : 0);
            else
                writeDetailedPhotoJpeg(jpeg, 6000, 4000, 90, turned ? 6 : 0);
            const double heic = encode(QStringLiteral("heif-enc"),
                {QStringLiteral("-q"), QStringLiteral("85"), jpeg, QStringLiteral("-o"),
                    fileOf(photo, turned, formats[1])});
            const double avif = encode(QStringLiteral("avifenc"),
                {QStringLiteral("-j"), QStringLiteral("all"), QStringLiteral("-s"), QStringLiteral("6"),
                    QStringLiteral("--min"), QStringLiteral("10"), QStringLiteral("--max"), QStringLiteral("30"), jpeg,
                    fileOf(photo, turned, formats[2])});
            const double jxl = encode(QStringLiteral("cjxl"),
                {jpeg, fileOf(photo, turned, formats[3]), QStringLiteral("--lossless_jpeg=0"), QStringLiteral("-d"),
                    QStringLiteral("1")});
            if (heic < 0 || avif < 0 || jxl < 0)
                return 1;
            if (!turned) {
                std::printf("%-9s files:", photo);
                for (const Format& f : formats)
                    std::printf("  %s %.1f MB", f.name, double(QFileInfo(fileOf(photo, false, f)).size()) / 1e6);
                std::printf("   (encoded in %.0f, %.0f, %.0f s)\n", heic, avif, jxl);
            }
        }
    }

    CIniFile ini;
    ini.Init(dir.path() + QStringLiteral("/settings.ini"), QStringLiteral("General"));
    CActiveDesktop desktop;
    static_cast<void>(desktop.InitActiveDesktop(ini)); // without a desktop route the system route serves
    CSlideComposer composer;
    auto change = [&](const QString& picture, const QString& style) {
        ApplySlideInput input;
        input.sourcePath = QFile::encodeName(picture);
        input.storedStyle = style;
        input.clonePath = clone;
        input.horizontalAlign = input.verticalAlign = QStringLiteral("CENTER");
        input.desktop = GetDesktopRects();
        input.defaultStyle = composer.DefaultStyle(ini);
        QElapsedTimer t;
        t.start();
        const bool ok = ApplySlide(ini, composer, desktop, input).set;
        return ok ? double(t.nsecsElapsed()) / 1e6 : -1.0;
    };

    struct StyleCase
    {
        const char* name;
        QString style;
        bool turned;
    };
    const StyleCase styles[] = {
        {"AUTOFIT", SlideStyle::AutoFit, false},
        {"FULLBLEED", SlideStyle::FullBleed, false},
        {"turned AUTOFIT", SlideStyle::AutoFit, true},
    };
    std::printf("\n%-9s %-15s %9s %9s %9s %9s   %s\n", "photo", "style", "JPEG", "HEIC", "AVIF", "JPEG XL",
        "(each against JPEG)");
    for (const char* photo : photos) {
        for (const StyleCase& c : styles) {
            std::vector<double> times[4];
            for (const Format& f : formats)
                change(fileOf(photo, c.turned, f), c.style); // warm the caches and the libraries
            // Interleaved, the order turning each round, so that every format sees the same machine.
            for (int i = 0; i < runs; ++i)
                for (int k = 0; k < 4; ++k) {
                    const int f = (i + k) % 4;
                    times[f].push_back(change(fileOf(photo, c.turned, formats[f]), c.style));
                }
            const double jpeg = median(times[0]);
            std::printf("%-9s %-15s %6.1f ms", photo, c.name, jpeg);
            for (int f = 1; f < 4; ++f)
                std::printf(" %6.1f ms", median(times[f]));
            std::printf("   (x%.1f, x%.1f, x%.1f)\n", median(times[1]) / jpeg, median(times[2]) / jpeg,
                median(times[3]) / jpeg);
        }
    }

    std::printf("\npeak memory, one AUTOFIT change of the detailed photo in a new process (Qt included):\n");
    for (const Format& f : formats)
        std::printf("  %-8s %5ld MB\n", f.name,
            freshProcessPeakMiB(
                fileOf("detailed", false, f), SlideStyle::AutoFit, dir.path() + QStringLiteral("/once.bmp")));

    // libjxl 0.7 can stop after the DC, an eighth of the resolution, flushed at full size: only a
    // picture drawn at an eighth of its size or less could use it.
    std::printf("\nlibjxl alone, whole decode against the stop at the DC (1/8 resolution):\n");
    for (const char* photo : photos) {
        QFile in(fileOf(photo, false, formats[3]));
        in.open(QIODevice::ReadOnly);
        const QByteArray data = in.readAll();
        std::vector<double> whole, dc;
        jxlDecode(data, false);
        for (int i = 0; i < runs; ++i) {
            whole.push_back(jxlDecode(data, false));
            dc.push_back(jxlDecode(data, true));
        }
        std::printf("  %-9s whole %6.1f ms   to the DC %6.1f ms\n", photo, median(whole), median(dc));
    }
    return 0;
}
