// The image source page with real location files and real folders: what it reads, what "+", "-",
// "&Apply" and Next do with the rows, and what can never reach the file.
#include "base/Log.h"
#include "config/FolderList.h"
#include "config/FolderManagerDlg.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/Paths.h"
#include "core/Strings.h"
#include "tests/common/TestEnvironment.h"
#include "tests/ui/SkinTestSupport.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this overload through the namespace of FolderRow, so it stays outside the
// unnamed namespace below; in there argument-dependent lookup would miss it. The two flags print
// as 1 or 0.
void PrintTo(const FolderRow& row, std::ostream* out)
{
    *out << '{' << row.folder.toStdString() << ", " << row.enabled << ", " << row.subfolders << '}';
}

namespace {

using Rows = std::vector<FolderRow>;

class FolderManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(m_dir.isValid());
        MessageBox::setPresenter([this](const MessageBox::Request& request) {
            m_boxes.push_back(request);
            return std::optional<int>(MessageBox::IdOk);
        });
    }
    // The presenter's lambda holds this, so it is taken out before the fixture is destroyed; a box
    // shown later would otherwise be added to a vector that is gone.
    void TearDown() override { MessageBox::setPresenter({}); }

    QString location() const { return m_dir.filePath(QStringLiteral("locationdatabase.dat")); }
    void writeLocation(const QByteArray& text) const { WriteFileBytes(location(), text); }

    // A real folder below the test's folder.
    QString makeFolder(const QString& name) const
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
        return path;
    }

    static QPushButton* button(const CFolderManagerDlg& page, int id)
    {
        // A button's object name is its control id in decimal. ASSERT_NE needs a function that
        // returns void, so a missing button is reported with EXPECT_NE and the null pointer goes
        // back to the caller.
        auto* found = page.findChild<QPushButton*>(QString::number(id));
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    QTemporaryDir m_dir;
    std::vector<MessageBox::Request> m_boxes;
};

TEST_F(FolderManagerTest, LoadListsTheRowsOfTheLocationFile)
{
    // Only the exact "true" sets a flag; missing fields read as clear; blank lines are no rows.
    writeLocation("/pics/Alps|true|true\r\n"
                  "\r\n"
                  "/pics/b|false|true\n"
                  "/pics/c|true\r\n"
                  "/pics/d\r\n"
                  "/pics/e|TRUE|yes\r\n"
                  "/pics/f|true|false|more\r\n");
    CFolderManagerDlg page(nullptr);
    EXPECT_TRUE(page.Load(location()));
    // Seven lines give six rows. For /pics/e neither word is the exact one, so both flags are
    // clear; for /pics/f the fourth field is ignored. The /pics/b line ends without a carriage
    // return and still counts as a line of its own.
    const Rows expected {{"/pics/Alps", true, true}, {"/pics/b", false, true}, {"/pics/c", true, false},
        {"/pics/d", false, false}, {"/pics/e", false, false}, {"/pics/f", true, false}};
    EXPECT_EQ(page.Rows(), expected);
    const QTreeWidgetItem* first = page.FolderList()->topLevelItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->checkState(0), Qt::Checked);
    EXPECT_EQ(first->toolTip(0), QStringLiteral("/pics/Alps"));

    // Loading again replaces the rows; a file that is missing or cannot be read gives none.
    const struct
    {
        const char* what;
        QString path;
        bool read;
    } empties[] = {
        {"missing file", m_dir.filePath(QStringLiteral("none.dat")), true},
        {"a folder in its place", makeFolder(QStringLiteral("dir.dat")), false},
    };
    for (const auto& c : empties) {
        // Filled first, so that the empty list afterwards shows that the second Load dropped the
        // old rows. A missing file returns true, a folder in the file's place returns false.
        ASSERT_TRUE(page.Load(location()));
        EXPECT_EQ(page.Load(c.path), c.read) << c.what;
        EXPECT_TRUE(page.Rows().empty()) << c.what;
    }
}

