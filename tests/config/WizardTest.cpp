// The wizard as the program runs it, without a main window: the pages of a launch and their
// captions, Next and Back between real page windows, cancelling, and what a finished wizard writes
// and indexes (a real settings file, a real slide show on a real slide database, real picture
// folders).
#include "config/ConfWizFinito.h"
#include "config/ConfWizIntro.h"
#include "config/ConfWizSchedule.h"
#include "config/ConfWizStyle2.h"
#include "config/ConfigWindows.h"
#include "config/FolderManagerDlg.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/Paths.h"
#include "engine/SlideShow.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/common/WaitFor.h"
#include "tests/config/ConfigTestSetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One application for all tests of the file, built on first use. Its arguments are static because
// QApplication keeps referring to them.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_config_wizard";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// Pictures the indexing finds: `count` PNG files in a folder of their own.
void WritePictures(const QString& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        QImage image(32, 24, QImage::Format_RGB32);
        // fromHsv accepts hues from 0 to 359, so the value wraps: picture 8 gets 320 and picture 9
        // starts again at 0.
        image.fill(QColor::fromHsv(i * 40 % 360, 200, 200));
        ASSERT_TRUE(image.save(folder + QStringLiteral("/pic%1.png").arg(i)));
    }
}

// A test first writes the files it needs, then calls Start, drives the page windows through their
// buttons and waits for NoWizard before it looks at the results. Start and Stop can be repeated
// within a test, each round with new objects on the same files. Unlike a scripted list of answers,
// m_answer serves for every message box until it is changed.
class WizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
        // These files survive from one test to the next. With the slide database gone the list is
        // empty, and that is the state in which a start opens the wizard by itself.
        QFile::remove(GetSettingsFilePath());
        QFile::remove(GetSlideDatabasePath());
        QFile::remove(LocationFile());
        CIniFile ini;
        ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
        ASSERT_TRUE(ini.SetBool(QStringLiteral("StartWithWindows"), false));
    }
    void TearDown() override
    {
        // The program's objects go first, while the presenter can still answer them; then the
        // presenter is removed, since it captures this fixture. A test that has already stopped
        // loses nothing by stopping again.
        Stop();
        MessageBox::setPresenter({});
        MessageBox::setNextAnswers({});
    }

    static QString LocationFile() { return GetUserFolder(true) + QStringLiteral("/locationdatabase.dat"); }
    // Line ends are brought to a plain newline, so the comparisons hold whichever kind the program
    // wrote.
    static QByteArray ReadLocationFile() { return ReadFileBytes(LocationFile()).replace("\r\n", "\n"); }
    // A folder list with one enabled folder, so that the image source page lets Next through.
    void WriteFolderList() { WriteFileBytes(LocationFile(), QFile::encodeName(m_folder.path()) + "|true|false\n"); }

    // The configuration windows with the slide show, started as the program starts it.
    void Start()
    {
        MessageBox::setPresenter([this](const MessageBox::Request& request) {
            m_boxes.append(request);
            // Read at the moment a box appears, so a test may change the answer after Start.
            return m_answer;
        });
        m_setup = std::make_unique<CConfigTestSetup>();
        // A plain pointer into m_setup, which owns the windows. It is taken before the start and
        // is invalid once the setup is gone.
        m_windows = m_setup->windows.get();
        m_setup->Start();
    }
    void Stop()
    {
        // Cleared together with its owner, so no pointer to destroyed windows is left between two
        // rounds.
        m_windows = nullptr;
        m_setup.reset();
    }
    CSlideShow& Show() const { return m_setup->show; }

    // `count` slides in the slide list, so that a finished wizard does not open again.
    void ImportSlides(int count, const QString& folder)
    {
        // An object of its own, gone when the function returns. The tests call this before Start,
        // so the slide show finds the slides when it opens the file.
        CSlidesDB db;
        ASSERT_TRUE(db.Load(GetSlideDatabasePath()));
        QList<QByteArray> lines;
        for (int i = 0; i < count; ++i)
            lines.append(QFile::encodeName(folder + QStringLiteral("/pic%1.png").arg(i)));
        ASSERT_TRUE(db.Import(lines, false, 50));
    }

    bool NoWizard() const
    {
        // Used as the sign that a wizard is over. It looks for pages that no longer exist, not for
        // hidden ones, because during a run all pages but the current one are hidden.
        return !m_windows->Intro() && !m_windows->Folders() && !m_windows->Layout() && !m_windows->Schedule()
            && !m_windows->Finish();
    }

    std::unique_ptr<CConfigTestSetup> m_setup;
    CConfigWindows* m_windows = nullptr;
    QList<MessageBox::Request> m_boxes;
    int m_answer = MessageBox::IdCancel;
    QTemporaryDir m_folder;
};

