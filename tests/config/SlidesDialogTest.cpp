// The slides dialog as the configuration windows open it, on a real slide database of real picture
// files and without a main window: what the list shows, each edit as the database stores it and as
// it is announced to the other views, the file choosers' answers, the context menu, and a row's
// activation.
#include "config/ConfigWindows.h"
#include "config/FolderManagerDlg.h"
#include "config/SlidesDlg.h"
#include "core/Commands.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/Paths.h"
#include "engine/SlideShow.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/common/WaitFor.h"
#include "tests/config/ConfigTestSetup.h"
#include "ui/ListCtrlSlides.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Built on the first call and kept until the process exits, because all tests of this file share
// it. The arguments are static since QApplication refers to them for as long as it lives.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_config_slides";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// Each test calls Open first, which fills the database file, starts the program's objects and
// returns the dialog. Edits then go in through OnCommand and are checked from independent sides:
// Rows reads the list's model, StoredRows reads the database file anew, and the setup records what
// was announced and what reached the main window. Message boxes are answered from m_answers and
// kept in m_boxes.
class SlidesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
        // Settings and slides live in files that outlast a test. Without removing them, the next
        // test would start with the previous one's slides, and the ids in the expected rows would
        // no longer begin at 1.
        QFile::remove(GetSettingsFilePath());
        QFile::remove(GetSlideDatabasePath());
        CIniFile ini;
        ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
        ASSERT_TRUE(ini.SetBool(QStringLiteral("StartWithWindows"), false));
        // Six pictures exist for every test, while Open imports only the first few; the others are
        // there to be added or imported later. The hues run from 0 to 250, so no two pictures are
        // alike.
        for (int i = 0; i < 6; ++i) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 50, 200, 200));
            ASSERT_TRUE(image.save(Picture(i)));
        }
    }
    void TearDown() override
    {
        // The presenter is shared by the whole process and captures this fixture, so it has to be
        // taken out before the fixture is destroyed.
        MessageBox::setPresenter({});
        MessageBox::setNextAnswers({});
        m_setup.reset();
    }

    QString Picture(int i) const { return m_folder.path() + QStringLiteral("/pic%1.png").arg(i); }

    // Slides pic0 .. pic(count-1), then the slide show started as the program starts it and the
    // dialog opened as the main window's command opens it.
    CSlidesDlg& Open(int count)
    {
        {
            // The inner block ends this object's life before the slide show is started on the same
            // file.
            CSlidesDB db;
            // A fatal assertion returns without a value, which a function returning a reference
            // cannot do; hence the non-fatal checks here.
            EXPECT_TRUE(db.Load(GetSlideDatabasePath()));
            QList<QByteArray> lines;
            for (int i = 0; i < count; ++i)
                lines.append(QFile::encodeName(Picture(i)));
            EXPECT_TRUE(db.Import(lines, false, 50));
        }
        // Installed before the start, so a box shown during startup would be recorded too. Answers
        // are used up from the front, and once none is left the reply is Cancel, so an unexpected
        // question does not block the test.
        MessageBox::setPresenter([this](const MessageBox::Request& request) -> std::optional<int> {
            m_boxes.append(request);
            return m_answers.isEmpty() ? MessageBox::IdCancel : m_answers.takeFirst();
        });
        // A second call would replace the setup, and with it the dialog that an earlier returned
        // reference points to. Each test therefore opens once.
        m_setup = std::make_unique<CConfigTestSetup>();
        m_setup->Start();
        Windows().OnConfigSlides();
        return *Windows().SlidesDialog();
    }

    // Usable only after Open, since m_setup is null until then. The same goes for Show and for the
    // helpers built on these two.
    CConfigWindows& Windows() const { return *m_setup->windows; }
    CSlideShow& Show() const { return m_setup->show; }

    QString Cell(int row, int column) const
    {
        const QAbstractItemModel* model = Windows().SlidesDialog()->List()->model();
        return model->data(model->index(row, column)).toString();
    }
    // The list's rows as "slide:title:style".
    QStringList Rows() const
    {
        QStringList rows;
        const int count = Windows().SlidesDialog()->List()->model()->rowCount();
        for (int row = 0; row < count; ++row)
            rows << Cell(row, 0) + QLatin1Char(':') + Cell(row, 1) + QLatin1Char(':') + Cell(row, 2);
        return rows;
    }
    // The table as a fresh read of the file gives it: "id:filename:style" in id order.
    static QStringList StoredRows()
    {
        // A new database object for each call sees what has reached the file and not what the
        // slide show or the dialog holds in memory. That is what makes it proof that an edit was
        // stored.
        CSlidesDB db;
        EXPECT_TRUE(db.Load(GetSlideDatabasePath()));
        QStringList rows;
        const CSqliteTable& table = db.Table();
        // Column 1 is left out of the text, so a difference there would go unnoticed by the
        // comparisons. The file name in column 2 comes without its folder.
        for (int row = 0; row < table.GetRowCount(); ++row)
            rows << QString::fromUtf8(table.Value(row, 0) + ':' + table.Value(row, 2) + ':' + table.Value(row, 3));
        return rows;
    }
    void Select(std::initializer_list<int> rows)
    {
        CSlidesDlg& dlg = *Windows().SlidesDialog();
        // Rows are selected one at a time and add up, which allows gaps such as {0, 2}. The old
        // selection has to be cleared first or it would remain part of the new one.
        dlg.List()->clearSelection();
        for (int row : rows)
            dlg.SelectItems(row, 1, true);
    }

    // Declared before m_setup and so destroyed after it: the pictures outlast the objects that may
    // be using them.
    QTemporaryDir m_folder;
    std::unique_ptr<CConfigTestSetup> m_setup;
    QList<MessageBox::Request> m_boxes;
    QList<int> m_answers;
};

