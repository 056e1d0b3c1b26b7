// The skins that ship with the program, read from the data folder as the program reads them.
#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "core/Paths.h"
#include "tests/common/TestEnvironment.h"
#include "tests/ui/SkinTestSupport.h"
#include "ui/HtmlPanel.h"
#include "ui/KbcButton.h"
#include "ui/ListCtrlSlides.h"
#include "ui/SkinDialog.h"
#include "ui/SkinDialogReader.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

namespace {

// What one layout file must produce: the control numbers that have to be buttons, those that have
// to be HTML panels, and whether a slide list with number 1150 belongs to it. Together these must
// account for all controls in the window.
struct Window
{
    const char* file;
    QList<int> buttons;
    QList<int> panels;
    bool list;
};

// A control added to a shipped layout needs an entry here as well, because the totals are
// compared: the main window expects 9 buttons and 1 panel, so 10 controls, the slides window 6
// buttons and the list, so 7.
const Window kWindows[] = {
    {"window.main.xml", {32745, 32730, 32740, 32735, 32750, 32775, 32760, 57670, 2}, {1200}, false},
    {"window.about.xml", {2}, {1185}, false},
    {"window.slides.xml", {1040, 1050, 1055, 1045, 1, 2}, {}, true},
};

class ShippedSkin : public testing::Test
{
protected:
    // Skins a window with the folders the settings name, exactly as the program finds them.
    void skin(CSkinDialog& window, CSkinDialogReader& reader, const QString& file)
    {
        // The settings are opened anew on each call, so the folders follow the names that setSkin
        // wrote last.
        CIniFile ini;
        ini.Init(GetSettingsFilePath(), QString::fromLatin1(Settings::Section));
        reader.Skin(window, GetSkinFolder(ini), GetLayoutFolder(ini) + "/" + file);
    }
    // Stores both names in the settings file, where they stay until the next call. A test that
    // skins a window therefore calls this first rather than relying on what an earlier test left
    // behind.
    void setSkin(const QString& skin, const QString& layout)
    {
        CIniFile ini;
        ini.Init(GetSettingsFilePath(), QString::fromLatin1(Settings::Section));
        ASSERT_TRUE(ini.SetString(Settings::Skin.name, skin));
        ASSERT_TRUE(ini.SetString(Settings::Layout.name, layout));
    }

    // A fixture member, so it is constructed before the test body creates its first widget.
    AppForWidgets m_app;
};

TEST_F(ShippedSkin, DefaultSkinHoldsEveryControlTheWindowsNeed)
{
    setSkin("default", "default");
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.file);
        CSkinDialog window;
        CSkinDialogReader reader;
        skin(window, reader, w.file);
        // Stops here without a background, since the size, corner and placement checks below all
        // depend on it.
        ASSERT_FALSE(window.GetBitmap().isNull());
        EXPECT_EQ(window.size(), window.GetBitmap().size());
        // Rounded corners: the corner pixel is see-through, the middle is not.
        EXPECT_TRUE(window.GetSeeThroughRegion().contains(QPoint(0, 0)));
        EXPECT_FALSE(window.GetSeeThroughRegion().contains(window.rect().center()));

        // Collects the rectangle of each expected control, first for the count and then for the
        // placement checks.
        QList<QRect> placed;
        for (int id : w.buttons) {
            auto* button = qobject_cast<CKbcButton*>(reader.GetControl(id));
            // qobject_cast gives null both for a missing control and for one of another class, so
            // this one check covers both.
            ASSERT_NE(button, nullptr) << id;
            EXPECT_FALSE(button->toolTip().isEmpty()) << id;
            placed << button->geometry();
        }
        for (int id : w.panels) {
            ASSERT_NE(qobject_cast<CHtmlPanel*>(reader.GetControl(id)), nullptr) << id;
            placed << reader.GetControl(id)->geometry();
        }
        if (w.list) {
            ASSERT_NE(qobject_cast<CListCtrlSlides*>(reader.GetControl(1150)), nullptr);
            EXPECT_EQ(reader.GetControl(1150)->palette().color(QPalette::Base), QColor(21, 24, 29)) << "dark list";
            placed << reader.GetControl(1150)->geometry();
        }
        // Each expected control was found above, so a larger count means the layout holds one that
        // the table does not name.
        EXPECT_EQ(reader.GetControlCount(), placed.size()) << "nothing beyond what the window uses";
        for (int i = 0; i < placed.size(); ++i) {
            EXPECT_FALSE(placed[i].isEmpty()) << i << ": a missing bitmap measures 0 x 0";
            EXPECT_TRUE(window.rect().contains(placed[i])) << i;
            EXPECT_FALSE(window.GetSeeThroughRegion().intersects(placed[i])) << i << " lies on a cut-out corner";
            // Starting at i + 1 compares each pair once and never a rectangle with itself; the 10
            // controls of the main window make 45 pairs.
            for (int j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " overlaps " << j;
        }
    }
}

TEST_F(ShippedSkin, SlideInformationTemplatesUseEveryPlaceholder)
{
    for (const char* layout : {"default", "daylight"}) {
        setSkin(layout, layout);
        CSkinDialog window;
        CSkinDialogReader reader;
        skin(window, reader, "window.main.xml");
        const QString text = reader.GetTemplate(1200);
        // The number is padded with zeros to two digits, so the placeholders run from
        // {SLIDEINFO_00} to {SLIDEINFO_07}.
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(text.contains(QStringLiteral("{SLIDEINFO_%1}").arg(i, 2, 10, QLatin1Char('0'))))
                << layout << " " << i;
        EXPECT_FALSE(text.contains('[')) << "brackets become tags";
    }
}