TEST_F(FolderManagerTest, AddedFolderKeepsItsNameAsChosen)
{
    const QString chosen = makeFolder(QStringLiteral("Holiday Photos"));
    // Cancelled, a folder that does not exist, then the same folder twice.
    QStringList answers {QString(), m_dir.filePath(QStringLiteral("Gone")), chosen, chosen};
    CFolderManagerDlg page(nullptr);
    page.Load(location());
    QList<QPair<QWidget*, QString>> asked;
    page.SetFolderChooser([&](QWidget* owner, const QString& title) {
        asked.append({owner, title});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    for (int i = 0; i < 4; ++i)
        button(page, CFolderManagerDlg::AddId)->click();

    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked.front().first, &page);
    EXPECT_EQ(asked.front().second, LoadString(Str::SelectFolderTitle));
    // A new row starts with both flags on, and a folder chosen twice is listed twice: duplicates
    // are neither merged nor refused.
    EXPECT_EQ(page.Rows(), (Rows {{chosen, true, true}, {chosen, true, true}}));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(page.OnApply());
    // encodeName gives the path as the bytes the file system uses, which is what the file must
    // hold.
    const QByteArray line = QFile::encodeName(chosen) + "|true|true\r\n";
    EXPECT_EQ(ReadFileBytes(location()), line + line);
}

// A location line separates its fields with a bar and ends at a line break, so a path holding one
// of these characters would be read back as something else: one ending in left|right would come
// back ending in left.
TEST_F(FolderManagerTest, FolderThatCannotBeStoredIsRefusedWithABox)
{
    const QByteArray before = "/pics/a|true|true\r\n";
    writeLocation(before);
    CFolderManagerDlg page(nullptr);
    ASSERT_TRUE(page.Load(location()));
    for (const char* name : {"left|right", "two\nlines", "carriage\rreturn"}) {
        // The folder is really made, so the refusal comes from its name and not from a missing
        // folder, which is dropped without a box.
        const QString folder = makeFolder(QString::fromUtf8(name));
        m_boxes.clear();
        page.SetFolderChooser([&](QWidget*, const QString&) { return folder; });
        button(page, CFolderManagerDlg::AddId)->click();
        ASSERT_EQ(m_boxes.size(), 1u) << name;
        EXPECT_EQ(m_boxes.front().caption, QStringLiteral("Image Source"));
        EXPECT_TRUE(m_boxes.front().text.contains(folder)) << m_boxes.front().text.toStdString();
        EXPECT_EQ(m_boxes.front().owner, &page);
        EXPECT_EQ(page.Rows().size(), 1u) << name;

        // Nor does such a row reach the file any other way: the file stays as it was.
        EXPECT_FALSE(WriteFolderList(location(), {{"/pics/a", true, true}, {folder, true, true}})) << name;
        EXPECT_EQ(ReadFileBytes(location()), before) << name;
    }
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(ReadFileBytes(location()), before);
}

// First means nearest the top of the list, not first selected: with row 2 and then row 1 selected,
// /r1 goes and /r2 stays.
TEST_F(FolderManagerTest, RemoveTakesOnlyTheFirstSelectedRow)
{
    writeLocation("/r0|true|true\n/r1|true|true\n/r2|true|true\n/r3|true|true\n");
    const struct
    {
        const char* what;
        QList<int> select; // in the order the person selects them
        QStringList left;
    } cases[] = {
        {"none selected", {}, {"/r0", "/r1", "/r2", "/r3"}},
        {"one", {3}, {"/r0", "/r1", "/r2"}},
        {"two, the later row selected first", {2, 1}, {"/r0", "/r2", "/r3"}},
        {"all", {3, 0, 1, 2}, {"/r1", "/r2", "/r3"}},
    };
    for (const auto& c : cases) {
        // A new page for each case: no selection carries over, and since removing a row does not
        // write the file, each Load finds all four rows again.
        CFolderManagerDlg page(nullptr);
        ASSERT_TRUE(page.Load(location()));
        for (int row : c.select)
            page.FolderList()->topLevelItem(row)->setSelected(true);
        button(page, CFolderManagerDlg::RemoveId)->click();
        QStringList left;
        for (const FolderRow& row : page.Rows())
            left << row.folder;
        EXPECT_EQ(left, c.left) << c.what;
    }
}

TEST_F(FolderManagerTest, ApplyWritesTheCheckBoxesAsTheListShowsThem)
{
    // The flags of /pics/c are not the exact word, so it loads as clear and Apply writes it back
    // as false|false, though nobody touched its boxes.
    writeLocation("/pics/a|true|true\r\n/pics/b|false|false\r\n/pics/c|TRUE|\r\n");
    // Check-box clicks are logged; raise the level so that the records are written.
    CIniFile ini;
    ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
    ASSERT_TRUE(ini.SetInt(QStringLiteral("loglevel"), 2));
    QFile::remove(GetLogFilePath());
    LogForTests::Reset();

    CFolderManagerDlg page(nullptr);
    ASSERT_TRUE(page.Load(location()));
    QTreeWidget* list = page.FolderList();
    // The person ticks cells with the space bar: a's Folder off, b's Subfolders on.
    for (const auto& [row, column] : {std::pair {0, 0}, std::pair {1, 1}}) {
        // The space bar acts on the current cell, so the column is set along with the item; it
        // decides which of the row's two boxes changes.
        list->setCurrentItem(list->topLevelItem(row), column);
        QTest::keyClick(list, Qt::Key_Space);
    }
    EXPECT_EQ(ReadFileBytes(location()), "/pics/a|true|true\r\n/pics/b|false|false\r\n/pics/c|TRUE|\r\n");
    button(page, CFolderManagerDlg::ApplyId)->click();
    EXPECT_EQ(ReadFileBytes(location()), "/pics/a|false|true\r\n/pics/b|false|true\r\n/pics/c|false|false\r\n");
    EXPECT_TRUE(m_boxes.empty());

    const QByteArray log = ReadFileBytes(GetLogFilePath());
    EXPECT_EQ(log.count("in CXListCtrlTestDlg::OnCheckbox:  "), 2) << log.constData();
    EXPECT_TRUE(log.contains("in CXListCtrlTestDlg::OnCheckbox:  0, 0\r\n")) << log.constData();
    EXPECT_TRUE(log.contains("in CXListCtrlTestDlg::OnCheckbox:  1, 1\r\n")) << log.constData();
    // Takes the raised log level away again, so that later tests do not run with it.
    QFile::remove(GetSettingsFilePath());
    LogForTests::Reset();

    // A file that cannot be written is reported.
    const QString unwritable = m_dir.filePath(QStringLiteral("no-such-folder/locationdatabase.dat"));
    // A missing file is no error for Load, so the page accepts this path with no rows; the failure
    // comes in OnApply, because the parent folder does not exist.
    ASSERT_TRUE(page.Load(unwritable));
    EXPECT_FALSE(page.OnApply());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes.front().text.contains(unwritable)) << m_boxes.front().text.toStdString();
    EXPECT_FALSE(QFile::exists(unwritable));
}

