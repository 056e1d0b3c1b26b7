#include <gtest/gtest.h>

#include "core/Paths.h"
#include "tests/common/TestEnvironment.h"
#include "tests/ui/SkinTestSupport.h"
#include "ui/HtmlPanel.h"
#include "ui/KbcButton.h"
#include "ui/ListCtrlSlides.h"
#include "ui/SkinDialog.h"
#include "ui/SkinDialogReader.h"

#include <QApplication>
#include <QDir>

namespace {

const QColor kMagenta(255, 0, 255);

// The result for an absent control has size (-1,-1), so it can't be mistaken for an existing
// control of size (0,0), which several tests expect for a button without a bitmap.
QRect geometryOf(const CSkinDialogReader& reader, int id)
{
    QWidget* control = reader.GetControl(id);
    return control ? control->geometry() : QRect(-1, -1, -1, -1);
}

// Member order matters: members are built from top to bottom, so the application exists before the
// window, and destroyed in reverse, so the reader goes before the window whose controls it made.
class SkinReader : public testing::Test
{
protected:
    void SetUp() override
    {
        // The default skin: a 200 x 100 background and a 100 x 20 button strip.
        m_tree.bitmap("default", "background", "bg", SolidImage(200, 100, QColor(30, 30, 40)));
        // A button shows a quarter of its strip, so this one gives buttons of 25 x 20.
        m_tree.bitmap("default", "button", "b100", ColumnStrip(100, 20));
    }

    // Skins the window from layout/<layout>/window.test.xml with skin/<skin>.
    void skin(const QString& skinName = "default", const QString& layoutName = "default")
    {
        // The two names are independent, which lets a test combine an existing skin with a layout
        // folder that doesn't exist.
        m_reader.Skin(m_window, m_tree.skinFolder(skinName), m_tree.layoutFolder(layoutName) + "/window.test.xml");
    }

    AppForWidgets m_app;
    SkinTree m_tree;
    CSkinDialog m_window;
    CSkinDialogReader m_reader;
};

TEST_F(SkinReader, BuildsTheWindowInFileOrder)
{
    // The margins, the flow, the gap and the wrap are all covered by this one layout. The three
    // buttons and the gap share a row, and the two controls without a width each take a row of
    // their own.
    m_tree.layout("default", "window.test.xml", R"(<window mleft="10" mtop="5" mright="10" mbottom="5">
<background src="bg" transparent="255 0 255"/>
<button id="32740" src="b100" label="Next"/>
<button id="32745" src="b100" width="40"/>
<button id="32730" src="b100"/>
<gap width="10" height="20"/>
<static id="1200" height="30" bgcolor="1 2 3" color="4 5 6" bordercolor="7 8 9">[b]{SLIDEINFO_00}[/b]

line</static>
<list id="7" height="40"/>
<unknown src="b100" id="9"/>
</window>)");
    // Starts from a size unlike the bitmap's, so that 200 x 100 can come only from skinning.
    m_window.resize(50, 50);
    skin();

    EXPECT_EQ(m_window.size(), QSize(200, 100)) << "style 4 sizes the window to its background";
    EXPECT_TRUE(m_window.IsEasyMove());
    EXPECT_TRUE(m_window.IsTransparent());
    EXPECT_EQ(m_window.GetTransparentColor(), kMagenta);

    // Content rectangle (10,5)-(190,95). The first control of the row starts at x 0, not at the margin;
    // a button takes a quarter of its bitmap; width="40" moves the flow by 40 but not the button's size.
    EXPECT_EQ(geometryOf(m_reader, 32740), QRect(0, 5, 25, 20));
    // The flow stands at 25 after the first button and at 25 + 40 = 65 after this one, where the
    // third button begins.
    EXPECT_EQ(geometryOf(m_reader, 32745), QRect(25, 5, 25, 20));
    EXPECT_EQ(geometryOf(m_reader, 32730), QRect(65, 5, 25, 20));
    // The gap ends the row at x 100; the panel spans the content width and wraps below the row.
    EXPECT_EQ(geometryOf(m_reader, 1200), QRect(10, 25, 180, 30));
    // The row is 20 high from y 5, so the panel starts at 25; its height of 30 puts the list at
    // 55, and 55 + 40 reaches the content bottom of 95. Both are 190 - 10 = 180 wide.
    EXPECT_EQ(geometryOf(m_reader, 1150), QRect(10, 55, 180, 40));
    // The five are three buttons, the static and the list.
    EXPECT_EQ(m_reader.GetControlCount(), 5) << "gap and unknown tags create nothing";
    EXPECT_EQ(m_reader.GetControl(9), nullptr);
    EXPECT_EQ(m_reader.GetControl(7), nullptr) << "a list is always control 1150";
    EXPECT_NE(qobject_cast<CListCtrlSlides*>(m_reader.GetControl(1150)), nullptr);

    auto* next = qobject_cast<CKbcButton*>(m_reader.GetControl(32740));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->toolTip(), "Next");
    EXPECT_EQ(next->parentWidget(), &m_window);
    // No label in the layout means no tooltip.
    EXPECT_TRUE(m_reader.GetControl(32745)->toolTip().isEmpty());