TEST_F(WizardTest, AnEmptySlideListOpensTheWholeWizardAtTheIntroduction)
{
    Start();
    // No slides were imported, so Start alone has opened the wizard. All five pages are created at
    // once and wait hidden for their turn.
    ASSERT_TRUE(m_windows->Intro() && m_windows->Folders() && m_windows->Layout() && m_windows->Schedule()
        && m_windows->Finish());
    EXPECT_TRUE(m_windows->Intro()->isVisible());
    // No page comes before the introduction. isHidden tells that the button itself was hidden,
    // whatever the state of its window.
    EXPECT_TRUE(m_windows->Intro()->BackButton()->isHidden());
    for (CWizardPage* page :
        {static_cast<CWizardPage*>(m_windows->Folders()), static_cast<CWizardPage*>(m_windows->Layout()),
            static_cast<CWizardPage*>(m_windows->Schedule()), static_cast<CWizardPage*>(m_windows->Finish())}) {
        EXPECT_FALSE(page->isVisible());
        EXPECT_EQ(page->windowTitle(), QStringLiteral("Backdrift Configuration"));
        EXPECT_FALSE(page->TitleLabel()->text().isEmpty());
        EXPECT_TRUE(page->TitleLabel()->font().bold());
    }
    EXPECT_EQ(m_windows->Folders()->BackButton()->text(), QStringLiteral("&Back"));
    EXPECT_EQ(m_windows->Folders()->NextButton()->text(), QStringLiteral("&Next"));
    EXPECT_EQ(m_windows->Finish()->NextButton()->text(), QStringLiteral("&Finish"));
}

