// The slides dialog of the real program, used as a person would: in a private X server with a
// panel, opened from the tray icon's menu or the main window, its list read and its buttons pressed
// through the accessibility bus (tests/app/atspi_slides.py), clicks, keys and hovering through
// xdotool; the results read back from the slide database file, the settings file and the X root
// window.
#include "core/IniFile.h"
#include "store/SlidesDB.h"
#include "tests/app/AccessibilitySession.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/app/TrayTestSupport.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/SessionBus.h"
#include "tests/desktop/X11TestSupport.h"
#include "tests/picture/PictureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;

// Runs three scenarios against a newly started program process, which finds settings and a
// database of five plain-coloured pictures already on disk. Input leaves through short-lived
// helper processes, a Python script for the accessibility bus and xdotool for pointer and
// keyboard. The program reacts in its own time, so results are polled: the list as a Table, the
// database file as Rows, until they match or a time limit passes. The bus session is shared by the
// suite, while the environment, the paths and the program process belong to a single test. Within
// a test the steps build on each other, so their order matters.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The names under which the accessibility script looks up the window and the list in it; they have
// to follow the program's own names if those change.
const QString kDialog = QStringLiteral("Backdrift Slides");
const QString kList = QStringLiteral("Slides");

// A picture of one plain colour, so a single pixel of the root window is enough to tell which
// slide is shown.
struct Picture
{
    const char* name;
    QRgb colour;
};
// The order here is the initial slide order, and the tests name pictures by their index in it.
// Index 4 also gets the long folder in SetUp, so a new entry in front of it would shift both.
const Picture kPictures[] = {{"1-red.jpg", qRgb(200, 30, 30)}, {"2-green.jpg", qRgb(30, 170, 40)},
    {"3-blue.jpg", qRgb(40, 60, 210)}, {"4-yellow.jpg", qRgb(220, 200, 20)}, {"5-purple.jpg", qRgb(150, 40, 160)}};

// The list as the accessibility bus reads it.
struct Table
{
    QStringList headers;
    QList<QStringList> rows;
    // Zero-based row indices, unlike the Slide column, which counts from 1.
    QList<int> selected;
    // One rectangle per cell, by row and then column, in the coordinates the pointer is moved to.
    // They hold only for the moment of reading, so a changed list has to be read again before
    // clicking.
    QList<QList<QRect>> cells;

    QStringList column(int c) const
    {
        QStringList texts;
        // value() gives an empty string for a row with too few cells, so a half-read table fails a
        // comparison instead of stopping the test on a bad index.
        for (const QStringList& row : rows)
            texts << row.value(c);
        return texts;
    }
};

// A slide database row read back from the file.
struct Row
{
    // Folder and file name joined with a slash, as bytes in the file system's encoding.
    QByteArray path;
    // The stored form, such as "TILE" where the list shows "Tile"; empty for a slide the list
    // shows as "Default".
    QByteArray style;
    bool operator==(const Row&) const = default;
};

// Has to stand in the namespace of Row, where the test library finds it by argument-dependent
// lookup; failed row comparisons then print paths and styles.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.path.constData() << " [" << row.style.constData() << "]";
}

class SlidesDialogProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCoreApplication();
        s_bus = std::make_unique<AccessibilitySession>();
        // The stand-in services a test starts find the same bus as the program.
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().toLocal8Bit());
    }
    static void TearDownTestSuite() { s_bus.reset(); }

    // Everything the program reads at its start is put on disk here, because the tests call
    // start() first thing or soon after. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(s_bus->IsReady()) << "no accessibility bus";
        ASSERT_TRUE(TrayOwned()) << "the test needs the panel's system tray";
        // LastSlide begins at 0, so the 2 awaited after the double click is a real change and not
        // a leftover.
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false"),
            QStringLiteral("ScheduleType=Manual"), QStringLiteral("LastSlide=0")});
        // The last picture lies deep enough for its path to pass 80 characters.
        const QString pictures = m_env.root() + QStringLiteral("/pictures");
        // This folder name has 58 characters; with "/pictures/" before it and "/5-purple.jpg"
        // after it that makes 81, past 80 whatever the length of the root.
        const QString deep = pictures + QStringLiteral("/a folder whose rather long name takes the path past eighty");
        // mkpath creates the parents too, so this one call also makes the pictures folder.
        QDir().mkpath(deep);
        QList<QByteArrayList> records;
        for (const Picture& picture : kPictures) {
            // Comparing addresses works because the loop variable is a reference into the array;
            // with a copy no picture would land in the deep folder.
            const QString folder = &picture == &kPictures[4] ? deep : pictures;
            QImage photo(800, 600, QImage::Format_RGB32);
            photo.fill(picture.colour);
            ASSERT_TRUE(photo.save(folder + QLatin1Char('/') + QLatin1String(picture.name), "JPEG", 95));
            m_paths << folder + QLatin1Char('/') + QLatin1String(picture.name);
            // Folder, file name and style, in the order of SlideColumns. The empty style is the
            // one the list shows as "Default".
            records.append({QFile::encodeName(folder), picture.name, QByteArray()});
        }
        CSlidesDB database;
        ASSERT_TRUE(database.Load(slidesDb()));
        ASSERT_EQ(database.WriteRecords(records, CSlidesDB::SlideColumns, "slides", false, 0), 5);
    }

    void TearDown() override
    {
        if (m_program)
            StopProcess(*m_program);
        if (HasFailure())
            PrintLog(m_env);
    }

    QString slidesDb() const { return m_env.userFolder() + QStringLiteral("/slidesdb"); }

    QStringList environment() const { return s_bus->ProgramEnvironment(RootWallpaperEnvironment(m_env)); }

    void start()
    {
        m_program = StartProgram(environment(), {});
        ASSERT_TRUE(m_program->waitForStarted());
        EndWithTest(*m_program);
        // Once it holds the lock, a later start with a token that matches no option returns when the
        // program has run everything its start queued (showing the slide again on this fresh X
        // server, showing its window): a menu opened before the window comes up would close when
        // the window is activated.
        ASSERT_TRUE(WaitForEvents([&] { return m_env.readLog().contains("bAlreadyRunning: FALSE"); }, 20s));
        ASSERT_TRUE(tool(QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("ready?")}));
    }

    bool tool(const QString& program, const QStringList& args, QByteArray* out = nullptr) const
    {
        const ToolRun run = RunTool(program, args, environment());
        if (out != nullptr && run.ended)
            *out = run.output;
        return run.ok;
    }
    bool atspi(const QStringList& args, QByteArray* out = nullptr,
        const QString& script = QStringLiteral("atspi_slides.py")) const
    {
        const ToolRun run = RunAtspi(script, args, environment());
        if (out != nullptr && run.ended)
            *out = run.output;
        return run.ok;
    }
    bool xdotool(const QStringList& args) const { return tool(QStringLiteral("xdotool"), args); }
    bool key(const QString& keys) const { return xdotool({QStringLiteral("key"), keys}); }
    bool press(const QString& button, const QString& window = kDialog) const
    {
        return atspi({QStringLiteral("--window"), window, QStringLiteral("press"), button});
    }
    // Moves the pointer to `at` and clicks `button` `count` times, with `modifier` held.
    bool click(QPoint at, int button = 1, int count = 1, const QString& modifier = {}) const
    {
        if (!xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}))
            return false;
        if (!modifier.isEmpty() && !xdotool({QStringLiteral("keydown"), modifier}))
            return false;
        const bool clicked = xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
            QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
        return (modifier.isEmpty() || xdotool({QStringLiteral("keyup"), modifier})) && clicked;
    }
    // Opens the pop-up menu at `at` with mouse button `button` and chooses the entry `path`
    // ("Layout/Tile") by its name through the accessibility bus; the entries of each menu passed,
    // with a "*" after a checked one.
    QList<QStringList> popup(QPoint at, int button, const QString& path) const
    {
        QByteArray out;
        EXPECT_TRUE(atspi({QStringLiteral("--button"), QString::number(button), QString::number(at.x()),
                              QString::number(at.y()), path},
            &out, QStringLiteral("atspi_menu.py")))
            << out.toStdString();
        QList<QStringList> menus;
        for (const QJsonValue& level : QJsonDocument::fromJson(out).object()[QStringLiteral("menus")].toArray()) {
            QStringList entries;
            for (const QJsonValue& entry : level.toArray()) {
                const QJsonObject o = entry.toObject();
                entries << o[QStringLiteral("name")].toString()
                        + (o[QStringLiteral("checked")].toBool() ? QStringLiteral("*") : QString());
            }
            menus << entries;
        }
        return menus;
    }

    Table table() const
    {
        QByteArray out;
        Table result;
        if (!atspi({QStringLiteral("--window"), kDialog, QStringLiteral("table"), kList}, &out))
            return result;
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        for (const QJsonValue& header : o[QStringLiteral("headers")].toArray())
            result.headers << header.toString();
        for (const QJsonValue& row : o[QStringLiteral("rows")].toArray()) {
            QStringList texts;
            for (const QJsonValue& cell : row.toArray())
                texts << cell.toString();
            result.rows << texts;
        }
        for (const QJsonValue& row : o[QStringLiteral("selected")].toArray())
            result.selected << row.toInt();
        for (const QJsonValue& row : o[QStringLiteral("cells")].toArray()) {
            QList<QRect> boxes;
            for (const QJsonValue& cell : row.toArray()) {
                const QJsonArray b = cell.toArray();
                boxes << QRect(b[0].toInt(), b[1].toInt(), b[2].toInt(), b[3].toInt());
            }
            result.cells << boxes;
        }
        return result;
    }
    // Waits until the list reads `check`; the table as last read.
    template <typename Check> Table tableWhen(Check check, std::chrono::milliseconds within = 10s) const
    {
        Table now;
        WaitForEvents(
            [&] {
                now = table();
                return check(now);
            },
            within);
        return now;
    }

    QString tooltip() const
    {
        QByteArray out;
        if (!atspi({QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("tooltip")}, &out))
            return {};
        return QJsonDocument::fromJson(out).object()[QStringLiteral("text")].toString();
    }
    // Rests the pointer on `cell` (coming from outside the list) until a tool tip other than
    // `before` shows; its text.
    QString hover(const QRect& cell, const QString& before = {}) const
    {
        QString text;
        WaitForEvents(
            [&] {
                xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")});
                xdotool({QStringLiteral("mousemove"), QString::number(cell.center().x()),
                    QString::number(cell.center().y())});
                text = tooltip();
                return !text.isEmpty() && text != before;
            },
            15s);
        return text;
    }

    // Opens the file anew at each call and so sees what the program has stored by then. A failed
    // load gives an empty list, which a polling caller takes as "not yet".
    QList<Row> rows() const
    {
        CSlidesDB database;
        QList<Row> result;
        if (!database.Load(slidesDb()))
            return result;
        const CSqliteTable& t = database.Table();
        // Columns are looked up by name, so their order in the table does not matter.
        const int folder = t.ColumnIndex("folderpath");
        const int name = t.ColumnIndex("filename");
        const int style = t.ColumnIndex("style");
        for (int r = 0; r < t.GetRowCount(); ++r)
            result.append({t.Value(r, folder) + '/' + t.Value(r, name), t.Value(r, style)});
        return result;
    }
    // The rows expected for the pictures at `order` (indices into kPictures, or -1 for `extra`),
    // with `styles` in the same order.
    QList<Row> expected(const QList<int>& order, const QByteArrayList& styles, const QString& extra = {}) const
    {
        QList<Row> result;
        // Styles missing at the end count as empty: {1, 2, 0, 3, 4} with {"TILE", "TILE"} gives
        // the green and the blue picture tiled and the other three without a style. An empty list
        // of styles therefore means no styles at all.
        for (int i = 0; i < order.size(); ++i)
            result.append({QFile::encodeName(order[i] < 0 ? extra : m_paths[order[i]]), styles.value(i)});
        return result;
    }

    // Zero-based, and -1 when the key is missing. The file is read again at each call, so it can
    // be polled.
    int lastSlide() const
    {
        CIniFile ini;
        ini.Init(m_env.userFolder() + QStringLiteral("/backdrift.ini"), QStringLiteral("General"));
        return ini.GetInt(QStringLiteral("LastSlide"), -1);
    }

    // In the file chooser titled `chooser`, types `path` into the name field and ends it with `button`.
    void chooseFile(const QString& chooser, const QString& path, const QString& button) const
    {
        ASSERT_TRUE(atspi({QStringLiteral("--window"), chooser, QStringLiteral("--timeout"), QStringLiteral("15"),
            QStringLiteral("where"), button}))
            << "the file chooser does not show";
        ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), path}));
        ASSERT_TRUE(press(button, chooser));
        ASSERT_TRUE(atspi({QStringLiteral("--window"), chooser, QStringLiteral("gone")}));
    }

    // Opens the tray icon's menu with the right button and chooses "Slides".
    void openFromTray() const
    {
        std::vector<QRect> icons;
        ASSERT_TRUE(WaitForEvents([&] { return (icons = EmbeddedIcons()).size() == 1; }, 20s)) << "no icon in the tray";
        const QList<QStringList> menus = popup(icons.front().center(), 3, QStringLiteral("Slides"));
        ASSERT_FALSE(menus.isEmpty());
        EXPECT_TRUE(menus.front().contains(QStringLiteral("Slides")))
            << menus.front().join(QLatin1Char(',')).toStdString();
    }

    static std::unique_ptr<AccessibilitySession> s_bus;
    TestEnvironment m_env;
    QStringList m_paths;
    // Declared after m_env and so destroyed before it; the process object does not outlive the
    // environment it runs in.
    std::unique_ptr<QProcess> m_program;
};