TEST_F(SlidesDialogTest, OpensOnceAndShowsEverySlideWithItsPositionNameStyleAndPath)
{
    CSlidesDlg& dlg = Open(3);
    ASSERT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Backdrift Slides"));
    const QAbstractItemModel* model = dlg.List()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Slide"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Title"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Style"));
    // Positions count from 1 although the model's rows count from 0. A slide imported without a
    // style has the empty text stored and is shown as Default.
    EXPECT_EQ(Rows(), QStringList({"1:pic0.png:Default", "2:pic1.png:Default", "3:pic2.png:Default"}));
    // The full path is offered on the title alone; the other two columns return no value at all,
    // not an empty text.
    EXPECT_EQ(model->data(model->index(1, 1), Qt::ToolTipRole).toString(), Picture(1));
    EXPECT_FALSE(model->data(model->index(1, 0), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->data(model->index(1, 2), Qt::ToolTipRole).isValid());
    // The columns fit the list: the title takes what the number and the style leave.
    const QHeaderView* header = dlg.List()->horizontalHeader();
    // The widths are measured with the list's own font, so the check holds for whatever font and
    // scale the run uses. The number column must have room for five digits, the style column for
    // "Full Bleed".
    EXPECT_GT(header->sectionSize(0), dlg.List()->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    EXPECT_GT(header->sectionSize(2), dlg.List()->fontMetrics().horizontalAdvance(QStringLiteral("Full Bleed")));
    EXPECT_LE(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), dlg.List()->width());

    // OK hides; the next request shows the same window again without a reload, placed beside the
    // main window each time it shows.
    dlg.OnCommand(Cmd::OK);
    EXPECT_FALSE(dlg.isVisible());
    Windows().OnConfigSlides();
    // Comparing addresses shows that the window was hidden and reused rather than built again.
    EXPECT_EQ(Windows().SlidesDialog(), &dlg);
    EXPECT_TRUE(dlg.isVisible());
    // Two entries: one from the opening in Open, one from the request just made.
    EXPECT_EQ(m_setup->main.placed, QList<QWidget*>({&dlg, &dlg}));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(SlidesDialogTest, EveryEditIsStoredAtOnceAndTheListAndSelectionFollow)
{
    CSlidesDlg& dlg = Open(5);

    // Rows 1 and 2 are the slides with ids 2 and 3. Afterwards the positions close up to 1, 2, 3,
    // but the ids keep their gap: 1, 4, 5.
    Select({1, 2});
    dlg.OnCommand(Ctrl::SlidesRemove);
    EXPECT_EQ(Rows(), QStringList({"1:pic0.png:Default", "2:pic3.png:Default", "3:pic4.png:Default"}));
    EXPECT_EQ(StoredRows(), QStringList({"1:pic0.png:", "4:pic3.png:", "5:pic4.png:"}));
    EXPECT_TRUE(dlg.GetSelectedItems().empty());

    // Up with the first slide among the selected ones, down with the last: nothing moves.
    Select({0, 1});
    dlg.OnCommand(Ctrl::SlidesUp);
    Select({0, 2});
    dlg.OnCommand(Ctrl::SlidesDown);
    EXPECT_EQ(StoredRows(), QStringList({"1:pic0.png:", "4:pic3.png:", "5:pic4.png:"}));

    // A block moves as a whole and stays selected.
    Select({1, 2});
    dlg.OnCommand(Ctrl::SlidesUp);
    // The ids stay where they are and the slides change places among them: pic3 and pic4 move to
    // ids 1 and 4, and pic0 takes id 5. The id order is therefore the order of the list.
    EXPECT_EQ(StoredRows(), QStringList({"1:pic3.png:", "4:pic4.png:", "5:pic0.png:"}));
    EXPECT_EQ(dlg.GetSelectedItems(), (std::vector<int> {0, 1}));
    // The exact reverse of the move before. It works on the selection that the first move left
    // behind, so a selection that had not followed the block would give other rows.
    dlg.OnCommand(Ctrl::SlidesDown);
    EXPECT_EQ(StoredRows(), QStringList({"1:pic0.png:", "4:pic3.png:", "5:pic4.png:"}));
    EXPECT_EQ(dlg.GetSelectedItems(), (std::vector<int> {1, 2}));

    // Styles: Tile on every selected row, Default stores the empty text, an unknown value shows
    // nothing.
    Select({0, 1, 2});
    dlg.OnCommand(Cmd::StyleTile);
    // The database holds the upper-case keyword, while the list shows a readable name for it.
    EXPECT_EQ(StoredRows(), QStringList({"1:pic0.png:TILE", "4:pic3.png:TILE", "5:pic4.png:TILE"}));
    EXPECT_EQ(Rows(), QStringList({"1:pic0.png:Tile", "2:pic3.png:Tile", "3:pic4.png:Tile"}));
    Select({1});
    dlg.OnCommand(Cmd::StyleDefault);
    EXPECT_EQ(dlg.GetSlideStyle(1), QByteArray());
    EXPECT_EQ(Cell(1, 2), QStringLiteral("Default"));
    // Written behind the dialog's back, so the list knows nothing of it until UpdateList reads the
    // table again. Id 5 is row 2, and lower-case "tile" is not the stored keyword, so the cell
    // stays empty.
    Show().SlidesDB()->Execute("update slides set style='tile' where id=5;");
    dlg.UpdateList();
    EXPECT_EQ(Cell(2, 2), QString()) << "the compare is exact";

    // Nothing selected: Move and Style change nothing.
    dlg.List()->clearSelection();
    const QStringList before = StoredRows();
    dlg.OnCommand(Ctrl::SlidesUp);
    dlg.OnCommand(Cmd::StyleCenter);
    EXPECT_EQ(StoredRows(), before);

    dlg.OnCommand(Cmd::SlidesRemoveAll);
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_TRUE(StoredRows().isEmpty());
    EXPECT_EQ(Show().GetSlideCount(), 0);
    // A question would have been recorded and answered with Cancel, so this also rules out a box
    // that went by without any visible effect.
    EXPECT_TRUE(m_boxes.isEmpty()) << "no edit asks";
}

// Every edit is announced once, with the count the list then shows: the main window's panel follows
// the same announcement (and counts the same table), so the two never disagree.
TEST_F(SlidesDialogTest, EachEditIsAnnouncedOnceWithTheCountTheListShows)
{
    CSlidesDlg& dlg = Open(4);
    const QString listFile = m_folder.path() + QStringLiteral("/one.txt");
    // One path without a style, ended like a line of a Windows text file.
    WriteFileBytes(listFile, QFile::encodeName(Picture(2)) + "\r\n");
    // The choosers are given in the order add, open, save. The last is left empty because no case
    // here exports.
    dlg.SetFileChoosers({
        [&](QWidget*, const QString&, const QString&) {
            return QStringList {Picture(4), Picture(5)};
        },
        [&](QWidget*, const QString&, const QString&) { return listFile; },
        {},
    });
    using Edit = SlideListChange::Edit;
    // The cases build on one another and cannot be reordered: 4 slides become 3 by the removal,
    // stay 3 through the move and the style, grow to 5 with two added and to 6 with one imported,
    // then fall to 5 and to 0.
    const struct
    {
        const char* what;
        std::function<void()> act;
        Edit edit;
        int count;
    } cases[] = {
        {"remove",
            [&] {
                Select({0});
                dlg.OnCommand(Ctrl::SlidesRemove);
            },
            Edit::RemoveRows, 3},
        {"move",
            [&] {
                Select({1});
                dlg.OnCommand(Ctrl::SlidesUp);
            },
            Edit::MoveRows, 3},
        {"style",
            [&] {
                Select({1});
                dlg.OnCommand(Cmd::StyleTile);
            },
            Edit::SetStyles, 3},
        {"add", [&] { dlg.OnCommand(Ctrl::SlidesAdd); }, Edit::AppendPaths, 5},
        {"import after the slides",
            [&] {
                // No keeps the slides that are there, so the single imported line makes 5 into 6.
                // Yes would leave 1.
                m_answers = {MessageBox::IdNo};
                dlg.OnCommand(Cmd::SlidesImport);
            },
            Edit::ImportFile, 6},
        {"changed by another program",
            [&] {
                // A second database object on the same file plays the other program. The dialog
                // learns of the missing row when it is told to update, and has to announce that as
                // a fresh read and not as an edit of its own.
                CSlidesDB other;
                ASSERT_TRUE(other.Load(GetSlideDatabasePath()));
                ASSERT_TRUE(other.RemoveRow(0));
                dlg.UpdateList();
            },
            Edit::ReadAgain, 5},
        {"remove all", [&] { dlg.OnCommand(Cmd::SlidesRemoveAll); }, Edit::RemoveAll, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that announcements from opening the dialog or from the case
        // before are not counted.
        m_setup->announced.clear();
        c.act();
        ASSERT_EQ(m_setup->announced.size(), 1);
        EXPECT_EQ(m_setup->announced[0].edit, c.edit);
        EXPECT_EQ(m_setup->announced[0].count, c.count);
        EXPECT_EQ(dlg.ItemCount(), c.count);
        EXPECT_EQ(Show().GetSlideCount(), c.count) << "the count the main window's panel shows";
    }
    // The counterpart of the case with the other program: the same call on an unchanged table has
    // to stay silent, or each update would make the other views refresh for nothing.
    m_setup->announced.clear();
    dlg.UpdateList();
    EXPECT_TRUE(m_setup->announced.isEmpty()) << "nothing changed, nothing is announced";
}

TEST_F(SlidesDialogTest, AddImportAndExportGoThroughTheChoosersAndAskBeforeReplacing)
{
    CSlidesDlg& dlg = Open(2);
    QStringList titles;
    QString filter;
    // The choosers capture these variables by reference, so the test sets the next answer simply
    // by assigning to them. An empty list or path is what a cancelled chooser returns.
    QStringList toAdd {Picture(4), Picture(5)};
    QString toOpen;
    QString toSave;
    dlg.SetFileChoosers({
        [&](QWidget*, const QString& title, const QString& f) {
            titles << title;
            filter = f;
            return toAdd;
        },
        [&](QWidget*, const QString& title, const QString&) {
            titles << title;
            return toOpen;
        },
        [&](QWidget*, const QString& title, const QString&, const QString& name) {
            // The suggested file name is recorded behind the title, which is how the last check
            // can tell the save chooser from the open chooser although both have the same title.
            titles << title + QLatin1Char('|') + name;
            return toSave;
        },
    });

    dlg.OnCommand(Ctrl::SlidesAdd);
    EXPECT_EQ(filter,
        QStringLiteral(
            "Image Files (*.bmp *.gif *.jpg *.jpeg *.dib *.png *.heic *.heif *.avif *.jxl *.webp *.tif *.tiff)"));
    EXPECT_EQ(
        Rows(), QStringList({"1:pic0.png:Default", "2:pic1.png:Default", "3:pic4.png:Default", "4:pic5.png:Default"}));
    EXPECT_EQ(dlg.GetSelectedItems(), (std::vector<int> {2, 3})) << "the added rows are selected";
    toAdd.clear();
    dlg.OnCommand(Ctrl::SlidesAdd);
    EXPECT_EQ(Rows().size(), 4) << "a cancelled chooser adds nothing";

    // Import: Cancel changes nothing, No appends, Yes replaces.
    toOpen = m_folder.path() + QStringLiteral("/list.txt");
    QFile list(toOpen);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The style follows the path after a bar. The blank line between the two slides must not
    // become a slide of its own: the import below adds two rows, not three.
    list.write(QFile::encodeName(Picture(2)) + "|CENTER\r\n\r\n" + QFile::encodeName(Picture(3)) + "|TILE\r\n");
    list.close();
    // Each answer works on the list the one before it left: Cancel keeps 4 rows, No makes them 6,
    // and Yes replaces all 6 with the 2 from the file.
    const struct
    {
        int answer;
        QStringList rows;
    } imports[] = {
        {MessageBox::IdCancel,
            {"1:pic0.png:Default", "2:pic1.png:Default", "3:pic4.png:Default", "4:pic5.png:Default"}},
        {MessageBox::IdNo,
            {"1:pic0.png:Default", "2:pic1.png:Default", "3:pic4.png:Default", "4:pic5.png:Default",
                "5:pic2.png:Center", "6:pic3.png:Tile"}},
        {MessageBox::IdYes, {"1:pic2.png:Center", "2:pic3.png:Tile"}},
    };
    for (const auto& c : imports) {
        m_boxes.clear();
        m_answers = {c.answer};
        // Read before the command, because the question names the number of slides before the
        // import: 4, 4 and then 6.
        const int count = dlg.ItemCount();
        dlg.OnCommand(Cmd::SlidesImport);
        ASSERT_EQ(m_boxes.size(), 1);
        EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Remove Existing Items?"));
        EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("Your list contains %1 items.").arg(count)));
        EXPECT_EQ(m_boxes[0].buttons, MessageBox::Buttons::YesNoCancel);
        EXPECT_EQ(Rows(), c.rows) << c.answer;
    }

    // Export: the lines of the slide list file; an empty table writes an empty file.
    toSave = m_folder.path() + QStringLiteral("/slides.dat");
    dlg.OnCommand(Cmd::SlidesExport);
    // The output has the form the import reads, with each style as its stored keyword and without
    // the blank line of the original list.
    EXPECT_EQ(ReadFileBytes(toSave),
        QFile::encodeName(Picture(2)) + "|CENTER\r\n" + QFile::encodeName(Picture(3)) + "|TILE\r\n");
    dlg.OnCommand(Cmd::SlidesRemoveAll);
    // Exported over the file just written, so an empty result proves that the old lines were
    // dropped and the file was not merely left alone.
    dlg.OnCommand(Cmd::SlidesExport);
    EXPECT_TRUE(QFile::exists(toSave));
    EXPECT_EQ(ReadFileBytes(toSave), QByteArray());
    EXPECT_TRUE(titles.contains(QStringLiteral("Select Image Files")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Select Text File")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Select Text File|slides.dat")));
}

