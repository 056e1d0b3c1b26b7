// The tray icons' rules without a tray: QSystemTrayIcon objects keep their visibility, tip and
// icon on the offscreen platform, so the records, the pause swap, the menu and the event mapping
// are checked on the real Qt objects.
#include "base/Log.h"
#include "core/Commands.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "tests/common/TestEnvironment.h"
#include "tests/ui/SkinTestSupport.h"
#include "ui/MainTrayIcon.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QPixmap>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// One flat colour lets a test recognise the icon later from a single pixel.
QIcon SolidIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Records which handler ran for which icon.
class RecordingTray : public CSysTrayIcon
{
public:
    // Kept in call order, so a test can tell down-then-up from the reverse.
    QStringList calls;

protected:
    void OnLButtonDown(int n, const QPoint&) override { calls << QStringLiteral("LDown %1").arg(n); }
    void OnRButtonDown(int n, const QPoint&) override { calls << QStringLiteral("RDown %1").arg(n); }
    void OnMButtonDown(int n, const QPoint&) override { calls << QStringLiteral("MDown %1").arg(n); }
    void OnLButtonUp(int n, const QPoint&) override { calls << QStringLiteral("LUp %1").arg(n); }
    void OnRButtonUp(int n, const QPoint&) override { calls << QStringLiteral("RUp %1").arg(n); }
    void OnMButtonUp(int n, const QPoint&) override { calls << QStringLiteral("MUp %1").arg(n); }
    void OnLButtonDblClk(int n, const QPoint&) override { calls << QStringLiteral("LDbl %1").arg(n); }
    void OnRButtonDblClk(int n, const QPoint&) override { calls << QStringLiteral("RDbl %1").arg(n); }
    void OnMButtonDblClk(int n, const QPoint&) override { calls << QStringLiteral("MDbl %1").arg(n); }
    void OnMouseMove(int n, const QPoint&) override { calls << QStringLiteral("Move %1").arg(n); }
};

class TrayIconTest : public ::testing::Test
{
protected:
    AppForWidgets m_app;

    // Gives null for a number without a record. The record owns the tray object, so the pointer is
    // good only until that icon is deleted; callers that dereference it directly must use a number
    // that exists.
    static QSystemTrayIcon* trayOf(CSysTrayIcon& icons, int number)
    {
        CSysTrayIcon::IconRecord* record = icons.GetNotifyIconDataFromID(number);
        return record != nullptr ? record->tray.get() : nullptr;
    }

    // The numbers whose icon is in the tray.
    static std::vector<int> visible(CSysTrayIcon& icons)
    {
        std::vector<int> shown;
        // Follows the creation order of the records, not the order of showing: after 7 is hidden
        // and shown again the result is still {7, 3}.
        for (const int number : icons.IconNumbers()) {
            if (trayOf(icons, number)->isVisible())
                shown.push_back(number);
        }
        return shown;
    }
};

