// Draws the pictures of the help page: one sample picture laid out in each of the seven layout
// styles on a small screen with a panel strip, by the program's own slide composer.
//
// Usage: helppics <output folder>   (normally resources/help; commit what it writes)
//
// Writes sample.png (the picture at its own size) and style-<style>.png for every style, in
// lower case. The output depends on nothing but this file and the composer: no text (fonts differ
// between machines), no time; the random position is drawn from a fixed sequence.
#include "core/IniFile.h"
#include "core/RectLayout.h"
#include "picture/SlideComposer.h"
#include "picture/SlideStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A small screen: 256 x 144 with a 12 pixel panel along the bottom edge.
constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 144;
constexpr int kPanelHeight = 12;
const DesktopRects kDesktop {{0, 0, kScreenWidth, kScreenHeight}, {0, 0, kScreenWidth, kScreenHeight - kPanelHeight}};

// ALIGN is shown with a corner, so that it differs from CENTER.
const char* const kHorizontal = "RIGHT";
const char* const kVertical = "TOP";

// A landscape in a portrait frame (taller than wide, unlike the screen), so that fitting,
// covering and stretching each give a different picture. Its light frame shows where it is cut.
QImage drawSample()
{
    QImage image(64, 80, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(0.8, 0.8); // the scene is drawn on an 80 x 100 grid
    QLinearGradient sky(0, 0, 0, 60);
    sky.setColorAt(0, QColor(46, 110, 190));
    sky.setColorAt(1, QColor(170, 210, 240));
    p.fillRect(QRect(0, 0, 80, 100), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 206, 64));
    p.drawEllipse(QPointF(58, 22), 10, 10);
    QPainterPath far;
    far.moveTo(0, 62);
    far.cubicTo(20, 40, 40, 44, 56, 58);
    far.cubicTo(66, 50, 74, 48, 80, 52);
    far.lineTo(80, 100);
    far.lineTo(0, 100);
    p.setBrush(QColor(92, 140, 110));
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(0, 78);
    near.cubicTo(24, 64, 52, 70, 80, 80);
    near.lineTo(80, 100);
    near.lineTo(0, 100);
    p.setBrush(QColor(58, 120, 52));
    p.drawPath(near);
    p.setBrush(QColor(96, 62, 36));
    p.drawRect(QRectF(20, 58, 4, 14));
    p.setBrush(QColor(34, 88, 40));
    p.drawEllipse(QPointF(22, 54), 9, 11);
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(250, 250, 250));
    p.setBrush(Qt::NoBrush);
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

// The desktop's panel, drawn over the wallpaper as a desktop would.
void drawPanel(QImage& canvas)
{
    QPainter p(&canvas);
    const QRect strip(0, kScreenHeight - kPanelHeight, kScreenWidth, kPanelHeight);
    p.fillRect(strip, QColor(58, 62, 70));
    p.fillRect(QRect(strip.left(), strip.top(), strip.width(), 1), QColor(96, 102, 112));
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRect(4 + i * 12, strip.top() + 3, 8, 7), QColor(140, 148, 160));
    p.fillRect(QRect(strip.right() - 28, strip.top() + 4, 24, 5), QColor(140, 148, 160));
}

bool save(const QImage& image, const QString& path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "helppics: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: helppics <output folder>\n");
        return 2;
    }
    // The composer logs into the user folder: keep that out of the real one.
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "helppics: no temporary folder\n");
        return 1;
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
    QCoreApplication app(argc, argv);

    const QString output = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "helppics: cannot create %s\n", qPrintable(output));
        return 1;
    }
    const QImage sample = drawSample();
    const QString samplePath = work.filePath(QStringLiteral("sample.png"));
    if (!save(sample, samplePath) || !save(sample, output + QStringLiteral("/sample.png")))
        return 1;

    // The settings a fresh installation has (margin 5 on each side, the panel left free).
    CIniFile ini;
    ini.Init(work.filePath(QStringLiteral("settings.ini")), QStringLiteral("General"));
    const SlideShowPrefs prefs;
    // RANDOMPOSITION: a fixed draw, so that the picture is the same on every run.
    CRectLayout::SetRandomSourceForTests([n = 0]() mutable { return n++ % 2 == 0 ? 24 : 30; });

    CSlideComposer composer;
    for (const QString& style : SlideStyle::All()) {
        SlideCloneRequest request;
        request.clonePath = work.filePath(QStringLiteral("slide.bmp"));
        request.sourcePath = QFile::encodeName(samplePath);
        request.style = style;
        request.defaultStyle = composer.DefaultStyle(ini);
        request.horizontalAlign = QString::fromLatin1(kHorizontal);
        request.verticalAlign = QString::fromLatin1(kVertical);
        const ComposedSlide composed = composer.CloneWallpaper(request, ini, kDesktop, prefs);
        if (!composed.loaded) {
            std::fprintf(stderr, "helppics: the composer failed on %s\n", qPrintable(style));
            return 1;
        }
        QImage canvas = composed.canvas.convertToFormat(QImage::Format_RGB32);
        drawPanel(canvas);
        if (!save(canvas, output + QStringLiteral("/style-") + style.toLower() + QStringLiteral(".png")))
            return 1;
    }
    return 0;
}
