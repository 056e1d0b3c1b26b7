// Skinned windows on a real X server (Xvfb + openbox), driven with the real pointer (xdotool).
#include <gtest/gtest.h>

#include "tests/common/WaitFor.h"
#include "tests/ui/SkinTestSupport.h"
#include "ui/HtmlPanel.h"
#include "ui/KbcButton.h"
#include "ui/SkinDialog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace std::chrono_literals;

namespace {

// The match is exact: the first test paints (254, 0, 255) beside this colour and expects it to be
// drawn, not cut out.
const QColor kKey(255, 0, 255);

// A plain window of one colour that counts the presses it receives.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(const QColor& color)
        : m_color(color)
    {
        // Without a frame the whole window is m_color, so what shows through a hole in a skinned
        // window can be compared with that one colour.
        setWindowFlag(Qt::FramelessWindowHint);
    }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }

private:
    QColor m_color;
};

// Counts the presses that reach a widget.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    // Returning false lets the press go on to the watched widget, so counting doesn't change how
    // the window under test reacts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

class SkinX11 : public testing::Test
{
protected:
    // m_app is a member and so exists before SetUp runs, which is why the platform name can be
    // asked here. GTEST_SKIP returns at once, so xdotool is not started without an X server, and
    // the test body is skipped too.
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run through tools/with-x11.sh)";
        // Park the pointer where no test window lies.
        xdotool({"mousemove", "5", "5"});
    }

    // Blocks until xdotool has exited and runs no Qt events meanwhile, so the effect on a widget
    // shows only after a later wait. A failed ASSERT leaves just this helper; the calling test
    // carries on.
    static void xdotool(const QStringList& args)
    {
        ASSERT_EQ(QProcess::execute("xdotool", args), 0) << qPrintable(args.join(' '));
    }
    static void pointerTo(const QPoint& p) { xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}); }

    static void showAndWait(QWidget& w)
    {
        w.show();
        w.raise();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(150); // let openbox finish mapping and the first paint reach the screen
    }

    // Window 0 is the whole screen, so the picture holds what is really displayed, including other
    // windows seen through holes. Coordinates are global.
    static QImage screenShot(const QRect& r)
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    }

    // The file lies in the fixture's temporary directory and is removed with it, so the path is
    // good for the length of one test.
    QString saved(const QImage& image, const QString& name)
    {
        const QString path = m_dir.filePath(name + ".bmp");
        SaveBmp(image, path);
        return path;
    }

    // Declared first, so the application object is built before m_dir and destroyed after it.
    // Widgets are locals of the test bodies and are gone by then.
    AppForWidgets m_app;
    QTemporaryDir m_dir;
};

TEST_F(SkinX11, KeyColourPixelsAreSeeThroughAndClickThrough)
{
    const QColor green(0, 170, 0);
    Backdrop backdrop(green);
    // Covers x 100 to 499 and y 100 to 399. The skinned window at (200, 200) with 120 x 60 pixels
    // lies wholly inside, so each see-through pixel must show green.
    backdrop.setGeometry(100, 100, 400, 300);
    showAndWait(backdrop);

    QImage bg = SolidImage(120, 60, QColor(40, 40, 60));
    // The key square spans 10 to 29 both ways and the near-key square starts at x 40; the samples
    // at (20, 20) and (50, 20) hit their middles, clear of the edges.
    QPainter(&bg).fillRect(10, 10, 20, 20, kKey);
    QPainter(&bg).fillRect(40, 10, 20, 20, QColor(254, 0, 255));
    CSkinDialog window;
    // With easy move on, a press on the surface starts a window move; this test wants plain
    // clicks.
    window.EnableEasyMove(false);
    window.SetBitmap(bg);
    window.SetStyle(CSkinDialog::StyleResizeToBitmap);
    window.SetTransparentColor(kKey, true);
    window.move(200, 200);
    PressCounter windowPresses;
    window.installEventFilter(&windowPresses);
    showAndWait(window);

    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    const QImage shot = screenShot(QRect(origin, QSize(120, 60)));
    EXPECT_EQ(QColor(shot.pixel(20, 20)), green) << "the key colour shows the window behind";
    EXPECT_EQ(QColor(shot.pixel(50, 20)), QColor(254, 0, 255)) << "one step away is drawn";
    EXPECT_EQ(QColor(shot.pixel(100, 45)), QColor(40, 40, 60));

    // The opaque pixel first: a click that falls through activates the backdrop, and openbox raises it.
    pointerTo(origin + QPoint(50, 20));
    xdotool({"click", "1"});
    EXPECT_TRUE(WaitForEvents([&] { return windowPresses.presses == 1; }, 3s));
    EXPECT_EQ(backdrop.presses, 0);
    pointerTo(origin + QPoint(20, 20));
    xdotool({"click", "1"});
    EXPECT_TRUE(WaitForEvents([&] { return backdrop.presses == 1; }, 3s)) << "the click falls through";
    EXPECT_EQ(backdrop.presses, 1);
}

TEST_F(SkinX11, StyleFourWindowHasTheBitmapsSizeOnScreen)
{
    QImage bg = ColumnStrip(250, 100);
    CSkinDialog window;
    window.move(150, 150);
    window.SetBitmap(bg);
    window.SetStyle(CSkinDialog::StyleResizeToBitmap);
    showAndWait(window);
    EXPECT_EQ(window.frameGeometry().size(), QSize(250, 100)) << "no frame, no caption";
    const QImage shot = screenShot(QRect(window.mapToGlobal(QPoint(0, 0)), QSize(250, 100)));
    EXPECT_TRUE(ShowsColumns(shot, 0, 250, 0));
}

