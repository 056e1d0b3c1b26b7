// The main window as the hub, in the program as the first instance builds it: hidden unless
// SetVisible(true), closing only hides, Enter ends the program, the skin and layout folders are
// checked at start, and the slide panel follows the slides dialog's edits.
#include "app/Program.h"
#include "config/ConfigWindows.h"
#include "config/SlidesDlg.h"
#include "core/Commands.h"
#include "core/MessageBox.h"
#include "core/Paths.h"
#include "engine/SlideShow.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/engine/SlideShowSettle.h"
#include "ui/BackdriftDlg.h"
#include "ui/HtmlPanel.h"
#include "ui/JobEditDialog.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Built at the first call and shared by all tests of the process, because Qt allows one
// application object at a time. QApplication keeps using argc and argv after its constructor, so
// these are static too.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_app_window";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        // Each test starts without settings left by the one before it; a test that needs some
        // writes them after this and before it starts the program.
        QFile::remove(GetSettingsFilePath());
        recordBoxes();
    }
    // The recorder captures this fixture, so it has to go before the fixture is destroyed;
    // otherwise a later box would call into a dead object.
    void TearDown() override { MessageBox::setPresenter({}); }

    // Records boxes in place of showing them; a main window installs its own presenter when it is
    // constructed (with the program), so call this again after that.
    void recordBoxes()
    {
        // Every box is answered OK at once, so no test blocks on one. An entry reads "caption:
        // text", which lets a test compare both with one string.
        MessageBox::setPresenter([this](const MessageBox::Request& request) {
            m_boxes.append(request.caption + QStringLiteral(": ") + request.text);
            return int(MessageBox::IdOk);
        });
    }

    QStringList m_boxes;
};

TEST_F(MainWindowTest, OnlySetVisibleDecidesWhetherTheWindowShows)
{
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    program.Start("-hide");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Backdrift"));
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_FALSE(dialog.isVisible()) << "a show request while hidden is turned into a hide";
    dialog.SetVisible(true);
    EXPECT_TRUE(dialog.isVisible());
    dialog.hide();
    EXPECT_TRUE(dialog.isVisible()) << "a hide request while shown is turned into a show";
    dialog.close();
    EXPECT_FALSE(dialog.isVisible()) << "the close box only hides";
    EXPECT_FALSE(dialog.IsShutdownRequested());

    dialog.SetVisible(true);
    // Key events go straight to the dialog and are handled before sendEvent() returns, so the
    // result can be checked without running the event loop or giving the window the focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.IsShutdownRequested());

    // Created only now, so the count covers the Enter key alone; that closing and Escape ask for
    // no shutdown is checked through IsShutdownRequested() above.
    QSignalSpy shutdown(&dialog, &CBackdriftDlg::shutdownRequested);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_EQ(shutdown.count(), 1);
    EXPECT_TRUE(dialog.IsShutdownRequested());
}

TEST_F(MainWindowTest, AnEmptyCommandLineShowsTheWindow)
{
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    program.Start("");
    EXPECT_TRUE(dialog.isVisible());
    // Hides the window first. Were the blank line below taken for an empty command line, it would
    // show the window again, and the last check would notice.
    program.OnCopyData("-hide");
    program.OnAppStarting();
    EXPECT_FALSE(dialog.isVisible());
    program.OnCopyData("   ");
    program.OnAppStarting();
    EXPECT_FALSE(dialog.isVisible()) << "blanks only are empty tokens, not an empty command line";
}

