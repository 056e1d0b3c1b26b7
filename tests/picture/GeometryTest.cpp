/*
 * Checks the rectangle arithmetic behind the desktop picture: what the panels leave free, how a
 * picture is sized to that space, and where each slide style puts it. Most tests run a table of
 * inputs and expected rectangles under a trace that names the row. Rectangles are left, top,
 * right, bottom, with right and bottom one past the last pixel. Expected values are exact, so a
 * change in rounding shows up here.
 */
#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "core/RectLayout.h"
#include "picture/DesktopGeometry.h"
#include "picture/SlideLayout.h"
#include "picture/SlideStyle.h"
#include "tests/common/TestEnvironment.h"

#include <QTemporaryDir>

// gtest finds this by argument-dependent lookup, so it must share Rect's namespace and stay out of
// the unnamed one below.
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

const Rect kScreen {0, 0, 1024, 768};
const DesktopRects kBottomBar {kScreen, {0, 0, 1024, 738}};

} // namespace

TEST(DesktopGeometry, TaskbarEdgeAndVisibleRectangle)
{
    struct Case
    {
        const char* name;
        std::optional<Rect> taskbar;
        int edge;
        Rect visible;
    };
    // The visible part is the screen cut at the bar's inner side: a left bar ending at 60 moves
    // the left side from 0 to 60. A bar over the whole screen is no nearer to one side than
    // another, so it cuts nothing.
    const Case cases[] = {
        {"bottom", Rect {0, 738, 1024, 768}, EdgeBottom, {0, 0, 1024, 738}},
        {"left", Rect {0, 0, 60, 768}, EdgeLeft, {60, 0, 1024, 768}},
        {"top", Rect {0, 0, 1024, 40}, EdgeTop, {0, 40, 1024, 768}},
        {"right", Rect {970, 0, 1024, 768}, EdgeRight, {0, 0, 970, 768}},
        {"none", std::nullopt, EdgeNone, kScreen},
        {"centred on the screen", Rect {0, 0, 1024, 768}, EdgeNone, kScreen},
        // Left is decided before top: a bar in the top-left corner counts as a left bar.
        {"top-left block", Rect {0, 0, 300, 40}, EdgeLeft, {300, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetTaskbarEdge(kScreen, c.taskbar), c.edge);
        const DesktopRects rects = GetDesktopRects(kScreen, c.taskbar);
        EXPECT_EQ(rects.screen, kScreen);
        EXPECT_EQ(rects.visible, c.visible);
    }
}

// Two monitors of different heights side by side in a 3200 x 1080 root: each panel's strut, as
// the panel sets it against the root's edges, cuts only its own monitor.
TEST(DesktopGeometry, EachMonitorsWorkAreaComesFromThePanelsReachingIntoIt)
{
    const Rect root {0, 0, 3200, 1080};
    const Rect left {0, 0, 1920, 1080};
    const Rect right {1920, 0, 3200, 1024};
    struct Case
    {
        const char* name;
        // The first four numbers are depths at the root's left, right, top and bottom. Twelve
        // numbers add a first and last position for each side in the same order, the last one
        // included: columns 0 to 1919 for the left monitor's bottom panel.
        std::vector<quint32> strut;
        Rect leftArea;
        Rect rightArea;
    };
    // A bottom depth of 86 starts at row 1080 - 86 = 994, so the 1024-row monitor loses 30 rows.
    // The left dock covers only rows 100 to 900, yet the area starts at 48 on all rows.
    const Case cases[] = {
        {"bottom panel on the left monitor", {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1919}, {0, 0, 1920, 1050}, right},
        // The shorter monitor's bottom lies 56 rows above the root's: its strut counts from there.
        {"bottom panel on the shorter right monitor", {0, 0, 0, 86, 0, 0, 0, 0, 0, 0, 1920, 3199}, left,
            {1920, 0, 3200, 994}},
        {"top panel across both", {0, 0, 24, 0, 0, 0, 0, 0, 0, 3199, 0, 0}, {0, 24, 1920, 1080},
            {1920, 24, 3200, 1024}},
        {"left dock on the left monitor", {48, 0, 0, 0, 100, 900, 0, 0, 0, 0, 0, 0}, {48, 0, 1920, 1080}, right},
        {"right dock on the right monitor", {0, 60, 0, 0, 0, 0, 0, 1023, 0, 0, 0, 0}, left, {1920, 0, 3140, 1024}},
        // The plain strut reserves a side along the root's whole length.
        {"plain bottom strut", {0, 0, 0, 30}, {0, 0, 1920, 1050}, right},
        {"none", {}, left, right},
        {"malformed", {1, 2}, left, right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect> strips = ReservedStrips(c.strut, root);
        EXPECT_EQ(MonitorWorkArea(left, strips), c.leftArea);
        EXPECT_EQ(MonitorWorkArea(right, strips), c.rightArea);
    }
}

TEST(DesktopGeometry, TaskbarFromWorkArea)
{
    struct Case
    {
        const char* name;
        Rect screen;
        Rect workArea;
        std::optional<Rect> taskbar;
    };
    // With 24 rows missing at the top and 768 - 718 = 50 at the bottom, only the bottom strip is
    // returned. A work area that covers the screen, or does not meet it, gives no bar.
    const Case cases[] = {
        {"panel at the bottom", kScreen, {0, 0, 1024, 738}, Rect {0, 738, 1024, 768}},
        {"panel on the left", kScreen, {60, 0, 1024, 768}, Rect {0, 0, 60, 768}},
        {"two panels: the larger wins", kScreen, {0, 24, 1024, 718}, Rect {0, 718, 1024, 768}},
        {"no panel", kScreen, kScreen, std::nullopt},
        {"work area beyond the screen", kScreen, {-10, -10, 2000, 2000}, std::nullopt},
        {"work area missing the screen", kScreen, {2000, 0, 3000, 768}, std::nullopt},
        // Two monitors side by side, the work area spans both; the primary is the right one.
        {"primary on the right", {1920, 0, 3840, 1080}, {0, 0, 3840, 1050}, Rect {1920, 1050, 3840, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskbarFromWorkArea(c.screen, c.workArea), c.taskbar);
    }
    // Here the results are moved so that the monitor's corner is 0, 0, with 1920 taken off;
    // TaskbarFromWorkArea above keeps the original positions.
    const DesktopRects moved = DesktopRectsFromWorkArea({1920, 0, 3840, 1080}, {0, 0, 3840, 1050});
    EXPECT_EQ(moved.screen, (Rect {0, 0, 1920, 1080}));
    EXPECT_EQ(moved.visible, (Rect {0, 0, 1920, 1050}));
}

TEST(DesktopGeometry, ScaleToDesktopAndColourDepthLimit)
{
    int w = 7, h = 9;
    ScaleToDesktop(2000, 1000, 1024, 768, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 512);
    w = 7, h = 9;
    // The picture fits both ways, so the outputs are not written: a caller has to preset them.
    ScaleToDesktop(800, 600, 1024, 768, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 9);
    ScaleToDesktop(500, 3000, 1024, 768, w, h); // only taller: comes out wider
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 6144);

    struct Case
    {
        int w, h, depth, fixedW, fixedH;
    };
    // The longer side is held to 8191 divided by the bytes per pixel: 2047 at 32 bits, 2730 at 24,
    // 4095 at 16. The other side follows in proportion, rounded down: 1000 * 2047 / 2048 = 999.5
    // gives 999.
    const Case cases[] = {
        {2047, 1000, 32, 2047, 1000},
        {2048, 1000, 32, 2047, 999},
        {3000, 2000, 32, 2047, 1364},
        {2000, 3000, 32, 1364, 2047},
        {3000, 3000, 32, 2047, 2047},
        {4000, 100, 24, 2730, 68},
        {5000, 5000, 16, 4095, 4095},
        {8191, 10, 8, 8191, 10},
        {100, 9000, 8, 91, 8191},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.depth);
        int fw = 0, fh = 0;
        CopyImageFixDimensions(c.w, c.h, c.depth, fw, fh);
        EXPECT_EQ(fw, c.fixedW);
        EXPECT_EQ(fh, c.fixedH);
    }
}

TEST(RectLayout, Operations)
{
    const Rect area {5, 5, 1019, 733};
    Rect image {0, 0, 800, 600};
    // The layout works on the caller's rectangle, not a copy: each call changes image, and a new
    // value assigned to image is what the next call starts from.
    CRectLayout layout(area, image);
    // The area is 1014 x 728, so the height limits: 800 * 728 / 600 = 970 wide, with (1014 - 970)
    // / 2 = 22 to the left. Fit leaves out the area's offset of 5, 5; Center adds it.
    layout.Fit();
    EXPECT_EQ(image, (Rect {22, 0, 992, 728}));
    layout.Center();
    EXPECT_EQ(image, (Rect {27, 5, 997, 733}));

    // Wider than the area: fits the width.
    image = {0, 0, 2000, 500};
    layout.Fit();
    EXPECT_EQ(image, (Rect {0, 237, 1014, 490}));

    struct AlignCase
    {
        const char* h;
        const char* v;
        Rect expected;
    };
    // RIGHT gives 1019 - 200 = 819. CENTER gives half the free space, (1014 - 200) / 2 = 407,
    // counted from 0 and not from the area's left. Letter case does not matter, and an unknown or
    // empty word leaves its direction untouched.
    const AlignCase aligns[] = {
        {"RIGHT", "BOTTOM", {819, 633, 1019, 733}},
        {"CENTER", "CENTER", {407, 314, 607, 414}},
        {"left", "Bottom", {5, 633, 205, 733}},
        {"Right", "top", {819, 5, 1019, 105}},
        {"MIDDLE", "", {0, 0, 200, 100}},
    };
    for (const AlignCase& c : aligns) {
        SCOPED_TRACE(c.h);
        image = {0, 0, 200, 100};
        layout.Align(QString::fromLatin1(c.h), QString::fromLatin1(c.v));
        EXPECT_EQ(image, c.expected);
    }
    // CENTER leaves a picture that touches the area's edge where it is.
    const Rect screen {0, 0, 1024, 768};
    image = {0, 0, 200, 100};
    CRectLayout atEdge(screen, image);
    atEdge.Align(QStringLiteral("CENTER"), QStringLiteral("CENTER"));
    EXPECT_EQ(image, (Rect {0, 0, 200, 100}));

    image = {3, 4, 10, 10};
    layout.Stretch();
    EXPECT_EQ(image, area);
}

TEST(RectLayout, RandomPositionStaysInsideAndCopesWithLargePictures)
{
    // The first draw places the picture across, the second down, each as a remainder by the free
    // space: 1014 - 200 = 814 turns 1000003 into 411, and 728 - 100 = 628 leaves 77 as it is.
    int next = 0;
    const int draws[] = {1000003, 77, 5, 123456};
    CRectLayout::SetRandomSourceForTests([&] { return draws[next++ % 4]; });
    const Rect area {5, 5, 1019, 733};
    Rect image {0, 0, 200, 100};
    CRectLayout layout(area, image);
    layout.RandomPosition();
    EXPECT_EQ(image, (Rect {1000003 % 814, 77 % 628, 1000003 % 814 + 200, 77 % 628 + 100}));
    // As wide as the area, and taller: position 0 in both directions, the size kept.
    image = {0, 0, 1014, 900};
    // The free space is 0 across and 728 - 900 = -172 down; a remainder by 0 is undefined, so such
    // sizes need their own path.
    layout.RandomPosition();
    EXPECT_EQ(image, (Rect {0, 0, 1014, 900}));
    // The source is static and its lambda refers to the local next, so it must be removed before
    // the test returns.
    CRectLayout::SetRandomSourceForTests(nullptr);
    for (int i = 0; i < 20; ++i) {
        // One free pixel each way: any draw modulo 1 is 0, so the result is known even with the
        // normal source.
        image = {0, 0, 1013, 727};
        layout.RandomPosition();
        EXPECT_EQ(image.left, 0);
        EXPECT_EQ(image.top, 0);
    }
}

TEST(SlideLayout, StylesOnA1024x768ScreenWithABottomPanel)
{
    struct Case
    {
        const char* name;
        QString style;
        int w, h;
        LayoutSettings settings;
        Rect area;
        Rect image;
    };
    // Without settings, AUTOFIT and ALIGN use the visible part less 5 on each side, CENTER the
    // whole screen less 5, FULLBLEED the visible part, and TILE and STRETCH the whole screen.
    LayoutSettings defaults;
    LayoutSettings ignore;
    ignore.ignoreTaskbar = true;
    LayoutSettings alignRB;
    alignRB.horizontal = QStringLiteral("RIGHT");
    alignRB.vertical = QStringLiteral("BOTTOM");
    LayoutSettings zeroAlignMargin;
    // A margin set to zeros differs from an unset one: it replaces the 5 that ALIGN would use.
    zeroAlignMargin.styleMargin = Rect {};
    LayoutSettings fullBleedOwnMargin;
    fullBleedOwnMargin.styleMargin = Rect {10, 10, 10, 10};
    LayoutSettings autofitOnScreen;
    autofitOnScreen.styleIgnoreTaskbar = true;
    LayoutSettings stretchOnVisible;
    stretchOnVisible.styleIgnoreTaskbar = false;
    LayoutSettings tileMargin;
    tileMargin.styleMargin = Rect {100, 50, 0, 0};

    // FULLBLEED covers the area and hangs over evenly: 800 x 600 becomes 1024 x 768 in 738 rows,
    // so the top is (738 - 768) / 2 = -15. CENTER keeps the size, even off the screen: 5 + (1014 -
    // 3000) / 2 = -988.
    const Case cases[] = {
        {"AUTOFIT", SlideStyle::AutoFit, 800, 600, defaults, {5, 5, 1019, 733}, {27, 5, 997, 733}},
        {"AUTOFIT ignoring the taskbar", SlideStyle::AutoFit, 800, 600, ignore, {5, 5, 1019, 763}, {7, 5, 1017, 763}},
        {"AUTOFIT on the screen by its own key", SlideStyle::AutoFit, 800, 600, autofitOnScreen, {5, 5, 1019, 763},
            {7, 5, 1017, 763}},
        {"FULLBLEED", SlideStyle::FullBleed, 800, 600, defaults, {0, 0, 1024, 738}, {0, -15, 1024, 753}},
        {"FULLBLEED tall picture", SlideStyle::FullBleed, 600, 800, defaults, {0, 0, 1024, 738}, {0, -314, 1024, 1052}},
        {"FULLBLEED own margin", SlideStyle::FullBleed, 800, 600, fullBleedOwnMargin, {10, 10, 1014, 728},
            {10, -7, 1014, 746}},
        {"CENTER", SlideStyle::Center, 200, 100, defaults, {5, 5, 1019, 763}, {412, 334, 612, 434}},
        {"CENTER larger than the screen", SlideStyle::Center, 3000, 2000, defaults, {5, 5, 1019, 763},
            {-988, -616, 2012, 1384}},
        {"ALIGN right bottom", SlideStyle::Align, 200, 100, alignRB, {5, 5, 1019, 733}, {819, 633, 1019, 733}},
        {"ALIGN centre", SlideStyle::Align, 200, 100, defaults, {5, 5, 1019, 733}, {407, 314, 607, 414}},
        {"ALIGN centre, no margin", SlideStyle::Align, 200, 100, zeroAlignMargin, {0, 0, 1024, 738}, {0, 0, 200, 100}},
        {"TILE", SlideStyle::Tile, 100, 100, defaults, {0, 0, 1024, 768}, {0, 0, 100, 100}},
        {"TILE own margin", SlideStyle::Tile, 100, 100, tileMargin, {100, 50, 1024, 768}, {0, 0, 100, 100}},
        {"STRETCH", SlideStyle::Stretch, 10, 10, defaults, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {"STRETCH on the visible part by its own key", SlideStyle::Stretch, 10, 10, stretchOnVisible, {0, 0, 1024, 738},
            {0, 0, 1024, 738}},
        {"unknown default style lays out as AUTOFIT", QStringLiteral("ZOOM"), 800, 600, defaults, {5, 5, 1019, 733},
            {27, 5, 997, 733}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For TILE the image is one tile at 0, 0; a margin moves the area but not the tile.
        const SlideGeometry g = LayoutSlide(c.style, c.w, c.h, kBottomBar, c.settings);
        EXPECT_EQ(g.area, c.area);
        EXPECT_EQ(g.image, c.image);
    }
}

TEST(SlideLayout, PerStyleKeysComeFromTheSettingsFile)
{
    QTemporaryDir dir;
    CIniFile ini;
    ini.Init(dir.path() + QStringLiteral("/s.ini"), QStringLiteral("General"));
    ASSERT_TRUE(ini.SetString(QStringLiteral("StyleMarginTILE"), QStringLiteral("1,2,3,4")));
    ASSERT_TRUE(ini.SetString(QStringLiteral("IgnoreTaskbarALIGN"), QStringLiteral("true")));
    ASSERT_TRUE(ini.SetString(QStringLiteral("StyleMargin"), QStringLiteral("7,7,7,7")));

    const LayoutSettings tile = LayoutSettings::Read(ini, SlideStyle::Tile, {}, {});
    ASSERT_TRUE(tile.styleMargin.has_value());
    EXPECT_EQ(*tile.styleMargin, (Rect {1, 2, 3, 4}));
    EXPECT_FALSE(tile.styleIgnoreTaskbar.has_value());
    const LayoutSettings align = LayoutSettings::Read(ini, SlideStyle::Align, {}, {});
    // The plain key fills margin and leaves styleMargin empty, so a general margin can be told
    // from one set for this style.
    EXPECT_FALSE(align.styleMargin.has_value());
    EXPECT_EQ(align.margin, (Rect {7, 7, 7, 7}));
    ASSERT_TRUE(align.styleIgnoreTaskbar.has_value());
    EXPECT_TRUE(*align.styleIgnoreTaskbar);
}