// The steps run in sequence on one object and each starts from the records the earlier ones left,
// so adding or moving a step changes the expectations after it. A null icon is reported as success
// but makes no record, whereas a number already in use is refused and its first record stays.
TEST_F(TrayIconTest, RecordRules)
{
    CSysTrayIcon icons;
    const struct
    {
        const char* step;
        // Captures the icons by reference and is run once, in the loop below; building the table
        // changes nothing.
        std::function<bool()> call;
        bool result;
        std::vector<int> numbers; // the records afterwards, in creation order
        std::vector<int> shown;   // the icons in the tray afterwards
    } steps[] = {
        {"create 7", [&] { return icons.CreateIcon(SolidIcon(Qt::red), 7, QStringLiteral("first")); }, true, {7}, {}},
        {"create 7 again", [&] { return icons.CreateIcon(SolidIcon(Qt::blue), 7, QStringLiteral("second")); }, false,
            {7}, {}},
        {"null icon", [&] { return icons.CreateIcon(QIcon(), 8, QStringLiteral("none")); }, true, {7}, {}},
        {"create 3", [&] { return icons.CreateIcon(SolidIcon(Qt::green), 3, QStringLiteral("three")); }, true, {7, 3},
            {}},
        {"create 4", [&] { return icons.CreateIcon(SolidIcon(Qt::green), 4, QStringLiteral("four")); }, true, {7, 3, 4},
            {}},
        {"show unknown", [&] { return icons.ShowIcon(8); }, false, {7, 3, 4}, {}},
        {"hide unknown", [&] { return icons.HideIcon(8); }, false, {7, 3, 4}, {}},
        {"delete unknown",
            [&] {
                // The true is the lambda's own, there to fit the table; what this step checks is
                // that the lists stay unchanged.
                icons.DeleteIcon(8);
                return true;
            },
            true, {7, 3, 4}, {}},
        {"show 7", [&] { return icons.ShowIcon(7); }, true, {7, 3, 4}, {7}},
        {"show 7 again (update)", [&] { return icons.ShowIcon(7); }, true, {7, 3, 4}, {7}},
        {"show 3", [&] { return icons.ShowIcon(3); }, true, {7, 3, 4}, {7, 3}},
        {"hide 7", [&] { return icons.HideIcon(7); }, true, {7, 3, 4}, {3}},
        {"hide 7 again", [&] { return icons.HideIcon(7); }, true, {7, 3, 4}, {3}},
        {"show 7 after hiding", [&] { return icons.ShowIcon(7); }, true, {7, 3, 4}, {7, 3}},
        {"delete 3",
            [&] {
                icons.DeleteIcon(3);
                return true;
            },
            true, {7, 4}, {7}},
        {"show deleted 3", [&] { return icons.ShowIcon(3); }, false, {7, 4}, {7}},
        {"create 3 anew", [&] { return icons.CreateIcon(SolidIcon(Qt::green), 3, QStringLiteral("new")); }, true,
            {7, 4, 3}, {7}},
        {"unlink a foreign record",
            [&] {
                // Carries the number of a real record but is a different object. The call must
                // refuse it, which shows that records are unlinked by address; a compare by number
                // would have removed 7.
                CSysTrayIcon::IconRecord foreign;
                foreign.number = 7;
                return icons.DeleteNotifyIconDataFromList(&foreign);
            },
            false, {7, 4, 3}, {7}},
        {"unlink nothing", [&] { return icons.DeleteNotifyIconDataFromList(nullptr); }, false, {7, 4, 3}, {7}},
        {"unlink 4's record", [&] { return icons.DeleteNotifyIconDataFromList(icons.GetNotifyIconDataFromID(4)); },
            true, {7, 3}, {7}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(s.call(), s.result) << s.step;
        EXPECT_EQ(icons.IconNumbers(), s.numbers) << s.step;
        EXPECT_EQ(visible(icons), s.shown) << s.step;
        // 8 was used only with the null icon and with calls on unknown numbers, so no step may
        // leave a record for it.
        EXPECT_FALSE(icons.CheckIfIconIDExists(8)) << s.step;
    }
    // The first record of 7 kept its tip and icon; the tray shows exactly them.
    EXPECT_EQ(trayOf(icons, 7)->toolTip(), QStringLiteral("first"));
    EXPECT_EQ(trayOf(icons, 7)->icon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    // The tip comes from the second creation, so deleting 3 dropped the old "three" along with its
    // record.
    EXPECT_EQ(trayOf(icons, 3)->toolTip(), QStringLiteral("new"));
}

TEST_F(TrayIconTest, TipsAreCutTo63Characters)
{
    // One character that takes two UTF-16 units, which the cut must not split. After 62 letters a
    // cut at 63 would keep half of it, so the tip ends at 62; after 61 letters the pair fills
    // units 62 and 63 and stays whole.
    const QString pair = QString::fromUtf8("\xF0\x9F\x8C\x84");
    const struct
    {
        QString tip;
        QString shown;
    } cases[] = {
        {QString(80, QLatin1Char('x')), QString(63, QLatin1Char('x'))},
        {QString(63, QLatin1Char('x')), QString(63, QLatin1Char('x'))},
        {QString(64, QLatin1Char('x')), QString(63, QLatin1Char('x'))},
        {QString(62, QLatin1Char('y')) + pair + QStringLiteral("z"), QString(62, QLatin1Char('y'))},
        {QString(61, QLatin1Char('y')) + pair + QStringLiteral("z"), QString(61, QLatin1Char('y')) + pair},
        {QString(), QString()},
    };
    // Each case takes a new number, because CreateIcon returns false for one that already has a
    // record.
    int number = 1;
    CSysTrayIcon icons;
    for (const auto& c : cases) {
        ASSERT_TRUE(icons.CreateIcon(SolidIcon(Qt::red), number, c.tip));
        ASSERT_TRUE(icons.ShowIcon(number));
        EXPECT_EQ(trayOf(icons, number)->toolTip(), c.shown) << c.tip.size();
        // The record holds the shortened tip as well, not just the tray object.
        EXPECT_EQ(icons.GetNotifyIconDataFromID(number)->tip, c.shown);
        ++number;
    }
}

TEST_F(TrayIconTest, PauseSwapShowsExactlyOneIcon)
{
    // No command is expected here, so the handler does nothing.
    CMainTrayIcon tray([](int) {});
    tray.CreateIcons();
    ASSERT_EQ(tray.IconNumbers(), (std::vector<int> {1, 2}));
    // Creating the icons shows neither of them; the running one has to be shown before there is
    // anything to swap.
    ASSERT_TRUE(tray.ShowIcon(CMainTrayIcon::IconRunning));
    EXPECT_EQ(visible(tray), std::vector<int> {1});

    const struct
    {
        bool paused;
        int shown;
        const char* tip;
    } steps[] = {
        {true, 2, "Backdrift - Paused"},
        {true, 2, "Backdrift - Paused"}, // pausing twice
        {false, 1, "Backdrift"},
        {false, 1, "Backdrift"},
        {true, 2, "Backdrift - Paused"},
    };
    // The repeated states check that asking for the current state again changes nothing: the same
    // single icon stays and keeps its tip.
    for (const auto& s : steps) {
        tray.ShowPaused(s.paused);
        EXPECT_EQ(visible(tray), std::vector<int> {s.shown}) << s.paused;
        EXPECT_EQ(trayOf(tray, s.shown)->toolTip(), QString::fromLatin1(s.tip));
    }
    const QImage paused = trayOf(tray, 2)->icon().pixmap(32).toImage();
    const QImage running = trayOf(tray, 1)->icon().pixmap(32).toImage();
    // Checked first because a null image would also differ from the running one and let the next
    // line pass for the wrong reason.
    EXPECT_FALSE(paused.isNull());
    EXPECT_NE(paused, running) << "the paused icon looks different";
    EXPECT_EQ(paused, CMainTrayIcon::IconOf(CMainTrayIcon::IconPaused).pixmap(32).toImage());
}

TEST_F(TrayIconTest, DestructionRemovesEveryIcon)
{
    // Each QPointer turns null when its object is destroyed, so the list can outlive the inner
    // block and tell what became of the icons.
    std::vector<QPointer<QSystemTrayIcon>> trays;
    {
        CMainTrayIcon tray([](int) {});
        tray.CreateIcons();
        tray.ShowIcon(1);
        // Adds a third icon to the two from CreateIcons. Icon 2 is never shown, so the check also
        // covers a hidden one.
        ASSERT_TRUE(tray.CreateIcon(SolidIcon(Qt::red), 9, QStringLiteral("extra")));
        tray.ShowIcon(9);
        for (const int number : tray.IconNumbers())
            trays.emplace_back(trayOf(tray, number));
        ASSERT_EQ(trays.size(), 3U);
        EXPECT_EQ(visible(tray), (std::vector<int> {1, 9}));
    }
    // No events are processed after the block, so the icons must be destroyed right there and not
    // by a deferred delete.
    for (const auto& icon : trays)
        EXPECT_TRUE(icon.isNull()) << "a tray icon outlived its owner";
}

TEST_F(TrayIconTest, MenuItemsSendTheirCommandsAfterTheMenuReturns)
{
    std::vector<int> sent;
    CMainTrayIcon tray([&sent](int id) { sent.push_back(id); });
    const struct
    {
        const char* text; // nullptr: separator
        // 0 marks rows that send nothing themselves, the separators and the sub-menu; the loop
        // doesn't compare it.
        int command;
    } expected[] = {
        {"Next", Cmd::Next},
        {"Previous", Cmd::Previous},
        {"Pause", Cmd::Pause},
        {"Current Picture", 0}, // a sub-menu
        {nullptr, 0},
        {"Show", Cmd::ShowMainWindow},
        {nullptr, 0},
        {"Slides", 32720},
        {"Schedule", 32715},
        {"Style", 32725},
        {nullptr, 0},
        {"About Backdrift", 32710},
        {nullptr, 0},
        {"Shutdown Backdrift", 32770},
    };
    const QList<QAction*> actions = tray.Menu().actions();
    // Fatal, because the loop indexes the table by the action's position and would run past its
    // end if the menu were longer.
    ASSERT_EQ(actions.size(), int(std::size(expected)));
    for (int i = 0; i < actions.size(); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->isSeparator(), e.text == nullptr);
        if (e.text == nullptr)
            continue;
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(e.text));
        // Only the sub-menu's action has a menu. Its own entries are triggered instead, and the
        // list is emptied after each so that the next compare sees one command.
        if (actions[i]->menu() != nullptr) {
            // The picture on the screen: each entry sends its own command, as the others do.
            const std::pair<const char*, int> entries[] = {{"Open Picture", Cmd::OpenPicture},
                {"Show in Folder", Cmd::ShowInFolder}, {"Copy to Favorites", Cmd::CopyToFavorites},
                {"Move to Trash", Cmd::MoveToTrash}, {"Remove from List", Cmd::RemoveFromList}};
            const QList<QAction*> picture = actions[i]->menu()->actions();
            ASSERT_EQ(picture.size(), int(std::size(entries)));
            for (int j = 0; j < picture.size(); ++j) {
                EXPECT_EQ(picture[j]->text(), QString::fromLatin1(entries[j].first));
                picture[j]->trigger();
                QCoreApplication::processEvents();
                EXPECT_EQ(sent, std::vector<int> {entries[j].second}) << entries[j].first;
                sent.clear();
            }
            continue;
        }
        // The command must be queued, not sent from inside trigger(): the list is still empty
        // right after the call and holds exactly one entry once the events have run.
        actions[i]->trigger();
        EXPECT_TRUE(sent.empty()) << "sent inside the menu's own handling";
        QCoreApplication::processEvents();
        EXPECT_EQ(sent, std::vector<int> {e.command});
        sent.clear();
    }
    EXPECT_EQ(Cmd::ShowMainWindow, 32765);

    // "Pause" reads "Resume" while the show is paused.
    tray.ShowPaused(true);
    // The list of actions was taken before pausing, so this also shows that the text of the
    // existing action changes and the menu is not built anew. Index 2 is "Pause" in the table
    // above.
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Resume"));
    tray.ShowPaused(false);
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Pause"));
}