    auto* panel = qobject_cast<CHtmlPanel*>(m_reader.GetControl(1200));
    ASSERT_NE(panel, nullptr);
    // The element's text is kept apart as a template, to be read with GetTemplate(), and isn't put
    // on the panel.
    EXPECT_TRUE(panel->text().isEmpty()) << "the window's code sets the text";
    EXPECT_EQ(panel->GetBackgroundColor(), QColor(1, 2, 3));
    EXPECT_EQ(panel->GetTextColor(), QColor(4, 5, 6));
    EXPECT_EQ(panel->GetFrameColor(), QColor(7, 8, 9));
    EXPECT_EQ(panel->contentsRect(), panel->rect().adjusted(6, 6, -6, -6)) << "1-pixel frame, 5-pixel margins";
    // Line feeds removed (the CR of the CR LF join stays), [ and ] turned into < and >.
    EXPECT_EQ(m_reader.GetTemplate(1200), "<b>{SLIDEINFO_00}</b>\rline");

    // A click sends the button's number to the window.
    QList<int> commands;
    // Listens on the window rather than on the buttons, so the check covers the forwarding from
    // button to window as well.
    QObject::connect(&m_window, &CSkinDialog::command, [&](int id) { commands << id; });
    // click() emits its signals before it returns, so the list can be compared without running the
    // event loop.
    next->click();
    qobject_cast<CKbcButton*>(m_reader.GetControl(32730))->click();
    EXPECT_EQ(commands, QList<int>({32740, 32730}));
}

TEST_F(SkinReader, TemplatesAndPanelDefaults)
{
    // The id 1300 occurs twice on purpose: a template lookup must give the text of the first
    // element with that id. The second panel still gets built, but its text can't be reached by
    // number.
    m_tree.layout("default", "window.test.xml", R"(<window>
<static id="1200">first</static>
<static id="1300" height="20">[a href="x"]second[/a]</static>
<static id="1300">shadowed</static>
</window>)");
    skin();
    // Brackets are the only characters exchanged here; the quotes inside the tag come through
    // unchanged.
    EXPECT_EQ(m_reader.GetTemplate(1300), "<a href=\"x\">second</a>");
    EXPECT_EQ(m_reader.GetTemplate(1200), "first");
    // An id that isn't in the layout gives an empty text, not an error.
    EXPECT_TRUE(m_reader.GetTemplate(999).isEmpty());
    auto* panel = qobject_cast<CHtmlPanel*>(m_reader.GetControl(1300));
    ASSERT_NE(panel, nullptr);
    // With no colour attributes, background, text and frame are all white, so text on such a panel
    // is invisible until a colour is set.
    EXPECT_EQ(panel->GetBackgroundColor(), Qt::white);
    EXPECT_EQ(panel->GetTextColor(), Qt::white);
    EXPECT_EQ(panel->GetFrameColor(), Qt::white);
    // Links go through CDesktopOpener, which reports a missing browser; Qt's own route would not.
    EXPECT_FALSE(panel->openExternalLinks());
    EXPECT_EQ(panel->textFormat(), Qt::RichText);
}