TEST_F(SlidesDialogTest, TheContextMenuBelongsToAPlaceInTheListAndCarriesTheMarks)
{
    CSlidesDlg& dlg = Open(3);
    // Rows 0, 1 and 2 now hold the empty style, a known one and an unknown one. These are the
    // three cases the check mark has to deal with.
    Show().SlidesDB()->Execute("update slides set style='TILE' where id=2;");
    Show().SlidesDB()->Execute("update slides set style='odd' where id=3;");
    dlg.UpdateList();
    Show().SetSlideDirection(QStringLiteral("reverse"));
    CListCtrlSlides* list = dlg.List();
    const QPoint inside = list->mapToGlobal(QPoint(20, 30));

    EXPECT_EQ(dlg.CreateContextMenu(list->mapToGlobal(QPoint(-5, -5))), nullptr) << "outside the list";
    const struct
    {
        int markRow;
        const char* checkedStyle;
    } cases[] = {{1, "Tile"}, {2, "Default"}, {0, "Default"}};
    for (const auto& c : cases) {
        // Moves the current row without touching the selection, so the mark is shown to follow the
        // current row and not the selected ones.
        list->selectionModel()->setCurrentIndex(list->model()->index(c.markRow, 0), QItemSelectionModel::NoUpdate);
        const std::unique_ptr<QMenu> menu = dlg.CreateContextMenu(inside);
        ASSERT_NE(menu, nullptr);
        QStringList items;
        QMenu* layout = nullptr;
        QMenu* direction = nullptr;
        for (QAction* action : menu->actions()) {
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->menu() != nullptr && action->text() == QStringLiteral("Layout"))
                layout = action->menu();
            if (action->menu() != nullptr && action->text() == QStringLiteral("Direction"))
                direction = action->menu();
        }
        EXPECT_EQ(items,
            QStringList({"Open Picture", "Show in Folder", "-", "Add...", "Remove", "Remove All", "-", "Layout",
                "Direction", "-", "Import...", "Export...", "Folder Manager..."}));
        ASSERT_TRUE(layout && direction);
        QStringList styles;
        QStringList checked;
        // Layout is searched before Direction, so the marks come out in a fixed order. Comparing
        // the whole list also proves that each submenu has exactly one mark.
        for (QMenu* sub : {layout, direction}) {
            for (QAction* action : sub->actions()) {
                if (sub == layout)
                    styles << action->text();
                if (action->isChecked())
                    checked << action->text();
            }
        }
        EXPECT_EQ(
            styles, QStringList({"Auto Fit", "Full Bleed", "Center", "Align", "Tile", "Random", "Stretch", "Default"}));
        EXPECT_EQ(checked, QStringList({QString::fromLatin1(c.checkedStyle), QStringLiteral("Reverse")})) << c.markRow;
    }

    // A request from the keyboard shows nothing; one from the mouse is passed on.
    QSignalSpy requests(list, &CListCtrlSlides::contextMenuAt);
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(10, 10), inside);
    // Sent directly, the event has been handled when the call returns, so the spy can be read
    // without waiting.
    QApplication::sendEvent(list, &keyboard);
    EXPECT_EQ(requests.count(), 0);

    // The items the dialog does not handle go to the main window.
    dlg.OnCommand(Cmd::SlideDirectionRandom);
    dlg.OnCommand(Cmd::FolderManager);
    EXPECT_EQ(m_setup->main.commands, QList<int>({Cmd::SlideDirectionRandom, Cmd::FolderManager}));
}

