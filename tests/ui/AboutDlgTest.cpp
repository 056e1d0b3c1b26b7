// The about box with the shipped default skin: the panel shows the text, the box runs modal until
// Escape, the window's close request or the skin's close button ends it, and an empty text ends it
// before it shows.
#include "ui/AboutDlg.h"
#include "app/Program.h"
#include "core/AboutText.h"
#include "core/Commands.h"
#include "tests/ui/SkinTestSupport.h"
#include "ui/BackdriftDlg.h"
#include "ui/HtmlPanel.h"
#include "ui/KbcButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <functional>

namespace {

const QString kSkin = QStringLiteral(BACKDRIFT_SOURCE_DIR "/resources/skin/default");
const QString kLayout = QStringLiteral(BACKDRIFT_SOURCE_DIR "/resources/layout/default");
constexpr int kNotClosed = -1;

// Runs the box; `whileOpen` runs once the modal loop is running. A box nobody closes ends after a
// deadline with kNotClosed.
int runModal(CAboutDlg& about, const std::function<void()>& whileOpen)
{
    QTimer::singleShot(0, &about, whileOpen);
    QTimer::singleShot(5000, &about, [&about] { about.EndDialog(kNotClosed); });
    return about.DoModal();
}

TEST(AboutDlgTest, AnEmptyTextEndsTheBoxBeforeItShows)
{
    TestApp();
    CAboutDlg about(kSkin, kLayout);
    bool shown = false;
    EXPECT_EQ(runModal(about, [&] { shown = about.isVisible(); }), Cmd::Cancel);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(about.isVisible());
}

TEST(AboutDlgTest, ThePanelShowsTheTextUntilTheBoxIsClosed)
{
    TestApp();
    const QString text = QStringLiteral("<b>Backdrift</b><br><br>Build: 1.2.3.4");
    const struct
    {
        const char* how;
        std::function<void(CAboutDlg&)> close;
        int result = Cmd::Cancel;
    } cases[] = {
        {"Escape",
            [](CAboutDlg& about) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&about, &escape);
            }},
        {"Enter",
            [](CAboutDlg& about) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(&about, &enter);
            },
            Cmd::OK},
        {"close request", [](CAboutDlg& about) { about.close(); }},
        {"close button",
            [](CAboutDlg& about) {
                auto* button = qobject_cast<CKbcButton*>(about.Skin().GetControl(Cmd::Cancel));
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->accessibleName(), QStringLiteral("Close"));
                button->click();
            }},
    };
    for (const auto& c : cases) {
        CAboutDlg about(kSkin, kLayout);
        about.SetAboutText(text);
        QString shownText;
        QString panelName;
        bool modal = false;
        const int result = runModal(about, [&] {
            auto* panel = qobject_cast<CHtmlPanel*>(about.Skin().GetControl(Ctrl::AboutPanel));
            if (panel != nullptr) {
                shownText = panel->text();
                panelName = panel->accessibleName();
            }
            modal = about.isVisible() && QApplication::activeModalWidget() == &about;
            c.close(about);
        });
        EXPECT_EQ(result, c.result) << c.how;
        EXPECT_EQ(shownText, text) << c.how;
        EXPECT_TRUE(modal) << c.how;
        EXPECT_FALSE(about.isVisible()) << c.how;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("About Backdrift"));
        EXPECT_EQ(about.accessibleName(), QStringLiteral("About Backdrift"));
        EXPECT_EQ(panelName, QStringLiteral("About Backdrift"));
    }
}

TEST(AboutDlgTest, TheMainWindowsAboutCommandsOpenTheBox)
{
    TestApp();
    CProgram program;
    CBackdriftDlg& dialog = program.MainWindow();
    program.Start("-hide");
    const struct
    {
        int id;
        bool opens;
    } cases[] = {
        {Cmd::About, true},
        {Cmd::AboutSystemMenu, true}, // the right-click menu's item
        {31, true},                   // the system menu's last number
        {15, false},
        {32, false},
    };
    for (const auto& c : cases) {
        QString shown;
        // Runs inside the box's modal loop when it opens, else right after the command.
        QTimer::singleShot(0, &dialog, [&shown] {
            if (auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
                if (auto* panel = qobject_cast<CHtmlPanel*>(box->Skin().GetControl(Ctrl::AboutPanel)))
                    shown = panel->text();
                box->EndDialog(Cmd::Cancel);
            }
        });
        dialog.OnCommand(c.id);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, c.opens ? GetAboutText() : QString()) << c.id;
    }
    EXPECT_FALSE(dialog.IsShutdownRequested());
}

} // namespace