// Tells by size alone which skin a file came from, so the expected numbers must differ between
// skins: button 32740 measures 36 x 36 in daylight and 40 x 36 in default. Resizing a shipped
// bitmap means changing the numbers here.
TEST_F(ShippedSkin, SkinAndLayoutSettingsWithPerFileFallback)
{
    // A missing control gives -1 x -1, which matches no expected size, so the comparison fails
    // instead of following a null pointer.
    auto sizeOf = [](const CSkinDialogReader& reader, int id) {
        QWidget* control = reader.GetControl(id);
        return control ? control->size() : QSize(-1, -1);
    };

    // daylight has its own main window and round 36 x 36 buttons ...
    setSkin("daylight", "daylight");
    {
        CSkinDialog window;
        CSkinDialogReader reader;
        skin(window, reader, "window.main.xml");
        EXPECT_EQ(window.size(), QSize(352, 160));
        EXPECT_EQ(sizeOf(reader, 32740), QSize(36, 36));
        EXPECT_EQ(sizeOf(reader, 2), QSize(36, 36)) << "its hide button sits in the button row";
    }
    // ... but no about box or slides dialog: those layouts and their bitmaps come from default.
    for (const char* file : {"window.about.xml", "window.slides.xml"}) {
        CSkinDialog window;
        CSkinDialogReader reader;
        skin(window, reader, file);
        // Button 2 is 36 x 36 in daylight's main window, so 22 x 20 shows that default's layout
        // and bitmap were used.
        EXPECT_EQ(sizeOf(reader, 2), QSize(22, 20)) << file;
        EXPECT_FALSE(window.GetBitmap().isNull()) << file;
    }

    // The default layout with the daylight bitmaps: each file from daylight where it has one.
    setSkin("daylight", "default");
    {
        // Layout and bitmaps are looked up separately: the placement comes from default here, yet
        // the window takes daylight's 352 x 160 background instead of default's 344 x 176.
        CSkinDialog window;
        CSkinDialogReader reader;
        skin(window, reader, "window.main.xml");
        EXPECT_EQ(window.size(), QSize(352, 160)) << "daylight's background";
        EXPECT_EQ(sizeOf(reader, 32740), QSize(36, 36)) << "daylight's Next";
    }
    {
        CSkinDialog window;
        CSkinDialogReader reader;
        skin(window, reader, "window.about.xml");
        EXPECT_EQ(window.size(), QSize(320, 200)) << "daylight has no about background";
        EXPECT_EQ(sizeOf(reader, 2), QSize(22, 20));
    }

    // Names of skins that do not exist: everything from default.
    setSkin("nonesuch", "nonesuch");
    {
        // Both sizes differ from daylight's, so names left over from the previous step would fail
        // here.
        CSkinDialog window;
        CSkinDialogReader reader;
        skin(window, reader, "window.main.xml");
        EXPECT_EQ(window.size(), QSize(344, 176));
        EXPECT_EQ(sizeOf(reader, 32740), QSize(40, 36));
    }
}

// The committed bitmaps are what the generator draws. A few pixels may differ where another CPU
// takes another blending path, never the files, their sizes or what is see-through.
TEST_F(ShippedSkin, CommittedBitmapsAreTheGeneratorsOutput)
{
    QTemporaryDir dir;
    const QString generator = GetProgramFolder() + "/skingen";
    QProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    run.start(generator, {dir.path()});
    ASSERT_TRUE(run.waitForFinished(60000)) << qPrintable(generator);
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0);
    const QString committed = QStringLiteral(BACKDRIFT_SOURCE_DIR) + "/resources/skin";

    QStringList generated;
    QDirIterator it(dir.path(), {"*.bmp"}, QDir::Files, QDirIterator::Subdirectories);
    // Paths relative to each root make the two trees comparable, subfolder included.
    while (it.hasNext())
        generated << QDir(dir.path()).relativeFilePath(it.next());
    QStringList shipped;
    QDirIterator jt(committed, {"*.bmp"}, QDir::Files, QDirIterator::Subdirectories);
    while (jt.hasNext())
        shipped << QDir(committed).relativeFilePath(jt.next());
    // QDirIterator promises no order, so both lists are sorted before they are compared.
    generated.sort();
    shipped.sort();
    // Must hold before the loop, which opens each generated name in both trees.
    ASSERT_EQ(generated, shipped);

    const QRgb key = qRgb(255, 0, 255);
    for (const QString& file : generated) {
        const QImage a = QImage(dir.filePath(file)).convertToFormat(QImage::Format_RGB32);
        const QImage b = QImage(committed + "/" + file).convertToFormat(QImage::Format_RGB32);
        // The loops run over the first image's size and read the second at the same coordinates,
        // so unequal sizes have to stop the test.
        ASSERT_EQ(a.size(), b.size()) << qPrintable(file);
        qsizetype off = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                const bool close = std::abs(qRed(p) - qRed(q)) <= 2 && std::abs(qGreen(p) - qGreen(q)) <= 2
                    && std::abs(qBlue(p) - qBlue(q)) <= 2;
                // A pixel that is the key colour in only one image counts however close the two
                // are: (255, 0, 255) against (254, 0, 255) is within the tolerance of 2 but still
                // differs.
                if ((p == key) != (q == key) || !close)
                    ++off;
            }
        }
        // Allows half a percent of the pixels: in a 22 x 20 bitmap with 440 pixels, 2 differing
        // ones pass (400) and 3 fail (600).
        EXPECT_LE(off * 200, a.width() * a.height()) << qPrintable(file) << ": " << off << " pixels differ";
    }
}

} // namespace