TEST_F(SkinReader, LayoutAndBitmapsFallBackToTheDefaultSkinFileByFile)
{
    // The two buttons take their bitmaps from different skins under "blue": b100 exists in both
    // folders with different sizes, so the size tells which file was read.
    m_tree.layout("default", "window.test.xml", R"(<window><background src="bg"/>
<button id="1" src="b100"/><button id="2" src="onlydefault"/></window>)");
    m_tree.bitmap("default", "button", "onlydefault", ColumnStrip(80, 10));
    // "blue" has its own b100, no background and no layout file; "green" has a folder in place of it.
    m_tree.bitmap("blue", "button", "b100", ColumnStrip(120, 30));
    // Makes a directory with the layout file's own name. A test for mere existence of the path
    // would accept it and then find nothing to read.
    QDir().mkpath(m_tree.layoutFolder("green") + "/window.test.xml");

    skin("blue", "blue");
    EXPECT_EQ(m_window.size(), QSize(200, 100)) << "background from the default skin";
    // A quarter of blue's 120 x 30 strip is 30 x 30; the default strip would give 25 x 20.
    EXPECT_EQ(geometryOf(m_reader, 1).size(), QSize(30, 30)) << "b100 from blue";
    // A quarter of 80 is 20, with the height unchanged.
    EXPECT_EQ(geometryOf(m_reader, 2).size(), QSize(20, 10)) << "missing in blue, taken from default";

    // Uses a fresh pair so the count of 2 can't be left over from the "blue" pass. The window is
    // declared first and therefore outlives the reader.
    CSkinDialog other;
    CSkinDialogReader reader;
    reader.Skin(other, m_tree.skinFolder("green"), m_tree.layoutFolder("green") + "/window.test.xml");
    EXPECT_EQ(reader.GetControlCount(), 2) << "a folder named like the layout file is not a layout file";

    // The slash at the end of the skin folder must not turn into a double slash in the result.
    EXPECT_EQ(CSkinDialogReader::ResolveBitmapPath(m_tree.skinFolder("blue") + "/", "button", "b100"),
        m_tree.skinFolder("blue") + "/button/b100.bmp");
    // The path into the default skin is returned although no such file exists there: resolving
    // picks a location, and loading finds out later whether it can be read.
    EXPECT_EQ(CSkinDialogReader::ResolveBitmapPath(m_tree.skinFolder("blue"), "button", "none"),
        m_tree.skinFolder("default") + "/button/none.bmp");
}

TEST_F(SkinReader, NamesThatLeaveTheSkinFolderAreRefused)
{
    // A bitmap one level above the skins: reachable with "../" if names were used as paths.
    SaveBmp(ColumnStrip(100, 20), m_tree.root() + "/skin/outside.bmp");
    // This saves button/...bmp, a real and readable file. Button 2 therefore stays empty because
    // its name is refused, not because nothing is there to load.
    m_tree.bitmap("default", "button", "..", ColumnStrip(100, 20));
    // From skin/default/button, "../../outside" leads to skin/outside.bmp, the file saved above.
    // Button 3 has an ordinary name and shows that a refusal affects just the control concerned.
    m_tree.layout("default", "window.test.xml",
        R"(<window><button id="1" src="../../outside"/><button id="2" src=".."/><button id="3" src="b100"/></window>)");
    skin();
    // Size (0,0) means the control was created without a picture; a control that was not created
    // would give (-1,-1).
    EXPECT_EQ(geometryOf(m_reader, 1).size(), QSize(0, 0));
    EXPECT_EQ(geometryOf(m_reader, 2).size(), QSize(0, 0));
    EXPECT_EQ(geometryOf(m_reader, 3).size(), QSize(25, 20));
    // The folder part is checked like the name: skin/default/../outside.bmp is an existing file,
    // and the answer is still an empty path.
    EXPECT_TRUE(CSkinDialogReader::ResolveBitmapPath(m_tree.skinFolder("default"), "..", "outside").isEmpty());
    // An empty name gets an empty path as well, without a fallback to the default skin.
    EXPECT_TRUE(CSkinDialogReader::ResolveBitmapPath(m_tree.skinFolder("default"), "button", "").isEmpty());
}