// Records every change of a widget's enabled state.
class EnabledLog : public QObject
{
public:
    QList<bool> states;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends this event after the state has changed, so isEnabled already gives the new
        // value.
        if (event->type() == QEvent::EnabledChange)
            states << static_cast<QWidget*>(watched)->isEnabled();
        // False lets the event go on to the widget, which behaves as if nobody were watching.
        return false;
    }
};

TEST_F(SlidesDialogTest, AWizardIndexingRunDisablesTheDialogThenShowsAndSelectsTheNewRows)
{
    CSlidesDlg& dlg = Open(2);
    // A folder apart from the fixture's own, so the run finds just these three pictures and none
    // of pic0 to pic5.
    QTemporaryDir pictures;
    for (int i = 0; i < 3; ++i) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(pictures.path() + QStringLiteral("/new%1.png").arg(i)));
    }
    // Written before the launch, because the image source page takes its rows from this file. The
    // first flag enables the folder; the second would include its subfolders.
    WriteFileBytes(GetUserFolder(true) + QStringLiteral("/locationdatabase.dat"),
        QFile::encodeName(pictures.path()) + "|true|false\n");
    EnabledLog log;
    dlg.installEventFilter(&log);
    // No appends, so the two slides already there stay in front of the new ones.
    m_answers = {MessageBox::IdNo};
    Windows().OnWizardLaunch(WizardPages::Folders);
    ASSERT_NE(Windows().Folders(), nullptr);
    Windows().Folders()->NextButton()->click();
    // Indexing goes on after the click returns, so events have to be processed until the page is
    // gone before the results are looked at.
    ASSERT_TRUE(WaitForEvents([&] { return Windows().Folders() == nullptr; }, 10s));

    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("Your list contains 2 items.")));
    // The exact list also rules out flicker: one change to disabled, one back to enabled and none
    // in between.
    EXPECT_EQ(log.states, QList<bool>({false, true})) << "disabled while indexing, enabled after";
    // The new pictures in the folder's order, after the slides that were there.
    QStringList titles;
    for (int row = 0; row < dlg.ItemCount(); ++row)
        titles << Cell(row, 1);
    ASSERT_EQ(titles.size(), 5);
    EXPECT_EQ(titles.mid(0, 2), QStringList({"pic0.png", "pic1.png"}));
    EXPECT_EQ(titles.mid(2), QStringList({"new0.png", "new1.png", "new2.png"}));
    // Two old slides and three new ones make five rows, so the new ones are rows 2 to 4.
    EXPECT_EQ(dlg.GetSelectedItems(), (std::vector<int> {2, 3, 4}));
}