TEST_F(MainWindowTest, MissingSkinAndLayoutFoldersAreReportedOnce)
{
    CIniFile ini;
    ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
    // Both names are stored before the program is built, so they are in place whenever it reads
    // its settings.
    ASSERT_TRUE(ini.SetString(QStringLiteral("Skin"), QStringLiteral("nosuchskin")));
    ASSERT_TRUE(ini.SetString(QStringLiteral("Layout"), QStringLiteral("nosuchlayout")));
    CProgram program;
    const CBackdriftDlg& dialog = program.MainWindow();
    // The folders are checked inside Start(), so the recorder has to be in place between
    // construction and that call.
    recordBoxes();
    program.Start("-hide");
    const QString data = GetDataFolder();
    // Comparing the whole list checks three things at once: one box for each folder, the skin
    // before the layout, and no other box.
    EXPECT_EQ(m_boxes,
        (QStringList {
            QStringLiteral("Backdrift: Skin location not found: ") + data + QStringLiteral("/skin/nosuchskin"),
            QStringLiteral("Backdrift: Layout location not found: ") + data + QStringLiteral("/layout/nosuchlayout")}));
    EXPECT_EQ(dialog.GetSkinFolder(), data + QStringLiteral("/skin/nosuchskin")) << "kept either way";
}

TEST_F(MainWindowTest, ShutdownStoresTheWindowRectangle)
{
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    program.Start("-show");
    // A position other than the default, so that the restored one below cannot match by chance of
    // both programs opening in the same place.
    dialog.move(40, 30);
    dialog.OnCommand(Cmd::Shutdown);
    CIniFile ini;
    ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
    Rect stored;
    ini.GetRect(QStringLiteral("WindowPosMain"), stored, QStringLiteral("0,0,0,0"));
    const QRect frame = dialog.frameGeometry();
    // Right and bottom are stored as left plus width and top plus height. A frame at 40 that is
    // 400 wide gives 440, where QRect::right() would give 439.
    EXPECT_EQ(stored, (Rect {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()}));
    // An entry that was never written would be read as the default 0,0,0,0, which is empty.
    EXPECT_FALSE(stored.isEmpty());

    CProgram next;
    next.Start("-hide");
    // For a window pos() is the corner of the frame, not of the area inside it, so it can be
    // compared with the stored frame rectangle directly.
    EXPECT_EQ(next.MainWindow().pos(), QPoint(stored.left, stored.top)) << "restored at the next start";
}

// The program is ending: a position that cannot be stored is a line in the log, never a box.
TEST_F(MainWindowTest, AWindowRectangleThatCannotBeStoredIsLogged)
{
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    program.Start("-show");
    recordBoxes();
    // The settings file turns into a link to a folder that does not exist: every write fails.
    const QString settings = GetSettingsFilePath();
    // QFile::link() does not replace an existing file, so the name has to be free first.
    QFile::remove(settings);
    QTemporaryDir gone;
    // The temporary folder exists but its subfolder "missing" does not, so opening the settings
    // through the link cannot create the target file.
    ASSERT_TRUE(QFile::link(gone.path() + QStringLiteral("/missing/settings.ini"), settings));
    // The log goes on from earlier tests. Only what is added after this size is searched, so an
    // old line cannot satisfy the check.
    const qint64 logStart = QFileInfo(GetLogFilePath()).size();
    dialog.OnCommand(Cmd::Shutdown);
    const QByteArray log = ReadFileBytes(GetLogFilePath()).mid(logStart);
    EXPECT_TRUE(log.contains("ERROR: the setting WindowPosMain cannot be written to " + QFile::encodeName(settings)))
        << log.constData();
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(QLatin1Char('\n')).toStdString();
    QFile::remove(settings);
}

TEST_F(MainWindowTest, AStoredPositionOffTheDesktopIsIgnored)
{
    CIniFile ini;
    ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
    // A well-formed rectangle, 400 wide and 100 high, so its place far off the desktop is the only
    // reason to ignore it.
    ASSERT_TRUE(ini.SetString(QStringLiteral("WindowPosMain"), QStringLiteral("90000,90000,90400,90100")));
    CProgram program;
    const CBackdriftDlg& dialog = program.MainWindow();
    // Taken after construction but before Start(), the call that restores a stored position in the
    // shutdown test above.
    const QPoint before = dialog.pos();
    program.Start("-hide");
    EXPECT_EQ(dialog.pos(), before);
}