TEST_F(WizardTest, APageLaunchedAloneCarriesTheLonePageCaptions)
{
    struct Case
    {
        int pages;
        // A function and not a pointer, because the page does not exist until the launch inside
        // the loop creates it.
        std::function<CWizardPage*(const CConfigWindows&)> page;
        const char* next;
    };
    const Case cases[] = {
        {WizardPages::Layout, [](const CConfigWindows& w) { return w.Layout(); }, "&OK"},
        {WizardPages::Schedule, [](const CConfigWindows& w) { return w.Schedule(); }, "&OK"},
        {WizardPages::Folders, [](const CConfigWindows& w) { return w.Folders(); }, "Start"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        // A launch while a wizard is open replaces it.
        m_windows->OnWizardLaunch(c.pages);
        CWizardPage* page = c.page(*m_windows);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(m_windows->Intro());
        EXPECT_FALSE(m_windows->Finish());
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(page->BackButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(page->NextButton()->text(), QString::fromLatin1(c.next));
    }
    EXPECT_EQ(m_windows->CreateWizard(WizardPages::Finish), nullptr) << "the finish page is never the first";
}

TEST_F(WizardTest, NextCarriesThePlaceAndBackShowsThePreviousPageWhereItWasLeft)
{
    WriteFolderList();
    Start();
    CWizardPage* intro = m_windows->Intro();
    CWizardPage* folders = m_windows->Folders();
    CWizardPage* layout = m_windows->Layout();
    intro->setGeometry(200, 150, 520, 330);
    intro->NextButton()->click();
    EXPECT_FALSE(intro->isVisible());
    ASSERT_TRUE(folders->isVisible());
    EXPECT_EQ(folders->geometry(), QRect(200, 150, 520, 330));

    // Moved by the user, then left: the next page takes the new place.
    folders->move(260, 90);
    // Taken back from the window rather than assumed, so the later comparisons use the place it
    // really got.
    const QRect left = folders->geometry();
    folders->NextButton()->click();
    EXPECT_FALSE(folders->isVisible());
    ASSERT_TRUE(layout->isVisible());
    EXPECT_EQ(layout->geometry(), left);

    // Moved well away from the image source page; if Back carried the place along as Next does,
    // the difference would show.
    layout->move(10, 20);
    layout->BackButton()->click();
    EXPECT_FALSE(layout->isVisible());
    ASSERT_TRUE(folders->isVisible());
    EXPECT_EQ(folders->geometry(), left) << "Back does not move the previous page";
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(WizardTest, EscapeOrTheCloseBoxOnAnyPageDiscardsTheWizardAndWritesNothing)
{
    WriteFolderList();
    const QByteArray folderList = ReadLocationFile();
    // Ten rounds: both ways of leaving, on each of the five pages.
    for (const bool closeBox : {false, true}) {
        for (int steps = 0; steps < 5; ++steps) {
            SCOPED_TRACE(
                QStringLiteral("%1 on page %2").arg(closeBox ? "close box" : "Escape").arg(steps).toStdString());
            Start();
            // Read after the start, so that anything the start itself writes is not held against
            // the wizard.
            const QByteArray settingsBefore = ReadFileBytes(GetSettingsFilePath());
            CWizardPage* pages[] = {m_windows->Intro(), m_windows->Folders(), m_windows->Layout(),
                m_windows->Schedule(), m_windows->Finish()};
            // As many Next clicks as there are pages before the one to be tested: none for the
            // introduction, four for the finish page.
            for (int i = 0; i < steps; ++i)
                pages[i]->NextButton()->click();
            CWizardPage* page = pages[steps];
            ASSERT_TRUE(page->isVisible());
            if (closeBox) {
                page->close();
            } else {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // Sent straight to the page, so the result does not depend on which window has the
                // keyboard focus.
                QApplication::sendEvent(page, &escape);
            }
            // The pages need not be gone at once when the event returns, so events are processed
            // until they are.
            EXPECT_TRUE(WaitForEvents([this] { return NoWizard(); }));
            EXPECT_EQ(ReadFileBytes(GetSettingsFilePath()), settingsBefore);
            EXPECT_EQ(ReadLocationFile(), folderList);
            // Holds even on the last page, where the folders have already been passed with Next:
            // indexing starts with Finish and not before.
            EXPECT_EQ(Show().GetSlideCount(), 0);
            Stop();
        }
    }
}

TEST_F(WizardTest, FinishWritesTheLayoutKeysThenTheScheduleKeysInOrder)
{
    WritePictures(m_folder.path(), 1);
    ImportSlides(1, m_folder.path());
    Start();
    // The image source page is left out, so finishing writes settings without indexing anything.
    m_windows->OnWizardLaunch(WizardPages::Layout | WizardPages::Schedule | WizardPages::Finish);
    // Every value differs from what a plain page would suggest, down to a negative threshold,
    // which has to reach the file with its sign.
    m_windows->Layout()->Fill(
        {QStringLiteral("TILE"), QStringLiteral("LEFT"), QStringLiteral("BOTTOM"), false, true, -5});
    m_windows->Schedule()->Fill({QStringLiteral("Seconds"), 10});
    m_windows->Layout()->NextButton()->click();
    m_windows->Schedule()->NextButton()->click();
    m_windows->Finish()->NextButton()->click();
    ASSERT_TRUE(WaitForEvents([this] { return NoWizard(); }));

    const QByteArray settings = ReadFileBytes(GetSettingsFilePath());
    const QByteArray expected[]
        = {"ImageLayout=TILE", "ImageHorizontalAlign=LEFT", "ImageVerticalAlign=BOTTOM", "TileSmallImages=false",
            "RandomImagePosition=true", "SmallImageThreshhold=-5", "ScheduleType=Seconds", "Interval=10"};
    // Each search starts where the previous line was found, so a line that stands too early is not
    // found. indexOf then gives -1, which is below the start position, and the check fails. The
    // maximum keeps the position, so one missing line does not spoil the search for the rest.
    qsizetype at = 0;
    for (const QByteArray& line : expected) {
        const qsizetype found = settings.indexOf(line, at);
        EXPECT_GE(found, at) << line.constData() << " missing or out of order in\n" << settings.constData();
        at = std::max(at, found);
    }
    EXPECT_EQ(Show().Composer().DefaultStyle(m_setup->ini), QStringLiteral("TILE"))
        << "the cached default style is read again";
}

// The pages have closed when their values are written: each value that cannot be is logged with its
// key and the file.
TEST_F(WizardTest, FinishIntoASettingsFileThatCannotBeWrittenLogsEachKey)
{
    WritePictures(m_folder.path(), 1);
    ImportSlides(1, m_folder.path());
    Start();
    m_windows->OnWizardLaunch(WizardPages::Layout | WizardPages::Schedule | WizardPages::Finish);
    m_windows->Layout()->Fill(
        {QStringLiteral("TILE"), QStringLiteral("LEFT"), QStringLiteral("BOTTOM"), false, true, -5});
    m_windows->Schedule()->Fill({QStringLiteral("Seconds"), 10});
    // The settings file turns into a link to a folder that does not exist: every write fails.
    const QString settings = GetSettingsFilePath();
    // The file has to go first, because a link cannot be made over an existing one. The link
    // points into a folder that is missing, so opening it for writing cannot create the target.
    ASSERT_TRUE(QFile::remove(settings));
    ASSERT_TRUE(QFile::link(m_folder.path() + QStringLiteral("/missing/settings.ini"), settings));
    // The log is shared with everything that ran earlier. Only what is added after this size is
    // examined, so older messages cannot satisfy the checks.
    const qint64 logStart = QFileInfo(GetLogFilePath()).size();
    m_windows->Layout()->NextButton()->click();
    m_windows->Schedule()->NextButton()->click();
    m_windows->Finish()->NextButton()->click();
    ASSERT_TRUE(WaitForEvents([this] { return NoWizard(); }));

    const QByteArray log = ReadFileBytes(GetLogFilePath()).mid(logStart);
    // All eight keys are expected, which also shows that the first failure does not stop the
    // remaining writes.
    for (const char* key : {"ImageLayout", "ImageHorizontalAlign", "ImageVerticalAlign", "TileSmallImages",
             "RandomImagePosition", "SmallImageThreshhold", "ScheduleType", "Interval"}) {
        EXPECT_TRUE(log.contains(
            QByteArray("ERROR: the setting ") + key + " cannot be written to " + QFile::encodeName(settings)))
            << key << " in\n"
            << log.constData();
    }
    // Stopped before the link is removed, so the program's objects are finished with the settings
    // file. Removing it deletes the link itself, and the next test can write its settings again.
    Stop();
    QFile::remove(settings);
}

// What the image source page's Finish does with an existing list of two slides (or none).
TEST_F(WizardTest, FinishAsksWithTheCountThenReplacesAppendsOrOnlyKeepsTheFolderList)
{
    QTemporaryDir pictures;
    QTemporaryDir other;
    // The space in the name checks that a path is taken whole from the folder list. Two pictures
    // here and one in the subfolder make the three that indexing should find.
    const QString folder = pictures.path() + QStringLiteral("/Holiday Pictures");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Sub")));
    WritePictures(folder, 2);
    WritePictures(folder + QStringLiteral("/Sub"), 1);
    WritePictures(other.path(), 4); // a disabled row: never indexed

    struct Case
    {
        int existing;
        int answer;
        bool asked;
        int slidesAfter;
    };
    // With three pictures found, an empty list gives 3, Yes gives 3 in place of the old two, No
    // gives 2 + 3 = 5, and Cancel leaves the 2.
    const Case cases[] = {
        {0, MessageBox::IdCancel, false, 3}, // nothing to lose: added without asking
        {2, MessageBox::IdYes, true, 3},
        {2, MessageBox::IdNo, true, 5},
        {2, MessageBox::IdCancel, true, 2},
    };
    // The first flag enables a row, the second includes its subfolders. Indexing the disabled
    // folder by mistake would add four slides and miss every expected count.
    const QByteArray locationLines
        = QFile::encodeName(folder) + "|true|true\n" + QFile::encodeName(other.path()) + "|false|true\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("existing %1, answer %2").arg(c.existing).arg(c.answer).toStdString());
        // Possible because the round before ended with Stop, so no slide show has the database
        // open.
        QFile::remove(GetSlideDatabasePath());
        if (c.existing > 0)
            ImportSlides(c.existing, other.path());
        WriteFileBytes(LocationFile(), locationLines);
        m_boxes.clear();
        m_answer = c.answer;
        Start();
        // Needed in each round: with no slides Start has opened the full wizard, which this
        // replaces, and with two it has opened none.
        m_windows->OnWizardLaunch(WizardPages::Folders);
        ASSERT_NE(m_windows->Folders(), nullptr);
        // What the page will write back: the file's rows, reordered by nothing.
        ASSERT_EQ(m_windows->Folders()->Rows().size(), 2u);
        // The page has its rows by now. With the file gone, the comparison further down can
        // succeed only if Finish writes the list again, even when the question is answered with
        // Cancel.
        QFile::remove(LocationFile());

        m_windows->Folders()->NextButton()->click();
        ASSERT_TRUE(WaitForEvents([this] { return NoWizard(); }));

        if (c.asked) {
            ASSERT_EQ(m_boxes.size(), 1);
            EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("Your list contains 2 items.")))
                << m_boxes[0].text.toStdString();
            EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Remove Existing Items?"));
            EXPECT_EQ(m_boxes[0].buttons, MessageBox::Buttons::YesNoCancel);
            EXPECT_EQ(m_boxes[0].icon, MessageBox::Icon::Warning);
        } else {
            EXPECT_TRUE(m_boxes.isEmpty());
        }
        EXPECT_EQ(ReadLocationFile(), locationLines) << "the folder list is kept whatever the answer";
        EXPECT_EQ(Show().GetSlideCount(), c.slidesAfter);
        // Checked after every answer, so leaving through Cancel must not keep the show paused
        // either.
        EXPECT_FALSE(Show().IsPaused()) << "the pause is restored";
        Stop();
    }
}

} // namespace
