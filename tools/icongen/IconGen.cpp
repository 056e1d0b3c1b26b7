// Renders the program's icons from their SVG sources to the PNGs the program and the hicolor icon
// theme use: <name>-<size>.png for each size in AppIconSizes.
//
// Usage: icongen <icons folder> [<output folder>]
//   Reads backdrift.svg, backdrift-paused.svg and their hand-tuned "-small" cuts (used up to
//   32 px, where the full drawing turns to mush) from <icons folder>, and writes the PNGs to
//   <output folder>, by default <icons folder>/png. Run it after changing an SVG, and commit the
//   output: build/release/bin/icongen resources/icons
//
// The output depends on the SVGs and on nothing else: no text, no time, no randomness.
#include "ui/AppIcons.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Largest size drawn from the small cut.
constexpr int kSmallCutUpTo = 32;

bool render(const QString& svgFile, int size, const QString& pngFile)
{
    QSvgRenderer renderer(svgFile);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "icongen: cannot read %s\n", qPrintable(svgFile));
        return false;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.convertToFormat(QImage::Format_ARGB32).save(pngFile, "PNG")) {
        std::fprintf(stderr, "icongen: cannot write %s\n", qPrintable(pngFile));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: icongen <icons folder, e.g. resources/icons> [<output folder>]\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QString output = argc == 3 ? QString::fromLocal8Bit(argv[2]) : source.filePath(QStringLiteral("png"));
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "icongen: cannot create %s\n", qPrintable(output));
        return 1;
    }
    bool ok = true;
    for (const QString& name : {QStringLiteral("backdrift"), QStringLiteral("backdrift-paused")}) {
        for (int size : AppIconSizes) {
            const QString svg = source.filePath(name + (size <= kSmallCutUpTo ? "-small.svg" : ".svg"));
            ok &= render(svg, size, QDir(output).filePath(QStringLiteral("%1-%2.png").arg(name).arg(size)));
        }
    }
    return ok ? 0 : 1;
}