TEST_F(TrayIconTest, MouseEventsReachTheirHandlers)
{
    const struct
    {
        // A single reason from Qt can stand for a whole click: Trigger has to call the down
        // handler and then the up handler, while DoubleClick calls one handler and Unknown none.
        QSystemTrayIcon::ActivationReason reason;
        QStringList calls;
    } cases[] = {
        {QSystemTrayIcon::Trigger, {QStringLiteral("LDown 5"), QStringLiteral("LUp 5")}},
        {QSystemTrayIcon::DoubleClick, {QStringLiteral("LDbl 5")}},
        {QSystemTrayIcon::Context, {QStringLiteral("RDown 5"), QStringLiteral("RUp 5")}},
        {QSystemTrayIcon::MiddleClick, {QStringLiteral("MDown 5"), QStringLiteral("MUp 5")}},
        {QSystemTrayIcon::Unknown, {}},
    };
    RecordingTray icons;
    ASSERT_TRUE(icons.CreateIcon(SolidIcon(Qt::red), 5, QStringLiteral("five")));
    ASSERT_TRUE(icons.ShowIcon(5));
    for (const auto& c : cases) {
        icons.calls.clear();
        // Emitting the signal by hand stands in for the desktop. The handlers run inside the emit,
        // so the calls can be compared without processing events.
        emit trayOf(icons, 5)->activated(c.reason);
        EXPECT_EQ(icons.calls, c.calls) << c.reason;
    }
}