// One layout that can't be used, with a piece of the log line it must cause.
struct BadLayout
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other cases.
    const char* name;
    const char* text; // null: no file at all
    const char* logged;
};

class SkinReaderBadLayout : public SkinReader, public testing::WithParamInterface<BadLayout>
{
};

// A layout takes effect as a whole or not at all. In the unclosed_root case a valid background and
// button come before the error, and neither may reach the window.
TEST_P(SkinReaderBadLayout, WindowKeepsItsSizeAndHasNoControls)
{
    const BadLayout& c = GetParam();
    // An empty string is not null, so the empty_file case does write a file and ends in a
    // different message from the one with no file.
    if (c.text)
        m_tree.layout("default", "window.test.xml", c.text);
    m_window.resize(123, 45);
    // The log is shared by the whole process. Its length before the call marks where this test's
    // own lines begin, so a message from an earlier case can't satisfy the check.
    const QByteArray logBefore = ReadFileBytes(GetLogFilePath());
    // The folder "missing" has no layout, so the file written to "default" is reached through the
    // fallback, and with no file there both places fail.
    skin("default", "missing");
    EXPECT_EQ(m_window.size(), QSize(123, 45));
    EXPECT_EQ(m_reader.GetControlCount(), 0);
    EXPECT_TRUE(m_window.GetBitmap().isNull());
    EXPECT_TRUE(m_reader.GetTemplate(1200).isEmpty());
    const QByteArray logged = ReadFileBytes(GetLogFilePath()).mid(logBefore.size());
    EXPECT_TRUE(logged.contains(c.logged)) << logged.constData();
}

