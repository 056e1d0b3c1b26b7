#include <gtest/gtest.h>

#include "tests/ui/SkinTestSupport.h"
#include "ui/HtmlPanel.h"
#include "ui/KbcButton.h"
#include "ui/SkinDialog.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

const QColor kKey(255, 0, 255);

class SkinWidgets : public testing::Test
{
protected:
    AppForWidgets m_app;
    QTemporaryDir m_dir;

    // Buttons load their bitmap from a path, so a generated image has to go through a file first.
    QString saved(const QImage& image, const QString& name)
    {
        const QString path = m_dir.filePath(name + ".bmp");
        SaveBmp(image, path);
        return path;
    }
};

// The three near misses differ from the key by one step in a single channel each, so any tolerance
// in the comparison would cut one of them out.
TEST_F(SkinWidgets, OnlyTheExactKeyColourIsSeeThrough)
{
    QImage bg = SolidImage(20, 10, QColor(10, 20, 30));
    bg.setPixel(2, 2, kKey.rgb());
    bg.setPixel(4, 2, qRgb(254, 0, 255));
    bg.setPixel(6, 2, qRgb(255, 1, 255));
    bg.setPixel(8, 2, qRgb(255, 0, 254));
    CSkinDialog window;
    // Larger than the 20 x 10 bitmap on both sides, which leaves a strip to the right and below
    // that the bitmap doesn't cover.
    window.resize(30, 15);
    ASSERT_TRUE(window.SetBitmap(bg));
    ASSERT_TRUE(window.SetTransparentColor(kKey, true));

    EXPECT_TRUE(SameArea(window.GetSeeThroughRegion(), QRegion(2, 2, 1, 1)));
    const QRegion mask = window.mask();
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));
    for (const QPoint p : {QPoint(4, 2), QPoint(6, 2), QPoint(8, 2), QPoint(0, 0)})
        EXPECT_TRUE(mask.contains(p)) << p.x();
    EXPECT_TRUE(mask.contains(QPoint(25, 12))) << "beyond the bitmap the window stays opaque";

    // Qt holds back the resize event of a hidden widget until it is shown, so the window must be
    // visible for the next check.
    window.show();
    window.resize(40, 20);
    // This point lay outside the earlier 30 x 15 window, so a mask left from that size would not
    // contain it.
    EXPECT_TRUE(window.mask().contains(QPoint(35, 17))) << "the mask follows the window's size";
    EXPECT_FALSE(window.mask().contains(QPoint(2, 2)));

    // A new bitmap recomputes the cut-out; turning the colour off shows everything.
    QImage other = SolidImage(20, 10, kKey);
    window.SetBitmap(other);
    EXPECT_TRUE(SameArea(window.GetSeeThroughRegion(), QRegion(0, 0, 20, 10)));
    window.SetTransparentColor(kKey, false);
    // In Qt an empty mask means that no mask is set, so the whole window shows.
    EXPECT_TRUE(window.mask().isEmpty());
    EXPECT_TRUE(window.GetSeeThroughRegion().isEmpty());
}

TEST_F(SkinWidgets, StyleFourSizesTheWindowToTheBitmap)
{
    CSkinDialog window;
    window.resize(50, 40);
    window.SetStyle(CSkinDialog::StyleResizeToBitmap);
    EXPECT_EQ(window.size(), QSize(50, 40)) << "no bitmap yet: nothing to size to";
    window.SetBitmap(SolidImage(300, 100, Qt::gray));
    EXPECT_EQ(window.size(), QSize(50, 40)) << "the style acts when it is set";
    // Setting the same style again is not a no-op: it sizes the window to the bitmap that has
    // arrived since.
    window.SetStyle(CSkinDialog::StyleResizeToBitmap);
    EXPECT_EQ(window.size(), QSize(300, 100));

    // The other style leaves the size alone even though a bitmap is there.
    CSkinDialog plain;
    plain.resize(50, 40);
    plain.SetBitmap(SolidImage(300, 100, Qt::gray));
    plain.SetStyle(CSkinDialog::StyleTopLeft);
    EXPECT_EQ(plain.size(), QSize(50, 40));

    // A null image is reported as failure and still drops the bitmap that was set before.
    EXPECT_FALSE(window.SetBitmap(QImage()));
    EXPECT_TRUE(window.GetBitmap().isNull());
    window.SetBitmap(SolidImage(3, 3, Qt::gray));
    window.FreeResources();
    EXPECT_TRUE(window.GetBitmap().isNull());
}

TEST_F(SkinWidgets, BackgroundIsDrawnUnscaledAtTheTopLeft)
{
    CSkinDialog window;
    window.resize(30, 20);
    QImage bg = ColumnStrip(20, 10);
    window.SetBitmap(bg);
    const QImage shot = window.grab().toImage();
    // Cut to the bitmap's 20 x 10 first, because the comparison covers the full height of the
    // image it gets and the rows below show the plain background.
    EXPECT_TRUE(ShowsColumns(shot.copy(0, 0, 20, 10), 0, 20, 0));
    EXPECT_EQ(QColor(shot.pixel(25, 15)), window.palette().color(QPalette::Window)) << "outside: plain background";
}

