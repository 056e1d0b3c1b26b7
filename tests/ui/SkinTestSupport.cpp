#include <gtest/gtest.h>

#include "tests/common/TestEnvironment.h"
#include "tests/ui/SkinTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

QApplication& TestApp()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both must
    // be static like the object itself.
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing QApplication down among the other statics at exit crashes in Qt's
    // input-device cleanup. The pointer keeps it reachable, so the leak checker stays quiet.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

QColor ColumnColor(int x)
{
    // Red alone makes columns 0 to 255 distinct, and green stays between 90 and 189, which rules
    // out black and magenta. Column 25 gives 175 % 100 = 75, so its colour is (25, 165, 40).
    return QColor(x & 0xff, 90 + (x * 7) % 100, 40);
}

QImage ColumnStrip(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ColumnColor(x).rgb());
    return image;
}

QImage SolidImage(int w, int h, const QColor& color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void SaveBmp(const QImage& image, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed assertion leaves just this function: the test is marked as failed, but the caller
    // continues.
    ASSERT_TRUE(image.save(path, "BMP")) << qPrintable(path);
}

testing::AssertionResult ShowsColumns(const QImage& image, int first, int count, int offset)
{
    for (int i = 0; i < count; ++i) {
        for (int y = 0; y < image.height(); ++y) {
            // Screen grabs may carry another alpha value; forcing it to opaque leaves only the
            // colour to compare.
            const QRgb got = image.pixel(first + i, y) | 0xff000000;
            const QRgb want = ColumnColor(offset + i).rgb();
            // Stops at the first difference and names the pixel and the strip column expected
            // there, which shows whether the picture is shifted or wrong altogether.
            if (got != want) {
                return testing::AssertionFailure()
                    << "pixel (" << first + i << "," << y << ") is " << QColor(got).name().toStdString() << ", column "
                    << offset + i << " of the strip is " << QColor(want).name().toStdString();
            }
        }
    }
    return testing::AssertionSuccess();
}

void SkinTree::bitmap(const QString& skin, const QString& tag, const QString& name, const QImage& image) const
{
    SaveBmp(image, skinFolder(skin) + "/" + tag + "/" + name + ".bmp");
}

void SkinTree::layout(const QString& name, const QString& file, const QByteArray& text) const
{
    // Calling this again with the same names replaces the text, which tests use to switch layouts.
    QDir().mkpath(layoutFolder(name));
    WriteFileBytes(layoutFolder(name) + "/" + file, text);
}

testing::AssertionResult SameArea(const QRegion& a, const QRegion& b)
{
    // Holds the pixels that belong to exactly one of the two regions, so it is empty when they
    // cover the same area.
    const QRegion difference = a.xored(b);
    if (difference.isEmpty())
        return testing::AssertionSuccess();
    const QRect r = difference.boundingRect();
    return testing::AssertionFailure() << "regions differ within (" << r.x() << "," << r.y() << " " << r.width() << "x"
                                       << r.height() << ")";
}
