// One slide change in process (load, compose, write slide.bmp, set the X11 root) in each style
// against its physical floor measured in the same run, on a smooth and a finely detailed photo,
// and against xwallpaper, feh and hsetroot on the same picture and display. Run inside an X server of the wanted size,
// for example
//   tools/with-x11.sh --no-panel --size 1920x1080 build/release/bin/bench_wallpaper_slide
#include "core/IniFile.h"
#include "desktop/ActiveDesktop.h"
#include "desktop/DesktopSource.h"
#include "desktop/SlideApplier.h"
#include "desktop/X11RootRoute.h"
#include "desktop/XcbConnection.h"
#include "picture/AreaResampler.h"
#include "picture/BmpWriter.h"
#include "picture/ImageFile.h"
#include "picture/SlideLayout.h"
#include "picture/SlideStyle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/common/BenchFloor.h"
#include "bench/common/BenchPhoto.h"
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <jpeglib.h>
#include <random>
#include <sys/resource.h>

#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Carries the jump target next to libjpeg's error manager. mgr has to stay the first member:
// libjpeg hands back only a pointer to it, and error_exit casts that pointer to the whole
// JpegError.
struct JpegError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// What the floor of one style does: which part of the stored picture to decode at which scale,
// what size to resample it to, whether to turn it, and where it lands on the canvas.
struct LayoutFloorPlan
{
    // M of the M/8 scale, 1 to 8. It stays 8, the full size, for tiled and unscaled layouts.
    int numerator = 8;
    QRect decode;      // in the stored picture at M/8
    QSize resampledTo; // stored orientation; the decoded size when nothing is resampled
    bool turn = false; // a quarter turn clockwise (EXIF orientation 6)
    // In canvas pixels and in the orientation seen on screen, so after the turn.
    QRect onCanvas;
};

// The floor's plan, from the same layout the program uses.
LayoutFloorPlan planFloor(
    const QString& style, QSize stored, bool turned, const DesktopRects& desktop, const CIniFile& ini)
{
    // The layout works on the picture as it is seen: 6000 x 4000 stored and turned is laid out as
    // 4000 x 6000.
    const QSize picture = turned ? stored.transposed() : stored;
    const SlideGeometry g = LayoutSlide(style, picture.width(), picture.height(), desktop,
        LayoutSettings::Read(ini, style, QStringLiteral("CENTER"), QStringLiteral("CENTER")));
    const QRect canvas(0, 0, desktop.screen.width(), desktop.screen.height());
    LayoutFloorPlan plan;
    plan.turn = turned;
    const QRect target(g.image.left, g.image.top, g.image.width(), g.image.height());
    // One copy is planned, cut to the area and taken from the picture's top left corner at full
    // scale. A 6000 x 4000 picture on a 1920 x 1080 area decodes 1920 x 1080 pixels and resamples
    // nothing.
    if (g.tiled) {
        plan.onCanvas = QRect(g.area.left, g.area.top, std::min(picture.width(), g.area.width()),
            std::min(picture.height(), g.area.height()));
        plan.decode = QRect(QPoint(0, 0), plan.onCanvas.size());
        plan.resampledTo = plan.decode.size();
        return plan;
    }
    // The target can reach past the canvas, so only the visible part is planned. With a 1920 x
    // 1280 target at top -100 on a 1920 x 1080 screen, onCanvas is the whole screen and part
    // starts at row 100 of the drawn picture.
    plan.onCanvas = target.intersected(canvas);
    const QRect part = plan.onCanvas.translated(-target.topLeft()); // in the drawn picture
    // Unscaled, one drawn pixel is one stored pixel. Equal decode and resample sizes make
    // floorChange skip its scaling step.
    if (!g.scaled) {
        plan.decode = part;
        plan.resampledTo = part.size();
        return plan;
    }
    // In stored orientation: a quarter turn clockwise maps stored (x, y) to (H - 1 - y, x).
    const QSize drawn = turned ? target.size().transposed() : target.size();
    // The inverse of that mapping, with H as drawn.height(): the stored x is the drawn y, and the
    // stored y is H - 1 minus the drawn x. A turned target of 1920 x 2880 at top -900 on a 1920 x
    // 1080 screen has part (0, 900, 1920 x 1080), which becomes (900, 0, 1080 x 1920) in the
    // stored picture.
    const QRect storedPart
        = turned ? QRect(part.top(), drawn.height() - part.right() - 1, part.height(), part.width()) : part;
    // Takes the smallest M whose decoded size still covers the drawn size, so the resample never
    // enlarges unless the full picture is too small. For 6000 x 4000 drawn at 1620 x 1080, M = 2
    // gives 1500 x 1000, too small, and M = 3 gives 2250 x 1500. If nothing below 8 fits, the loop
    // ends at 8.
    for (plan.numerator = 1; plan.numerator < 8; ++plan.numerator)
        if ((stored.width() * plan.numerator + 7) / 8 >= drawn.width()
            && (stored.height() * plan.numerator + 7) / 8 >= drawn.height())
            break;
    // Adding 7 before the division rounds up, as libjpeg does for its scaled output size. The crop
    // below must stay inside what the decoder really delivers.
    const QSize scaled((stored.width() * plan.numerator + 7) / 8, (stored.height() * plan.numerator + 7) / 8);
    const double sx = double(scaled.width()) / drawn.width(), sy = double(scaled.height()) / drawn.height();
    // Rounds outward so that every source pixel touched is decoded; the -1 is there because
    // QRect's second corner is inclusive. For 1920 x 1280 drawn from 2250 x 1500, the factor is
    // 1.171875: drawn rows 100 to 1179 need rows 117 (from 117.19) to 1382 (from 1382.81, rounded
    // up to 1383, less one).
    plan.decode = QRect(QPoint(int(storedPart.left() * sx), int(storedPart.top() * sy)),
        QPoint(int(std::ceil((storedPart.right() + 1) * sx)) - 1, int(std::ceil((storedPart.bottom() + 1) * sy)) - 1))
                      .intersected(QRect(QPoint(0, 0), scaled));
    plan.resampledTo = storedPart.size();
    return plan;
}