const BadLayout kBadLayouts[] = {
    {"missing_in_both_folders", nullptr, "ERROR Cannot open layout file"},
    {"unclosed_root", "<window><background src=\"bg\"/><button src=\"b100\" id=\"1\"/>", "ERROR Layout file"},
    {"end_tag_mismatch", "<window><background src=\"bg\"/></windows>", "End tag mismatch. 'window' expected)"},
    {"empty_file", "", "ERROR Layout file"},
    {"no_elements", "<!-- nothing -->", "ERROR Layout file"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SkinReaderBadLayout, testing::ValuesIn(kBadLayouts),
    [](const testing::TestParamInfo<BadLayout>& param) { return std::string(param.param.name); });

TEST_F(SkinReader, RootOtherThanWindowIsTheOnlyElementHandled)
{
    // Button 6 is a child of the root and button 7 follows it. Neither is created, because
    // children are handled only below a window element.
    m_tree.layout("default", "window.test.xml",
        R"(<button id="5" src="b100"><button id="6" src="b100"/></button><button id="7" src="b100"/>)");
    skin();
    EXPECT_EQ(m_reader.GetControlCount(), 1);
    EXPECT_NE(m_reader.GetControl(5), nullptr);
}

TEST_F(SkinReader, MissingBitmapsAndDefaultSeeThroughColour)
{
    // The colour is not black, the value used when the attribute is absent, so the check below
    // proves that it was read.
    m_tree.layout("default", "window.test.xml", R"(<window>
<background src="nothing" transparent="0 128 0"/><button id="1" src="nothing"/></window>)");
    m_window.resize(123, 45);
    skin();
    EXPECT_EQ(m_window.size(), QSize(123, 45)) << "no bitmap, no resize";
    EXPECT_TRUE(m_window.GetBitmap().isNull());
    EXPECT_TRUE(m_window.IsTransparent()) << "the colour is still set";
    EXPECT_EQ(m_window.GetTransparentColor(), QColor(0, 128, 0));
    EXPECT_EQ(geometryOf(m_reader, 1).size(), QSize(0, 0));

    // Without "transparent", black is the see-through colour.
    QImage bg = SolidImage(40, 20, QColor(50, 60, 70));
    // One black pixel in an otherwise different image makes the expected see-through region
    // exactly one pixel at (3,4).
    bg.setPixel(3, 4, qRgb(0, 0, 0));
    m_tree.bitmap("default", "background", "dark", bg);
    // Replaces the first layout under the same name; the new window and reader below start without
    // anything from it.
    m_tree.layout("default", "window.test.xml", R"(<window><background src="dark"/></window>)");
    CSkinDialog window;
    CSkinDialogReader reader;
    reader.Skin(window, m_tree.skinFolder("default"), m_tree.layoutFolder("default") + "/window.test.xml");
    EXPECT_EQ(window.GetTransparentColor(), QColor(0, 0, 0));
    EXPECT_TRUE(SameArea(window.GetSeeThroughRegion(), QRegion(3, 4, 1, 1)));
    EXPECT_EQ(reader.GetBitmap().size(), QSize(40, 20));
}

TEST(SkinReaderStatic, MakeColor)
{
    // Numbers are reduced to their low byte: 300 - 256 = 44, and -1 becomes 255. Reading stops at
    // the first thing that isn't a number and the remaining parts are 0, so "+5 x 6" gives 5, 0, 0
    // and the 6 is not picked up. For 99999999999 the low byte is 255, which is also the low byte
    // of the largest int.
    const struct
    {
        const char* text;
        QColor expected;
    } cases[] = {
        {"255 0 255", QColor(255, 0, 255)},
        {"", QColor(0, 0, 0)},
        {"abc", QColor(0, 0, 0)},
        {"10", QColor(10, 0, 0)},
        {"1 2 3 4", QColor(1, 2, 3)},
        {"  7\t8   9", QColor(7, 8, 9)},
        {"300 -1 12", QColor(44, 255, 12)},
        {"10,20,30", QColor(10, 0, 0)},
        {"+5 x 6", QColor(5, 0, 0)},
        {"99999999999 1 1", QColor(255, 1, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSkinDialogReader::MakeColor(c.text), c.expected) << c.text;
}

TEST(SkinReaderStatic, ControlsAreDeletedWithTheReaderOrTheWindow)
{
    // There is no fixture here to make the application, and it must exist before the first widget.
    TestApp();
    SkinTree tree;
    tree.bitmap("default", "button", "b", ColumnStrip(40, 10));
    tree.layout("default", "w.xml", R"(<window><button id="1" src="b"/><static id="2"/></window>)");
    CSkinDialog window;
    {
        CSkinDialogReader reader;
        reader.Skin(window, tree.skinFolder("default"), tree.layoutFolder("default") + "/w.xml");
        // Counts direct children only, so widgets that a control might hold inside itself don't
        // disturb the number.
        EXPECT_EQ(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    }
    // The window is still alive here, so the reader's destructor must have deleted the controls
    // and thereby removed them from their parent.
    EXPECT_TRUE(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

    // The other way round: a reader that outlives its window does not touch the deleted controls.
    CSkinDialogReader reader;
    {
        CSkinDialog shortLived;
        reader.Skin(shortLived, tree.skinFolder("default"), tree.layoutFolder("default") + "/w.xml");
    }
    // The window deleted its children at the closing brace. The reader must notice this, both for
    // the lookup here and for its own destructor, which would otherwise delete them a second time.
    EXPECT_EQ(reader.GetControl(1), nullptr);
}

} // namespace