TEST_F(MainWindowTest, TheJobEditorAcceptsOnlyExpressionsSystemdUnderstands)
{
    // No program is built in this test, so the recorder from SetUp() is still in place and catches
    // the dialog's error box.
    CJobEditDialog dialog(QStringLiteral("*-*-* *:*:00"));
    QLineEdit* edit = dialog.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("every other tuesday"));
    dialog.accept();
    // A QDialog that has not been finished has the result 0, which equals Rejected. The check
    // therefore shows that accept() did not go through, not that the dialog was cancelled.
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected)) << "still open";
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_TRUE(m_boxes[0].contains(QStringLiteral("every other tuesday")));
    // The blanks on both sides are accepted and are gone from Expression(), so the caller gets
    // "*:0/5".
    edit->setText(QStringLiteral(" *:0/5 "));
    dialog.accept();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.Expression(), QStringLiteral("*:0/5"));
}

// Records the panel's text each time it is painted.
struct PaintRecorder : QObject
{
    // Runs before the panel handles the event, so the text recorded is the one about to be
    // painted. Returning false passes the event on; true would keep the panel from painting at
    // all.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto* panel = qobject_cast<CHtmlPanel*>(watched))
                texts.append(panel->text());
        }
        return false;
    }
    QStringList texts;
};

// Adds a list of twelve slides to the fixture. Tests count them in two ways: the panel shows 1/12
// for the first, while GetSlideCurrent() and the stored LastSlide call it 0.
class MainWindowShowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
        // Without this the import would add to the slides of the test before, and the count would
        // no longer be twelve.
        QFile::remove(GetSlideDatabasePath());
        CIniFile ini;
        ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
        // A schedule without set times, so no timed change should move the current slide during a
        // test, and the panel has no next date to show.
        ASSERT_TRUE(ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Logon")));
        ASSERT_TRUE(ini.SetBool(QStringLiteral("StartWithWindows"), false));
        QList<QByteArray> lines;
        for (int i = 0; i < 12; ++i) {
            const QString path
                = m_pictures.path() + (i == 0 ? QStringLiteral("/beach.day.png") : QStringLiteral("/p%1.png").arg(i));
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            image.save(path);
            lines.append(QFile::encodeName(path));
        }
        CSlidesDB db;
        // The database is filled before the test builds its program, which then finds the twelve
        // slides at its start.
        ASSERT_TRUE(db.Load(GetSlideDatabasePath()));
        ASSERT_TRUE(db.Import(lines, false, 50));
    }

    QString panelText(const CBackdriftDlg& dialog) const
    {
        auto* panel = qobject_cast<CHtmlPanel*>(dialog.Skin().GetControl(Ctrl::SlideInfoPanel));
        // The replacement text contains nothing the tests look for, so a missing panel fails their
        // positive checks with a readable message and not with a crash.
        return panel ? panel->text() : QStringLiteral("(no panel)");
    }

    QTemporaryDir m_pictures;
};

TEST_F(MainWindowShowTest, ThePanelShowsTheCurrentSlideAndPaintsLoadingDuringAChange)
{
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    program.Start("-show");
    const QString text = panelText(dialog);
    EXPECT_TRUE(text.contains(QStringLiteral("BEACH.DAY"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1/12"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Changed:")));
    // No placeholder of the panel's template may be left unreplaced in the text.
    EXPECT_FALSE(text.contains(QStringLiteral("{SLIDEINFO_")));
    // A schedule that is not timed has no next change.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("Next:.*\\d\\d/\\d\\d/\\d{4}"))))
        << text.toStdString();

    // The change runs on a worker: the event loop paints "Loading..." while it runs.
    QWidget* panel = dialog.Skin().GetControl(Ctrl::SlideInfoPanel);
    ASSERT_NE(panel, nullptr);
    // A window that is not exposed gets no paint events, and the recorder would stay empty.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    PaintRecorder painted;
    // Installed just before the command and removed once the show has settled, so the first
    // recorded text belongs to this change and not to the window's first painting.
    panel->installEventFilter(&painted);
    dialog.OnCommand(Cmd::Next);
    EXPECT_TRUE(program.SlideShow().IsChanging()) << "the command returned before the change was done";
    SettleShow(program.SlideShow());
    panel->removeEventFilter(&painted);
    // Has to stop the test here, because first() may not be called on an empty list.
    ASSERT_FALSE(painted.texts.isEmpty()) << "nothing painted during the change";
    EXPECT_TRUE(painted.texts.first().contains(QStringLiteral("Loading..."))) << painted.texts.first().toStdString();
    EXPECT_TRUE(painted.texts.first().contains(QStringLiteral("Status:")));
    EXPECT_TRUE(panelText(dialog).contains(QStringLiteral("2/12"))) << "after the change";
}