TEST_F(SkinWidgets, ButtonShowsOneQuarterPerState)
{
    CKbcButton button;
    button.move(7, 9);
    // The 100-pixel strip is split into four parts of 25: normal from column 0, hover from 25 and
    // pressed from 50. The checks below tell them apart by the column offset.
    ASSERT_TRUE(button.SetSkinBitmap(saved(ColumnStrip(100, 20), "strip"), kKey));
    EXPECT_EQ(button.geometry(), QRect(7, 9, 25, 20)) << "resized where it stands";
    auto shot = [&] { return button.grab().toImage(); };
    EXPECT_TRUE(ShowsColumns(shot(), 0, 25, 0)) << "normal";

    // Sent by hand, so the hover state doesn't depend on where a pointer is.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.IsHover());
    EXPECT_TRUE(ShowsColumns(shot(), 0, 25, 25)) << "hover";

    // Sets the pressed look without a mouse event. Hover is still on, so this shows that pressed
    // takes precedence.
    button.setDown(true);
    EXPECT_TRUE(ShowsColumns(shot(), 0, 25, 50)) << "pressed, with hover on";
    button.setDown(false);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHover());
    EXPECT_TRUE(ShowsColumns(shot(), 0, 25, 0)) << "normal after leave";
    button.setDown(true);
    EXPECT_TRUE(ShowsColumns(shot(), 0, 25, 50)) << "pressed without hover";

    CKbcButton broken;
    // Gives the button a size first, so that (0,0) afterwards must come from the failed load.
    broken.resize(40, 40);
    EXPECT_FALSE(broken.SetSkinBitmap(m_dir.filePath("missing.bmp"), kKey));
    EXPECT_EQ(broken.size(), QSize(0, 0));
}

TEST_F(SkinWidgets, ButtonKeyPixelsShowTheWindowBackground)
{
    CSkinDialog window;
    const QColor backdrop(0, 160, 0);
    window.SetBitmap(SolidImage(60, 40, backdrop));
    window.SetStyle(CSkinDialog::StyleResizeToBitmap);
    QImage strip = ColumnStrip(100, 20);
    // Column 3 of the strip becomes the key colour. With the button at x 10 that is column 13 of
    // the window.
    for (int y = 0; y < 20; ++y)
        strip.setPixel(3, y, kKey.rgb());
    CKbcButton button(&window);
    button.move(10, 10);
    button.SetSkinBitmap(saved(strip, "keyed"), kKey);
    button.SetToolTipText("Next");
    EXPECT_EQ(button.toolTip(), "Next");
    // Grabs the window, not the button, since the background behind the key pixels is painted by
    // the window. Row 15 is row 5 of the button, and columns 12 and 14 prove that the neighbours
    // are still drawn.
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(13, 15)), backdrop);
    EXPECT_EQ(QColor(shot.pixel(14, 15)), ColumnColor(4));
    EXPECT_EQ(QColor(shot.pixel(12, 15)), ColumnColor(2));
}

TEST_F(SkinWidgets, EasyMoveDragsTheWindowByItsSurface)
{
    // Offscreen there is no window manager to move the window; the window follows the pointer.
    for (const bool easyMove : {true, false}) {
        CSkinDialog window;
        window.resize(100, 60);
        window.move(200, 150);
        window.EnableEasyMove(easyMove);
        window.show();
        // Read back after showing instead of assuming (200,150), so the global positions below
        // match where the window really is.
        const QPoint start = window.pos();
        const QPointF local(20, 20);
        const QPointF global = QPointF(start) + local;
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        // For a move, the button that changed is none while the held buttons include the left one;
        // a drag is recognised by the latter.
        QMouseEvent move(QEvent::MouseMove, local + QPointF(35, 25), global + QPointF(35, 25), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(35, 25), global + QPointF(35, 25),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &release);
        // The window must shift by exactly the pointer's distance of (35,25), or stay where it
        // was.
        EXPECT_EQ(window.pos(), easyMove ? start + QPoint(35, 25) : start) << "easy move " << easyMove;
    }
}

TEST_F(SkinWidgets, HtmlPanelDrawsItsColoursFrameAndBlueLinks)
{
    CHtmlPanel panel;
    panel.resize(220, 60);
    panel.SetBackgroundColor(QColor(20, 20, 20));
    panel.SetTextColor(QColor(250, 250, 250));
    panel.SetFrameColor(QColor(200, 40, 40));
    // Counts exact matches only. Smoothed letter edges are blends of two colours and don't count,
    // which is why the checks ask for more than 10 pixels and not for a definite number.
    auto countBlue = [&] {
        const QImage shot = panel.grab().toImage();
        int blue = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                blue += c == CHtmlPanel::LinkColor;
            }
        return blue;
    };

    panel.setText("<b>plain</b> text");
    EXPECT_EQ(panel.text(), "<b>plain</b> text");
    QImage shot = panel.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(200, 40, 40)) << "1-pixel frame";
    // The last pixel of 220 x 60, so the frame reaches the far corner too.
    EXPECT_EQ(shot.pixelColor(219, 59), QColor(200, 40, 40));
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(20, 20, 20)) << "solid background inside";
    // Pixel 0 is the frame and pixels 1 to 5 are the margin, so text can't begin before pixel 6.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(20, 20, 20)) << "margin";
    int bright = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            bright += shot.pixelColor(x, y) == QColor(250, 250, 250);
    EXPECT_GT(bright, 10) << "text in the text colour";
    // Serves as the baseline: without a link no pixel has the link colour, so the count after the
    // next text comes from the link.
    EXPECT_EQ(countBlue(), 0);

    panel.setText("<a href=\"https://example.org\">example.org</a>");
    EXPECT_GT(countBlue(), 10) << "links in the panel's blue, not the application palette's";
}

} // namespace