// A desktop style that activates items on a single click (a common Plasma setting).
class SingleClickStyle : public QProxyStyle
{
public:
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override
    {
        // This one hint is answered here; everything else goes through the proxy to the normal
        // style, so the list looks and behaves as usual.
        if (hint == QStyle::SH_ItemView_ActivateItemOnSingleClick)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Whatever the style says, a click only selects (a row is clicked to move or restyle it); a double
// click or Enter asks the main window to make the row's slide the wallpaper (MainWindowTest shows
// it does).
TEST_F(SlidesDialogTest, OnlyADoubleClickOrEnterMakesARowTheCurrentSlide)
{
    CSlidesDlg& dlg = Open(4);
    CListCtrlSlides* list = dlg.List();
    SingleClickStyle style;
    // The list does not take ownership of a style set this way. The object lives on the stack, so
    // the last line of the test has to detach it before it goes out of scope.
    list->setStyle(&style);
    // Makes sure that the hint really reaches the list. Otherwise the single click below would be
    // harmless on most desktops and the test would prove nothing.
    ASSERT_EQ(list->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, list), 1);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // A reference and not a copy, so it shows the requests that arrive later.
    const QList<int>& goTos = m_setup->main.goTos;
    // visualRect gives viewport coordinates, which is why the mouse events below are sent to the
    // viewport and not to the list.
    auto centre = [&](int row) { return list->visualRect(list->model()->index(row, 1)).center(); };

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(2));
    // Leaves time for an activation that comes with a delay; without it the emptiness check could
    // pass too early.
    QTest::qWait(300);
    EXPECT_EQ(dlg.GetSelectedItems(), std::vector<int> {2}) << "the click selects";
    EXPECT_TRUE(goTos.isEmpty()) << "and changes nothing";

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre(2));
    // The request carries the row counted from 0, not the position shown in the first column.
    EXPECT_EQ(goTos, QList<int>({2}));

    // The Enter key acts on the current row, so row 3 is made current first. The record adds up,
    // hence both rows in the next check.
    list->setCurrentIndex(list->model()->index(3, 1));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(goTos, QList<int>({2, 3}));
    list->setStyle(nullptr);
}

} // namespace