std::unique_ptr<AccessibilitySession> SlidesDialogProcessTest::s_bus;

TEST_F(SlidesDialogProcessTest, TheTrayOpensTheListWhichMovesStylesShowsPathsAndSetsTheWallpaper)
{
    start();
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const QStringList numbers {
        QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
    Table list = tableWhen([](const Table& t) { return t.rows.size() == 5; }, 15s);
    ASSERT_EQ(list.rows.size(), 5) << "the dialog or its list does not show";
    EXPECT_EQ(list.headers, (QStringList {QStringLiteral("Slide"), QStringLiteral("Title"), QStringLiteral("Style")}));
    EXPECT_EQ(list.column(0), numbers);
    EXPECT_EQ(list.column(1),
        (QStringList {QStringLiteral("1-red.jpg"), QStringLiteral("2-green.jpg"), QStringLiteral("3-blue.jpg"),
            QStringLiteral("4-yellow.jpg"), QStringLiteral("5-purple.jpg")}));
    EXPECT_EQ(list.column(2), QStringList(5, QStringLiteral("Default")));

    // Slides 2 and 3 chosen with a click and a ctrl+click, then Up: one block, one place up.
    ASSERT_TRUE(click(list.cells[1][1].center()));
    ASSERT_TRUE(click(list.cells[2][1].center(), 1, 1, QStringLiteral("ctrl")));
    list = tableWhen([](const Table& t) { return t.selected == QList<int> {1, 2}; });
    ASSERT_EQ(list.selected, (QList<int> {1, 2}));
    ASSERT_TRUE(press(QStringLiteral("Up")));
    EXPECT_TRUE(WaitForEvents([&] {
        return rows() == expected({1, 2, 0, 3, 4}, {});
    })) << ::testing::PrintToString(rows());
    list = tableWhen([](const Table& t) { return t.column(1).value(0) == QLatin1String("2-green.jpg"); });
    EXPECT_EQ(list.column(0), numbers);
    EXPECT_EQ(list.column(1),
        (QStringList {QStringLiteral("2-green.jpg"), QStringLiteral("3-blue.jpg"), QStringLiteral("1-red.jpg"),
            QStringLiteral("4-yellow.jpg"), QStringLiteral("5-purple.jpg")}));
    EXPECT_EQ(list.selected, (QList<int> {0, 1})) << "the moved slides stay selected";

    // The context menu of a selected row: Layout shows the row's style, Tile goes to both rows.
    const QList<QStringList> menus = popup(list.cells[0][2].center(), 3, QStringLiteral("Layout/Tile"));
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0],
        (QStringList {QStringLiteral("Open Picture"), QStringLiteral("Show in Folder"), QStringLiteral("Add..."),
            QStringLiteral("Remove"), QStringLiteral("Remove All"), QStringLiteral("Layout"),
            QStringLiteral("Direction"), QStringLiteral("Import..."), QStringLiteral("Export..."),
            QStringLiteral("Folder Manager...")}));
    EXPECT_EQ(menus[1],
        (QStringList {QStringLiteral("Auto Fit"), QStringLiteral("Full Bleed"), QStringLiteral("Center"),
            QStringLiteral("Align"), QStringLiteral("Tile"), QStringLiteral("Random"), QStringLiteral("Stretch"),
            QStringLiteral("Default*")}));
    EXPECT_TRUE(WaitForEvents([&] {
        return rows() == expected({1, 2, 0, 3, 4}, {"TILE", "TILE"});
    })) << ::testing::PrintToString(rows());
    list = tableWhen([](const Table& t) { return t.column(2).value(0) == QLatin1String("Tile"); });
    EXPECT_EQ(list.column(2),
        (QStringList {QStringLiteral("Tile"), QStringLiteral("Tile"), QStringLiteral("Default"),
            QStringLiteral("Default"), QStringLiteral("Default")}));

    // Show in Folder: the file manager (a stand-in on the session bus) shows the clicked row's picture.
    const QString record = m_env.root() + QStringLiteral("/file-manager.txt");
    StandInService fileManager(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"), record);
    ASSERT_TRUE(fileManager.IsRunning());
    popup(list.cells[0][2].center(), 3, QStringLiteral("Show in Folder"));
    const QByteArray uri = QUrl::fromLocalFile(m_paths[1]).toEncoded();
    EXPECT_TRUE(WaitForEvents([&] { return ReadFileBytes(record).contains("FileManager1.ShowItems\n" + uri + '\n'); }))
        << ReadFileBytes(record).constData();

    // A Title cell's tool tip is the picture's full path, past 80 characters with "..." inside.
    ASSERT_EQ(list.cells.size(), 5);
    const QString full = hover(list.cells[0][1]);
    EXPECT_EQ(full, m_paths[1]);
    const QString shortened = hover(list.cells[4][1], full);
    EXPECT_LE(shortened.size(), 80) << shortened.toStdString();
    EXPECT_TRUE(shortened.contains(QStringLiteral("..."))) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("/5-purple.jpg"))) << shortened.toStdString();
    EXPECT_TRUE(shortened.startsWith(m_paths[4].left(10))) << shortened.toStdString();

    // A double click on row 3 makes its slide (now the red one) the wallpaper.
    ASSERT_TRUE(click(list.cells[2][1].center(), 1, 2));
    ASSERT_TRUE(WaitForEvents([&] { return lastSlide() == 2; }, 20s)) << lastSlide();
    const QString file = m_env.userFolder() + QStringLiteral("/slide.bmp");
    ASSERT_TRUE(WaitForEvents([&] { return X11Check::RootShowsFile(file); }, 20s)) << "the root never showed slide.bmp";
    const QImage slide(file);
    const QImage root = X11Check::Grab(X11Check::RootPixmap(), slide.rect());
    const QRgb centre = root.pixel(root.width() / 2, root.height() / 2);
    const QRgb red = kPictures[0].colour;
    EXPECT_LE(std::abs(qRed(centre) - qRed(red)) + std::abs(qGreen(centre) - qGreen(red))
            + std::abs(qBlue(centre) - qBlue(red)),
        12);

    // OK hides the dialog.
    ASSERT_TRUE(press(QStringLiteral("OK")));
    EXPECT_TRUE(atspi({QStringLiteral("--window"), kDialog, QStringLiteral("gone")}));
}