// One slide list for the whole program: an edit in the slides dialog is announced, and the
// main window's panel then counts what the dialog lists.
TEST_F(MainWindowShowTest, ThePanelCountsWhatTheSlidesDialogLists)
{
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    program.Start("-hide");
    // The change at the start has to be finished first, so that the panel shows a stable 1/12
    // before the list is edited.
    SettleShow(program.SlideShow());
    dialog.OnCommand(Cmd::ConfigSlides);
    CSlidesDlg* slides = program.ConfigWindows().SlidesDialog();
    ASSERT_NE(slides, nullptr);
    ASSERT_TRUE(panelText(dialog).contains(QStringLiteral("1/12")));

    // The second number is a count, not an end: four rows from index 3 on are removed and 12
    // becomes 8. Index 0, the current slide, is not among them, so the panel keeps its 1.
    slides->SelectItems(3, 4, true);
    slides->OnCommand(Ctrl::SlidesRemove);
    EXPECT_EQ(slides->ItemCount(), 8);
    EXPECT_TRUE(panelText(dialog).contains(QStringLiteral("1/8"))) << panelText(dialog).toStdString();
    slides->OnCommand(Cmd::SlidesRemoveAll);
    EXPECT_EQ(slides->ItemCount(), 0);
    // With an empty list the position stays at index 0, shown as 1, and only the total drops to 0.
    EXPECT_TRUE(panelText(dialog).contains(QStringLiteral("1/0"))) << panelText(dialog).toStdString();
    slides->hide();
}

TEST_F(MainWindowShowTest, CommandNumbersDriveTheShow)
{
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    program.Start("-hide");
    CSlideShow& show = program.SlideShow();
    SettleShow(show);
    // Starting at index 0 of 12: forward to 1 and 2, back to 1, the last is 11, the first is 0,
    // and one more step back wraps round to 11.
    const struct
    {
        int command;
        int expected;
    } steps[] = {{Cmd::Next, 1}, {Cmd::Next, 2}, {Cmd::Back, 1}, {Cmd::Last, 11}, {Cmd::First, 0}, {Cmd::Back, 11}};
    for (const auto& step : steps) {
        dialog.OnCommand(step.command);
        // The index changes only when the worker has finished, so every step has to settle before
        // it is checked and before the next command is sent.
        SettleShow(show);
        EXPECT_EQ(show.GetSlideCurrent(), step.expected) << step.command;
    }
    // The same command switches the pause on and, further down, off again.
    dialog.OnCommand(Cmd::Pause);
    EXPECT_TRUE(show.IsPaused());
    dialog.OnCommand(Cmd::Next);
    SettleShow(show);
    EXPECT_EQ(show.GetSlideCurrent(), 11) << "paused";
    dialog.OnCommand(Cmd::Pause);
    EXPECT_FALSE(show.IsPaused());

    // Forward comes last, so the show ends up in the direction it had during the steps above.
    for (const auto& [command, direction] : {std::pair {Cmd::SlideDirectionReverse, "reverse"},
             std::pair {Cmd::SlideDirectionRandom, "random"}, std::pair {Cmd::SlideDirectionForward, "forward"}}) {
        dialog.OnCommand(command);
        EXPECT_EQ(show.GetSlideDirection(), QLatin1String(direction));
    }

    // The slides dialog's row activation runs after the sender's call has returned.
    dialog.PostGoToSlide(4);
    // Still the old slide: the request waits in the event queue until processEvents() below, and
    // the change it starts then has to settle as well.
    EXPECT_EQ(show.GetSlideCurrent(), 11);
    QCoreApplication::processEvents();
    SettleShow(show);
    EXPECT_EQ(show.GetSlideCurrent(), 4);
    EXPECT_EQ(program.Ini().Get(Settings::LastSlide), 4) << "recorded for the next start";

    // A number nobody handles is logged, not dropped in silence.
    const qint64 logSize = QFileInfo(GetLogFilePath()).size();
    // The log size was taken just before, so the line searched for must come from this command.
    dialog.OnCommand(4242);
    QFile log(GetLogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logSize);
    EXPECT_TRUE(log.readAll().contains("ERROR: command 4242 has no handler"));
}