// The floor's decode of a part: libjpeg at M/8, the columns cropped, the rows above skipped and
// those below never read.
QImage floorDecodePart(const QByteArray& data, int numerator, const QRect& part)
{
    // Zeroed so that the error branch can call jpeg_destroy_decompress even if the failure comes
    // while the decoder is being created.
    jpeg_decompress_struct cinfo {};
    JpegError err {};
    cinfo.err = jpeg_std_error(&err.mgr);
    // libjpeg's own error_exit ends the process, and a replacement must not return to the library,
    // so this one jumps out.
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    std::vector<uchar> row;
    // setjmp gives 0 on the first pass; a later libjpeg error lands here with 1. The null image
    // returned is what floorChange tests for.
    if (setjmp(err.jump)) {
        char message[JMSG_LENGTH_MAX] = {};
        (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), message);
        std::fprintf(stderr, "floor: libjpeg: %s\n", message);
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this buffer without copying it, so data has to outlive the
    // decode.
    jpeg_mem_src(
        &cinfo, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Scale and colour space take effect only when set after jpeg_read_header, which fills in
    // defaults, and before jpeg_start_decompress, which fixes the output size.
    cinfo.scale_num = unsigned(numerator);
    cinfo.scale_denom = 8;
    // A libjpeg-turbo extension: four bytes per pixel in the order blue, green, red, filler. On a
    // little-endian machine that is the layout of Format_RGB32 and of a 32-bit BMP row, so rows
    // can be copied as they are.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    JDIMENSION left = JDIMENSION(part.left()), width = JDIMENSION(part.width());
    // libjpeg can only crop at block boundaries: it moves left down and widens width to match,
    // writing both back. The call has to come after jpeg_start_decompress and before the first row
    // is read.
    if (width < cinfo.output_width)
        jpeg_crop_scanline(&cinfo, &left, &width);
    if (part.top() > 0)
        jpeg_skip_scanlines(&cinfo, JDIMENSION(part.top()));
    QImage image(part.width(), part.height(), QImage::Format_RGB32);
    // Sized after the crop, which changes output_width. Rows may be wider than the image, so they
    // pass through this buffer and not directly into the scan lines.
    row.resize(size_t(cinfo.output_width) * 4);
    // Bytes to drop at the start of each row because of the moved crop edge: if 100 was asked for
    // and libjpeg moved it to 96, this is 16.
    const size_t skip = size_t(part.left() - int(left)) * 4;
    for (int y = 0; y < part.height(); ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        std::memcpy(image.scanLine(y), row.data() + skip, size_t(part.width()) * 4);
    }
    // Abort, not finish: jpeg_finish_decompress raises an error while output rows are still
    // unread, which is the usual case for a part.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

// The floor of one slide change: one read, the needed part decoded at the smallest covering
// scale, one area resample of it (and a quarter turn when the photo is turned), placed on a black
// canvas that is the BMP's own rows, one write() of the BMP, the same root upload.
bool floorChange(const QString& picture, const QString& clone, QSize screen, const LayoutFloorPlan& plan)
{
    QFile in(picture);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    QImage part = floorDecodePart(data, plan.numerator, plan.decode);
    if (part.isNull()) {
        std::fprintf(stderr, "floor: decode of %d x %d at %d/8 failed\n", plan.decode.width(), plan.decode.height(),
            plan.numerator);
        return false;
    }
    // Done before the turn, because resampledTo is in stored orientation.
    if (part.size() != plan.resampledTo)
        part = part.scaled(plan.resampledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Turning last moves only the resampled pixels. Qt's y axis points down, so a positive angle
    // is clockwise.
    if (plan.turn)
        part = part.transformed(QTransform().rotate(90));
    // Four bytes per pixel make each row a multiple of four, so the BMP needs no row padding.
    const qint64 stride = qint64(screen.width()) * 4;
    // 54 bytes of headers, then the pixels: 8,294,454 bytes for 1920 x 1080. The zero fill makes
    // the canvas black and also supplies the header fields not set below.
    QByteArray bmp(int(54 + stride * screen.height()), '\0');
    auto* p = reinterpret_cast<uchar*>(bmp.data());
    p[0] = 'B';
    p[1] = 'M';
    // memcpy because offsets such as 2 and 10 are not aligned for a 32-bit store. The value goes
    // in with the machine's byte order, which matches BMP's on little-endian hosts.
    auto put32 = [&](int at, quint32 v) { std::memcpy(p + at, &v, 4); };
    put32(2, quint32(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(screen.width()));
    // A positive height means that the bottom row comes first in the file, hence the flipped row
    // index in the copy loop.
    put32(22, quint32(screen.height()));
    p[26] = 1;
    p[28] = 32;
    put32(34, quint32(stride * screen.height()));
    // Canvas rows bottom-up.
    const QRect& to = plan.onCanvas;
    // Canvas row 0 goes to the last file row, 1079 on a 1080-row screen. Both the planned and the
    // actual size bound the copy, so a rounding difference cannot read past the part.
    for (int y = 0; y < to.height() && y < part.height(); ++y)
        std::memcpy(p + 54 + (screen.height() - 1 - (to.top() + y)) * stride + to.left() * 4, part.constScanLine(y),
            size_t(std::min(to.width(), part.width())) * 4);
    const QByteArray path = QFile::encodeName(clone);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as failure, since the floor allows exactly one write() for the whole
    // file.
    if (fd < 0 || ::write(fd, bmp.constData(), size_t(bmp.size())) != bmp.size())
        return false;
    ::close(fd);
    // Passes the file's own pixel rows, past the headers and still bottom-up, so the floor builds
    // no second canvas.
    return FloorSetRoot(p + 54, screen, int(stride));
}

// Sorts its own copy, so the caller's order survives. An even count gives the upper middle value:
// 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// RUSAGE_CHILDREN reports the largest peak among all children waited for so far, so it cannot
// single out one run; timeProgram takes the usage that wait4 returns for its own child.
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
        // The clock covers fork, program start, the work and the exit, unlike the in-process
        // figures.
        QElapsedTimer t;
        t.start();
        const pid_t pid = fork();
        if (pid == 0) {
            // bytes owns the strings that argv points into, so it is filled completely before any
            // pointer is taken.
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
            // Reached only when execvp fails. _exit skips the exit handlers and the stdio buffers
            // inherited from the parent, which would otherwise be printed twice.
            _exit(127);
        }
        int status = 0;
        rusage usage {};
        wait4(pid, &status, 0, &usage);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        peak = std::max(peak, long(usage.ru_maxrss));
        // One failed run voids the whole measurement. A tool that is not installed exits with 127
        // here and shows up as -1 ms.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return {-1, 0};
    }
    return {median(times), peak};
}

// Where the time of one change in `style` goes: the program's own steps timed one by one beside
// the floor's, each the median of `runs`.
void printStages(const QString& jpeg, const QString& clone, const QString& style, const DesktopRects& desktop,
    const CIniFile& ini, int runs)
{
    const QSize screen(desktop.screen.width(), desktop.screen.height());
    // Indexes both names and times, so the order must match the strings below; Count is the number
    // of stages.
    enum Stage { Open, Decode, Resample, Save, Root, FloorRead, FloorDecode, FloorResample, FloorWrite, Count };
    const char* names[Count] = {"read + inspect (CImageFile::Open)", "decode (CImageFile::Decode)",
        "canvas + area resample", "SaveBitmapFile", "root route", "floor: read", "floor: libjpeg part",
        "floor: Qt area resample", "floor: BMP build + write"};
    std::vector<double> times[Count];
    QElapsedTimer t;
    // Books the time since the previous lap and restarts the clock, so anything between two laps
    // belongs to the later one: the layout calculation counts as Decode, and creating and filling
    // the canvas counts as Resample.
    auto lap = [&](int stage, int run) {
        if (run > 0)
            times[stage].push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
    };
    // Opened outside the timed loop, only to learn the stored size for the floor's plan.
    CImageFile size;
    size.Open(QFile::encodeName(jpeg));
    const LayoutFloorPlan plan = planFloor(style, size.Size(), false, desktop, ini);
    for (int i = 0; i <= runs; ++i) { // run 0 warms up
        t.start();
        CImageFile file;
        file.Open(QFile::encodeName(jpeg));
        lap(Open, i);
        const SlideGeometry g = LayoutSlide(style, file.Size().width(), file.Size().height(), desktop,
            LayoutSettings::Read(ini, style, QStringLiteral("CENTER"), QStringLiteral("CENTER")));
        const QRect target(g.image.left, g.image.top, g.image.width(), g.image.height());
        const QRect part = DrawnPart(g, screen);
        DecodedPicture picture;
        file.Decode(target.size(), QRect(), screen, picture, part);
        lap(Decode, i);
        QImage canvas(screen, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        // The last argument moves part from drawn-picture to canvas coordinates: part top 100 plus
        // target top -100 is canvas row 0.
        AreaResampler::Resample(picture.image, picture.region.topLeft(), picture.scaledSize, target.size(), part,
            canvas, part.topLeft() + target.topLeft());
        lap(Resample, i);
        SaveBitmapFile(canvas, clone);
        lap(Save, i);
        CX11RootRoute route;
        // A failure is only reported; the round goes on and its time is still recorded.
        if (const RouteResult shown = route.SetWallpaper(QFile::encodeName(clone), 0, &canvas); !shown)
            std::fprintf(stderr, "the root route failed with %u\n", shown.error);
        lap(Root, i);
        QFile in(jpeg);
        in.open(QIODevice::ReadOnly);
        const QByteArray data = in.readAll();
        lap(FloorRead, i);
        const QImage decoded = floorDecodePart(data, plan.numerator, plan.decode);
        lap(FloorDecode, i);
        const QImage scaled = decoded.scaled(plan.resampledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        lap(FloorResample, i);
        // Costs the same allocation, row copies and write as floorChange, but the header stays
        // zero and the rows are not flipped, as only the time matters here.
        QByteArray bmp(int(54 + qint64(screen.width()) * 4 * screen.height()), '\0');
        for (int y = 0; y < scaled.height() && y < screen.height(); ++y)
            std::memcpy(bmp.data() + 54 + qint64(y) * screen.width() * 4, scaled.constScanLine(y),
                size_t(std::min(scaled.width(), screen.width())) * 4);
        const int fd = ::open(QFile::encodeName(clone).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0 && ::write(fd, bmp.constData(), size_t(bmp.size())) == bmp.size())
            ::close(fd);
        lap(FloorWrite, i);
        if (i == runs)
            std::printf("%s: decoded %d x %d of %d x %d; floor decoded %d x %d at %d/8\n", qPrintable(style),
                picture.image.width(), picture.image.height(), picture.scaledSize.width(), picture.scaledSize.height(),
                decoded.width(), decoded.height(), plan.numerator);
    }
    for (int k = 0; k < Count; ++k)
        std::printf("%-44s %9.1f ms\n", names[k], median(times[k]));
}

} // namespace

// Three modes: "--once style-or-floor picture clone" does a single change and reports through the
// exit status; "runs --stages" prints the stage tables; anything else runs the full comparison,
// which starts this program again in the first mode.
int main(int argc, char** argv)
{
    // Child mode: one slide change (app or floor) in a fresh process, for its peak memory.
    if (argc == 5 && std::strcmp(argv[1], "--once") == 0) {
        QGuiApplication app(argc, argv);
        // Set ahead of the desktop calls below, since a change to the environment is seen only by
        // code that reads it afterwards.
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
        const QString picture = QString::fromLocal8Bit(argv[3]);
        const QString clone = QString::fromLocal8Bit(argv[4]);
        CIniFile ini;
        ini.Init(clone + QStringLiteral(".ini"), QStringLiteral("General"));
        if (std::strcmp(argv[2], "floor") == 0) {
            const DesktopRects rects = GetDesktopRects();
            const QSize screen(rects.screen.width(), rects.screen.height());
            // The stored size is fixed here, so this mode expects an unturned 6000 x 4000 JPEG, as
            // main passes it.
            const LayoutFloorPlan plan = planFloor(SlideStyle::AutoFit, QSize(6000, 4000), false, rects, ini);
            return floorChange(picture, clone, screen, plan) ? 0 : 1;
        }
        CActiveDesktop desktop;
        static_cast<void>(desktop.InitActiveDesktop(ini)); // without a desktop route the system route serves
        CSlideComposer composer;
        ApplySlideInput input;
        input.sourcePath = QFile::encodeName(picture);
        input.storedStyle = QString::fromLatin1(argv[2]);
        input.clonePath = clone;
        input.horizontalAlign = input.verticalAlign = QStringLiteral("CENTER");
        input.desktop = GetDesktopRects();
        input.defaultStyle = composer.DefaultStyle(ini);
        return ApplySlide(ini, composer, desktop, input).set ? 0 : 1;
    }

    QGuiApplication app(argc, argv);
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    // Nine runs by default and never fewer than three; text that is not a number counts as 0 and
    // so gives three. --stages is looked for only as the second argument, after a run count.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString jpeg = dir.path() + QStringLiteral("/photo.jpg");
    const QString rotated = dir.path() + QStringLiteral("/rotated.jpg");
    const QString png = dir.path() + QStringLiteral("/screenshot.png");
    const QString clone = dir.path() + QStringLiteral("/slide.bmp");
    writePhotoJpeg(jpeg, 6000, 4000, 90, 0);
    writePhotoJpeg(rotated, 6000, 4000, 90, 6);
    const QString detailed = dir.path() + QStringLiteral("/detailed.jpg");
    const QString detailedRotated = dir.path() + QStringLiteral("/detailed-rotated.jpg");
    writeDetailedPhotoJpeg(detailed, 6000, 4000, 90, 0);
    writeDetailedPhotoJpeg(detailedRotated, 6000, 4000, 90, 6);
    {
        QImage shot(3840, 2160, QImage::Format_RGB32);
        // The fixed seed gives the same noise, 0 to 3 added to the blue channel, in each run of
        // the benchmark, so the PNG stays comparable.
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
        CIniFile stageIni;
        stageIni.Init(dir.path() + QStringLiteral("/stages.ini"), QStringLiteral("General"));
        for (const QString& style : {SlideStyle::FullBleed, SlideStyle::AutoFit})
            for (const QString& photo : {jpeg, detailed})
                printStages(photo, clone, style, GetDesktopRects(), stageIni, runs);
        return 0;
    }
    std::printf("Screen %d x %d; pictures 6000 x 4000 quality 90, smooth %lld bytes, detailed %lld bytes; %d runs "
                "each, median\n",
        screen.width(), screen.height(), QFile(jpeg).size(), QFile(detailed).size(), runs);

    CIniFile ini;
    ini.Init(dir.path() + QStringLiteral("/settings.ini"), QStringLiteral("General"));
    CActiveDesktop desktop;
    static_cast<void>(desktop.InitActiveDesktop(ini)); // without a desktop route the system route serves
    CSlideComposer composer;
    auto appChange = [&](const QString& picture, const QString& style) {
        ApplySlideInput input;
        input.sourcePath = QFile::encodeName(picture);
        input.storedStyle = style;
        input.clonePath = clone;
        input.horizontalAlign = input.verticalAlign = QStringLiteral("CENTER");
        input.desktop = GetDesktopRects();
        input.defaultStyle = composer.DefaultStyle(ini);
        // Started after the input is filled in, so the desktop query and the default style are not
        // part of the figure.
        QElapsedTimer t;
        t.start();
        const bool ok = ApplySlide(ini, composer, desktop, input).set;
        return ok ? double(t.nsecsElapsed()) / 1e6 : -1.0;
    };
    // The first call is discarded; the median is taken over the `runs` calls after it.
    auto measure = [&](auto&& once) {
        once(); // warm the caches and plugins
        std::vector<double> v;
        for (int i = 0; i < runs; ++i)
            v.push_back(once());
        return median(v);
    };
    // Gives a yes-or-no step the same result form as appChange: milliseconds, or -1 on failure.
    auto timed = [](auto&& f) {
        QElapsedTimer t;
        t.start();
        return f() ? double(t.nsecsElapsed()) / 1e6 : -1.0;
    };

    // Each style against its own floor, on both photographs; floor and program runs interleaved
    // (the order turning each round) so that both see the same machine state.
    struct StyleCase
    {
        const char* name;
        QString style;
        bool turned;
    };
    const StyleCase styles[] = {
        {"FULLBLEED", SlideStyle::FullBleed, false},
        {"AUTOFIT", SlideStyle::AutoFit, false},
        {"CENTER", SlideStyle::Center, false},
        {"TILE", SlideStyle::Tile, false},
        {"EXIF 6 (turned), AUTOFIT", SlideStyle::AutoFit, true},
        {"EXIF 6 (turned), FULLBLEED", SlideStyle::FullBleed, true},
    };
    const struct
    {
        const char* name;
        QString plain;
        QString turned;
    } photos[] = {{"smooth", jpeg, rotated}, {"detailed", detailed, detailedRotated}};
    const DesktopRects rects = GetDesktopRects();
    double appMs = 0, worst = 0;
    std::printf("%-10s %-28s %9s %9s %7s\n", "photo", "style", "program", "floor", "ratio");
    for (const auto& photo : photos) {
        for (const StyleCase& c : styles) {
            const QString& file = c.turned ? photo.turned : photo.plain;
            // Planned outside the timing, so the floor is charged only for moving pixels, not for
            // working out the layout.
            const LayoutFloorPlan plan = planFloor(c.style, QSize(6000, 4000), c.turned, rects, ini);
            std::vector<double> program, floor;
            appChange(file, c.style); // warm the caches and plugins
            floorChange(file, clone, screen, plan);
            for (int i = 0; i < runs; ++i) {
                for (int k = 0; k < 2; ++k) {
                    // Even rounds run the program first, odd rounds the floor first, so neither
                    // always profits from what the other left in the caches.
                    if ((i + k) % 2 == 0)
                        program.push_back(appChange(file, c.style));
                    else
                        floor.push_back(timed([&] { return floorChange(file, clone, screen, plan); }));
                }
            }
            const double a = median(program), f = median(floor);
            // Keeps the first match, the smooth photo unturned, because the external tools below
            // are given that same file.
            if (c.style == SlideStyle::AutoFit && !c.turned && appMs == 0)
                appMs = a;
            // A program median of 44 ms over a floor of 40 ms gives 1.10. The target is only
            // printed; exceeding it does not change the exit status.
            worst = std::max(worst, a / f);
            std::printf("%-10s %-28s %6.1f ms %6.1f ms %7.2f   (floor decodes %d x %d at %d/8)\n", photo.name, c.name,
                a, f, a / f, plan.decode.width(), plan.decode.height(), plan.numerator);
        }
    }
    std::printf("%-39s %9.2f   (target 1.10 or less)\n", "largest ratio to the floor", worst);
    // Has no floor beside it, as floorDecodePart reads JPEG only.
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
        // Half the runs, but at least three: 9 gives 4. The factor printed is the tool's time,
        // process start included, over appMs: 120 ms against 40 ms reads 3.0x.
        const auto [ms, peakKb] = timeProgram(tool.program, tool.arguments, std::max(3, runs / 2));
        std::printf(
            "%-44s %9.1f ms   %6ld MB peak   (in process is %.1fx faster)\n", tool.name, ms, peakKb / 1024, ms / appMs);
    }

    // Peak memory of one change in a fresh process (its whole resident size, Qt included).
    const QString self = QCoreApplication::applicationFilePath();
    for (const char* mode : {"AUTOFIT", "floor"}) {
        // Together with the program name these make the five arguments that select child mode. One
        // run is enough, as the peak is the figure wanted and the time includes Qt's start-up.
        const auto [ms, peakKb] = timeProgram(
            self, {QStringLiteral("--once"), QLatin1String(mode), jpeg, dir.path() + QStringLiteral("/once.bmp")}, 1);
        std::printf(
            "peak memory, one change in a new process (%s): %ld MB (%.0f ms with start-up)\n", mode, peakKb / 1024, ms);
    }
    (void)childPeakKb;
    return 0;
}