TEST_F(SlidesDialogProcessTest, TheMainWindowOpensTheListWhereAddAppendsAndRemoveDropsSlides)
{
    const QString added = m_env.root() + QStringLiteral("/more/6-cyan.jpg");
    QDir().mkpath(m_env.root() + QStringLiteral("/more"));
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(qRgb(20, 200, 200));
    ASSERT_TRUE(photo.save(added, "JPEG", 90));

    start();
    ASSERT_TRUE(press(QStringLiteral("Slides"), QStringLiteral("Backdrift")));
    Table list = tableWhen([](const Table& t) { return t.rows.size() == 5; }, 15s);
    ASSERT_EQ(list.rows.size(), 5) << "the dialog or its list does not show";

    // Add: Qt's own file chooser, the path typed into its name field.
    QByteArray at;
    ASSERT_TRUE(atspi({QStringLiteral("where"), QStringLiteral("Add")}, &at));
    const QJsonObject add = QJsonDocument::fromJson(at).object();
    ASSERT_TRUE(click(QPoint(add[QStringLiteral("x")].toInt(), add[QStringLiteral("y")].toInt())));
    const QString chooser = QStringLiteral("Select Image Files");
    ASSERT_TRUE(atspi({QStringLiteral("--window"), chooser, QStringLiteral("--timeout"), QStringLiteral("15"),
        QStringLiteral("where"), QStringLiteral("Open")}))
        << "the file chooser does not show";
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), added}));
    ASSERT_TRUE(press(QStringLiteral("Open"), chooser));
    ASSERT_TRUE(atspi({QStringLiteral("--window"), chooser, QStringLiteral("gone")}));
    EXPECT_TRUE(WaitForEvents([&] {
        return rows() == expected({0, 1, 2, 3, 4, -1}, {}, added);
    })) << ::testing::PrintToString(rows());
    list = tableWhen([](const Table& t) { return t.rows.size() == 6; });
    ASSERT_EQ(list.rows.size(), 6);
    EXPECT_EQ(
        list.rows[5], (QStringList {QStringLiteral("6"), QStringLiteral("6-cyan.jpg"), QStringLiteral("Default")}));
    EXPECT_EQ(list.selected, QList<int> {5}) << "the added slide is selected";

    // Remove: rows 2 to 4 chosen with a click and a shift+click.
    ASSERT_TRUE(click(list.cells[1][0].center()));
    ASSERT_TRUE(click(list.cells[3][0].center(), 1, 1, QStringLiteral("shift")));
    list = tableWhen([](const Table& t) { return t.selected == QList<int> {1, 2, 3}; });
    ASSERT_EQ(list.selected, (QList<int> {1, 2, 3}));
    ASSERT_TRUE(press(QStringLiteral("Remove")));
    EXPECT_TRUE(WaitForEvents([&] {
        return rows() == expected({0, 4, -1}, {}, added);
    })) << ::testing::PrintToString(rows());
    list = tableWhen([](const Table& t) { return t.rows.size() == 3; });
    EXPECT_EQ(list.column(0), (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(list.column(1),
        (QStringList {QStringLiteral("1-red.jpg"), QStringLiteral("5-purple.jpg"), QStringLiteral("6-cyan.jpg")}));

    // Escape hides the dialog; Slides shows it again with the list as it is.
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(atspi({QStringLiteral("--window"), kDialog, QStringLiteral("gone")}));
    ASSERT_TRUE(press(QStringLiteral("Slides"), QStringLiteral("Backdrift")));
    list = tableWhen([](const Table& t) { return t.rows.size() == 3; });
    EXPECT_EQ(list.column(1),
        (QStringList {QStringLiteral("1-red.jpg"), QStringLiteral("5-purple.jpg"), QStringLiteral("6-cyan.jpg")}));
}

TEST_F(SlidesDialogProcessTest, ExportAndImportGoThroughTheDesktopChoosersAndTheOverwriteQuestion)
{
    start();
    ASSERT_TRUE(press(QStringLiteral("Slides"), QStringLiteral("Backdrift")));
    Table list = tableWhen([](const Table& t) { return t.rows.size() == 5; }, 15s);
    ASSERT_EQ(list.rows.size(), 5) << "the dialog or its list does not show";
    const auto choose = [&](const QString& path, const QString& button) {
        chooseFile(QStringLiteral("Select Text File"), path, button);
    };

    // Export through the save chooser: one line per slide, in list order.
    const QString exported = m_env.root() + QStringLiteral("/exported.dat");
    popup(list.cells[0][1].center(), 3, QStringLiteral("Export..."));
    ASSERT_NO_FATAL_FAILURE(choose(exported, QStringLiteral("Save")));
    QByteArray lines;
    for (const QString& path : m_paths)
        lines += QFile::encodeName(path) + "|\r\n";
    EXPECT_TRUE(WaitForEvents([&] { return ReadFileBytes(exported) == lines; })) << ReadFileBytes(exported).constData();

    // Import of that file into the list of five: the real question, answered No, appends.
    popup(list.cells[0][1].center(), 3, QStringLiteral("Import..."));
    ASSERT_NO_FATAL_FAILURE(choose(exported, QStringLiteral("Open")));
    const ToolRun box = RunAtspi(QStringLiteral("atspi_box.py"),
        {QStringLiteral("Remove Existing Items?"), QStringLiteral("No"), QStringLiteral("15")}, environment(), 20000);
    ASSERT_TRUE(box.ended);
    const QByteArray answer = box.output;
    ASSERT_EQ(box.exitCode, 0) << answer.constData();
    EXPECT_TRUE(answer.contains("Your list contains 5 items.")) << answer.constData();
    EXPECT_TRUE(WaitForEvents([&] {
        return rows() == expected({0, 1, 2, 3, 4, 0, 1, 2, 3, 4}, {});
    })) << ::testing::PrintToString(rows());
    list = tableWhen([](const Table& t) { return t.rows.size() == 10; });
    EXPECT_EQ(list.rows.size(), 10);
}

// A slide list file whose first line no slide can have (a path of 20 MB) and whose second line is
// good: the good line is appended, one box says which line was refused and why, and at the next
// start the list loads whole and the new slide becomes the wallpaper.
TEST_F(SlidesDialogProcessTest, ImportRefusesAnAbsurdLineAndTheListStillLoadsAfterARestart)
{
    const QString added = m_env.root() + QStringLiteral("/more/6-cyan.jpg");
    QDir().mkpath(m_env.root() + QStringLiteral("/more"));
    const QRgb cyan = qRgb(20, 200, 200);
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(cyan);
    ASSERT_TRUE(photo.save(added, "JPEG", 90));
    const QString listFile = m_env.root() + QStringLiteral("/absurd.dat");
    WriteFileBytes(listFile,
        QFile::encodeName(m_env.root()) + "/more/" + QByteArray(20 << 20, 'x') + ".jpg|TILE\r\n"
            + QFile::encodeName(added) + "|CENTER\r\n");

    start();
    ASSERT_TRUE(press(QStringLiteral("Slides"), QStringLiteral("Backdrift")));
    Table list = tableWhen([](const Table& t) { return t.rows.size() == 5; }, 15s);
    ASSERT_EQ(list.rows.size(), 5) << "the dialog or its list does not show";
    popup(list.cells[0][1].center(), 3, QStringLiteral("Import..."));
    ASSERT_NO_FATAL_FAILURE(chooseFile(QStringLiteral("Select Text File"), listFile, QStringLiteral("Open")));
    const ToolRun question = RunAtspi(QStringLiteral("atspi_box.py"),
        {QStringLiteral("Remove Existing Items?"), QStringLiteral("No"), QStringLiteral("15")}, environment(), 20000);
    ASSERT_TRUE(question.ended);
    ASSERT_EQ(question.exitCode, 0) << question.output.constData();

    // The box shares its caption with the main window; the script tells it by its OK button.
    QByteArray out;
    ASSERT_TRUE(atspi({QStringLiteral("--window"), QStringLiteral("Backdrift"), QStringLiteral("--timeout"),
                          QStringLiteral("20"), QStringLiteral("box"), QStringLiteral("OK")},
        &out))
        << out.constData();
    const QJsonObject box = QJsonDocument::fromJson(out).object();
    QStringList texts;
    for (const QJsonValue& text : box[QStringLiteral("texts")].toArray())
        texts << text.toString();
    EXPECT_TRUE(texts.contains(QStringLiteral("1 line of absurd.dat was refused: line 1 (a path longer than the "
                                              "system allows). 1 slide was added.")))
        << out.constData();
    EXPECT_TRUE(WaitForEvents([&] {
        return rows() == expected({0, 1, 2, 3, 4, -1}, {"", "", "", "", "", "CENTER"}, added);
    })) << ::testing::PrintToString(rows());
    list = tableWhen([](const Table& t) { return t.rows.size() == 6; });
    ASSERT_EQ(list.rows.size(), 6);
    EXPECT_EQ(
        list.rows[5], (QStringList {QStringLiteral("6"), QStringLiteral("6-cyan.jpg"), QStringLiteral("Center")}));

    // The next start reads the list without a word and shows the new slide.
    StopProcess(*m_program);
    m_program.reset();
    const qsizetype logBefore = m_env.readLog().size();
    const ProgramRun next
        = RunProgram(environment(), {QStringLiteral("-goto"), QStringLiteral("6"), QStringLiteral("-quit")});
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(next.errors, QByteArray());
    EXPECT_EQ(lastSlide(), 5);
    const QString file = m_env.userFolder() + QStringLiteral("/slide.bmp");
    ASSERT_TRUE(WaitForEvents([&] { return X11Check::RootShowsFile(file); }, 20s)) << "the root never showed slide.bmp";
    const QImage slide(file);
    const QImage root = X11Check::Grab(X11Check::RootPixmap(), slide.rect());
    const QRgb centre = root.pixel(root.width() / 2, root.height() / 2);
    EXPECT_LE(std::abs(qRed(centre) - qRed(cyan)) + std::abs(qGreen(centre) - qGreen(cyan))
            + std::abs(qBlue(centre) - qBlue(cyan)),
        12);
    const QByteArray log = m_env.readLog().mid(logBefore);
    EXPECT_FALSE(log.contains("cannot be read")) << log.constData();
    EXPECT_FALSE(log.contains("not a readable database")) << log.constData();
}

} // namespace