TEST_F(TrayIconTest, DoubleClickShowsTheWindowAndTheRightButtonOpensTheMenu)
{
    // Both icons must react alike, so each pass builds a new tray and puts it in the state in
    // which that icon is the one shown.
    for (const int number : {CMainTrayIcon::IconRunning, CMainTrayIcon::IconPaused}) {
        std::vector<int> sent;
        CMainTrayIcon tray([&sent](int id) { sent.push_back(id); });
        tray.CreateIcons();
        tray.ShowPaused(number == CMainTrayIcon::IconPaused);
        emit trayOf(tray, number)->activated(QSystemTrayIcon::DoubleClick);
        // The command is delivered through the event loop, so it has to run before the compare.
        QCoreApplication::processEvents();
        EXPECT_EQ(sent, std::vector<int> {Cmd::ShowMainWindow}) << number;
        EXPECT_FALSE(tray.Menu().isVisible());
        emit trayOf(tray, number)->activated(QSystemTrayIcon::Context);
        // The menu is already open when the emit returns, so opening it must not block until a
        // choice is made.
        EXPECT_TRUE(tray.Menu().isVisible()) << number;
        tray.Menu().hide();
    }
}

TEST_F(TrayIconTest, TraceSwitchDecidesTheClassTraceRecords)
{
    QFile::remove(GetLogFilePath());
    CIniFile ini;
    ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
    ASSERT_TRUE(ini.SetInt(QStringLiteral("loglevel"), 2));
    ASSERT_TRUE(ini.SetInt(QStringLiteral("stacktracesize"), 20));
    LogForTests::Reset();
    for (const bool trace : {false, true}) {
        // Each pass starts with an empty log; otherwise records of one pass could be found in the
        // other.
        QFile::remove(GetLogFilePath());
        LogForTests::Reset();
        {
            // The block ends before the marker is written, so anything traced by the destructor
            // counts as well.
            CSysTrayIcon icons;
            icons.SetTrace(trace);
            icons.CreateIcon(SolidIcon(Qt::red), 1, QStringLiteral("tip"));
            icons.ShowIcon(1);
            icons.HideIcon(1);
            icons.DeleteIcon(1);
        }
        // A record that doesn't depend on the trace switch. Without it, a log that was not written
        // at all would pass as "no trace".
        LogMessage(LogLevel::Info, "DEBUG: end of the calls");
        const QByteArray log = ReadFileBytes(GetLogFilePath());
        ASSERT_TRUE(log.contains("DEBUG: end of the calls")) << "the log is written";
        EXPECT_EQ(log.contains("STACK: CSysTrayIcon::ShowIcon("), trace) << log.constData();
        // Wider than the line before: with the switch off, not one method of the class may leave a
        // record.
        EXPECT_EQ(log.contains("STACK: CSysTrayIcon::"), trace);
    }
    // The settings file is shared by path, so it is removed to keep these log values from reaching
    // later tests.
    QFile::remove(GetSettingsFilePath());
    LogForTests::Reset();
}

} // namespace