TEST_F(SkinX11, ButtonFollowsThePointer)
{
    CSkinDialog window;
    window.SetBitmap(SolidImage(200, 80, QColor(60, 60, 60)));
    window.SetStyle(CSkinDialog::StyleResizeToBitmap);
    window.move(300, 200);
    // The button is declared after its parent, so it is destroyed first and the window doesn't try
    // to delete an object on the stack.
    CKbcButton button(&window);
    button.SetControlId(32740);
    button.move(20, 20);
    button.SetSkinBitmap(saved(ColumnStrip(100, 20), "strip"), kKey);
    button.SetToolTipText("Next");
    QList<int> commands;
    QObject::connect(&button, &CKbcButton::command, [&](int id) { commands << id; });
    showAndWait(window);

    const QRect onScreen(button.mapToGlobal(QPoint(0, 0)), QSize(25, 20));
    // The strip is 100 pixels wide and the button 25, so it holds four pictures. Normal starts at
    // column 0, hover at 25 and pressed at 50, the last argument of ShowsColumns below.
    ASSERT_EQ(button.size(), QSize(25, 20));
    EXPECT_TRUE(ShowsColumns(screenShot(onScreen), 0, 25, 0)) << "normal";

    pointerTo(onScreen.topLeft() + QPoint(12, 10));
    ASSERT_TRUE(WaitForEvents([&] { return button.IsHover(); }, 3s));
    // IsHover turns true before the repaint is on the screen; the short wait keeps the shot from
    // showing the old picture.
    QTest::qWait(50);
    EXPECT_TRUE(ShowsColumns(screenShot(onScreen), 0, 25, 25)) << "hover";
    EXPECT_TRUE(WaitForEvents([] { return QToolTip::isVisible(); }, 5s));
    EXPECT_EQ(QToolTip::text(), "Next");

    xdotool({"mousedown", "1"});
    ASSERT_TRUE(WaitForEvents([&] { return button.isDown(); }, 3s));
    QTest::qWait(50);
    EXPECT_TRUE(ShowsColumns(screenShot(onScreen), 0, 25, 50)) << "pressed: pixels 50 to 74";
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(WaitForEvents([&] { return !button.isDown(); }, 3s));
    EXPECT_EQ(commands, QList<int>({32740}));

    // In window coordinates this is (20 + 150, 20 + 40) = (170, 60): off the button but still
    // inside the 200 x 80 window, so the button must notice a leave within its own window.
    pointerTo(onScreen.topLeft() + QPoint(150, 40));
    ASSERT_TRUE(WaitForEvents([&] { return !button.IsHover(); }, 3s));
    QTest::qWait(50);
    EXPECT_TRUE(ShowsColumns(screenShot(onScreen), 0, 25, 0)) << "normal after leave";
    EXPECT_EQ(window.pos(), QPoint(300, 200)) << "a press on a button does not drag the window";
}

TEST_F(SkinX11, DraggingTheSurfaceMovesTheWindow)
{
    // From the bare background, from an HTML panel (which lets presses through, as a static
    // control does), and with easy move off.
    const struct
    {
        bool easyMove;
        // The panel covers x 100 to 149 and y 30 to 69, so (120, 50) grips the panel and (30, 30)
        // the bare background.
        QPoint grip;
        bool moves;
    } cases[] = {{true, {30, 30}, true}, {true, {120, 50}, true}, {false, {30, 30}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "easy move " << c.easyMove << " at " << c.grip.x() << "," << c.grip.y());
        CSkinDialog window;
        window.SetBitmap(SolidImage(160, 80, QColor(70, 90, 110)));
        window.SetStyle(CSkinDialog::StyleResizeToBitmap);
        window.EnableEasyMove(c.easyMove);
        CHtmlPanel panel(&window);
        panel.setGeometry(100, 30, 50, 40);
        panel.setText("<b>panel</b>");
        window.move(300, 300);
        showAndWait(window);
        const QPoint start = window.pos();
        const QPoint grip = window.mapToGlobal(c.grip);
        pointerTo(grip);
        // One step at a time, with the event loop running in between: the window must see the press
        // (and ask the window manager to move it) while the button is still down.
        xdotool({"mousedown", "1"});
        QTest::qWait(200);
        // The steps are offsets from the grip, not from each other, so a moved window ends at
        // start + (80, 50).
        for (const QPoint step : {QPoint(20, 10), QPoint(50, 30), QPoint(80, 50)}) {
            pointerTo(grip + step);
            QTest::qWait(100);
        }
        xdotool({"mouseup", "1"});
        const QPoint expected = c.moves ? start + QPoint(80, 50) : start;
        // When no move is expected the position matches at once and the wait proves nothing; the
        // extra 200 ms give an unwanted move time to show before the check.
        if (!WaitForEvents([&] { return window.pos() == expected; }, 3s) || !c.moves)
            QTest::qWait(200);
        EXPECT_EQ(window.pos(), expected);
        window.hide();
        QTest::qWait(100);
    }
}

} // namespace