TEST_F(FolderManagerTest, NextGoesOnOnlyWithAnEnabledFolder)
{
    // The Subfolders flag does not count: in the second case /pics/a has it on and Next still
    // refuses. An empty entry for the file means that no file is made at all.
    const struct
    {
        const char* what;
        QByteArray file;
        bool finishes;
    } cases[] = {
        {"no location file", {}, false},
        {"every folder off", "/pics/a|false|true\r\n/pics/b|false|false\r\n", false},
        {"one folder on", "/pics/a|false|true\r\n/pics/b|true|false\r\n", true},
    };
    for (const auto& c : cases) {
        QFile::remove(location());
        if (!c.file.isEmpty())
            writeLocation(c.file);
        m_boxes.clear();
        CFolderManagerDlg page(nullptr);
        // With no page before or after it, this page is the last one, so its next button reads
        // Start and finishes the wizard.
        page.Wizard().SetPages(nullptr, &page, nullptr);
        ASSERT_EQ(page.NextButton()->text(), QStringLiteral("Start"));
        page.Load(location());
        page.show();
        QSignalSpy finished(&page, &CWizardPage::wizardFinish);
        page.NextButton()->click();

        EXPECT_EQ(finished.count(), c.finishes ? 1 : 0) << c.what;
        // Finishing hides the page; a refusal leaves it open, so that a folder can still be
        // chosen.
        EXPECT_EQ(page.isVisible(), !c.finishes) << c.what;
        if (c.finishes) {
            EXPECT_TRUE(m_boxes.empty()) << c.what;
        } else {
            ASSERT_EQ(m_boxes.size(), 1u) << c.what;
            const MessageBox::Request& box = m_boxes.front();
            EXPECT_EQ(box.caption, QStringLiteral("Image Source"));
            EXPECT_EQ(box.text,
                QStringLiteral("No image source folder selected. Select a folder where your image "
                               "files are located"));
            EXPECT_EQ(box.icon, MessageBox::Icon::Information);
            EXPECT_EQ(box.buttons, MessageBox::Buttons::Ok);
        }
        // Next never writes the file; finishing the wizard does.
        EXPECT_EQ(ReadFileBytes(location()), c.file) << c.what;
    }
}

TEST_F(FolderManagerTest, EscapeInTheFolderListCancelsAndWritesNothing)
{
    writeLocation("/pics/a|true|true\r\n");
    CFolderManagerDlg page(nullptr);
    ASSERT_TRUE(page.Load(location()));
    page.show();
    QTreeWidget* list = page.FolderList();
    list->setCurrentItem(list->topLevelItem(0), 0);
    // Leaves a change in the list that was not applied, so the unchanged file below shows that
    // cancelling drops it.
    QTest::keyClick(list, Qt::Key_Space);
    QSignalSpy cancelled(&page, &CWizardPage::wizardCancel);
    // The key is sent to the list and not to the page, and still has to cancel the wizard exactly
    // once.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(ReadFileBytes(location()), "/pics/a|true|true\r\n");
}

} // namespace