// A burst of commands during a change, then "-quit": each runs after the change before it, in the
// order they came, and the program ends only after the last change has been recorded.
TEST_F(MainWindowShowTest, CommandsDuringAChangeRunAfterItAndQuitWaitsForIt)
{
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    // Created before the start, so a shutdown asked for too early would be counted as well.
    QSignalSpy shutdown(&dialog, &CBackdriftDlg::shutdownRequested);
    program.Start("-hide");
    CSlideShow& show = program.SlideShow();
    SettleShow(show);
    std::vector<int> finished;
    // The first change starts at once and leaves the show busy, so the next two lines have to
    // wait. Each callback notes the slide that is current when its line is answered.
    program.ProcessCommandLine("-next", [&] { finished.push_back(show.GetSlideCurrent()); });
    ASSERT_TRUE(show.IsChanging());
    program.ProcessCommandLine("-next -next", [&] { finished.push_back(show.GetSlideCurrent()); });
    program.ProcessCommandLine("-goto 7 -quit", [&] { finished.push_back(show.GetSlideCurrent()); });
    EXPECT_EQ(show.GetSlideCurrent(), 0) << "nothing is recorded before the change has finished";
    EXPECT_TRUE(finished.empty()) << "a command line is answered only after it has run";
    EXPECT_EQ(shutdown.count(), 0);
    SettleShow(show);
    // One entry for each line, not for each command: "-next" leads from 0 to 1, "-next -next" over
    // 2 to 3, and "-goto 7" counts from one and so ends at index 6.
    EXPECT_EQ(finished, (std::vector<int> {1, 3, 6}));
    EXPECT_EQ(shutdown.count(), 1);
    EXPECT_TRUE(dialog.IsShutdownRequested());
    // The default of -1 sets a missing entry apart from a stored first slide, which would be 0.
    EXPECT_EQ(program.Ini().GetInt(QStringLiteral("LastSlide"), -1), 6);
    // QImage is null when the file is missing or cannot be read as a picture.
    EXPECT_FALSE(QImage(GetSlideClonePath()).isNull()) << "the last slide was composed";
}

TEST_F(MainWindowTest, ConfigureOpensItsMenuAtThePointer)
{
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    program.Start("-show");
    QCursor::setPos(QPoint(300, 200));
    QStringList items;
    QPoint at;
    // The menu runs its own event loop inside OnCommand(), which does not return while the menu is
    // open. The timer is therefore set beforehand: it fires in that loop, reads the menu and
    // closes it.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        // Position and entries are copied before close(), as the menu may be gone once OnCommand()
        // has returned. If no menu is open, the list stays empty and the comparison below fails.
        at = menu->pos();
        for (const QAction* action : menu->actions())
            items.append(action->text() + QLatin1Char('=') + action->data().toString());
        menu->close();
    });
    dialog.OnCommand(Cmd::Configure);
    // Each entry is the visible text and the number held as the action's data, so both the order
    // and the pairing are checked.
    EXPECT_EQ(items, (QStringList {QStringLiteral("Schedule=32715"), QStringLiteral("Style=32725")}));
    EXPECT_EQ(at, QCursor::pos());
}

} // namespace
