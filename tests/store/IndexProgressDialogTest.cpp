/*
 * Drives a real progress dialog through CIndexProgress::Run and checks what its controls show
 * during and after a pass. Run blocks the test while the dialog's events are still handled, so
 * timers queued beforehand act as the user in the middle of a pass. The callback given to Run
 * plays the indexing worker.
 */
#include "ui/IndexProgressDialog.h"
#include "store/IndexProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class IndexProgressDialogTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "test_store_dialog";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr)
            new QApplication(argc, argv); // lives for the whole test binary
    }

    // Controls carry their numeric id as object name; the result is null when no child has both
    // that name and the widget type.
    template <typename Widget> static Widget* Control(CIndexProgressDialog& dialog, int id)
    {
        return dialog.findChild<Widget*>(QString::number(id));
    }
};

TEST_F(IndexProgressDialogTest, ShowsTheFiguresOfThePass)
{
    CIndexProgressDialog dialog;
    ASSERT_NE(Control<QLabel>(dialog, 1160), nullptr);
    EXPECT_EQ(Control<QLabel>(dialog, 1160)->text(), QStringLiteral("..."));
    EXPECT_EQ(Control<QLabel>(dialog, 1214)->text(), QStringLiteral("1000"));
    EXPECT_EQ(Control<QPushButton>(dialog, 2)->text(), QStringLiteral("Cancel"));

    CIndexProgress progress(dialog);
    bool visibleDuringPass = false;
    // Fires on the first turn of the event loop inside Run, the only time the test can look at the
    // dialog while the pass is on.
    QTimer::singleShot(0, [&] { visibleDuringPass = dialog.isVisible(); });
    ASSERT_TRUE(progress.Run(QStringLiteral("Indexing Slides"), true, [](CIndexProgress& p) {
        // Holds the pass open so that the timer gets its turn before the worker ends.
        QThread::msleep(150);
        p.Report("/pics/holiday", 2500);
    }));
    EXPECT_TRUE(visibleDuringPass);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Indexing Slides"));
    EXPECT_EQ(dialog.TextLine(), QStringLiteral("/pics/holiday"));
    // 2500 files are two full thousands and 500 more, so the bar stands at 50 between the labels
    // 2000 and 3000.
    EXPECT_EQ(Control<QProgressBar>(dialog, 1155)->value(), 50);
    EXPECT_EQ(Control<QLabel>(dialog, 1213)->text(), QStringLiteral("2000"));
    EXPECT_EQ(Control<QLabel>(dialog, 1214)->text(), QStringLiteral("3000"));
    EXPECT_EQ(Control<QLabel>(dialog, 1215)->text(), QStringLiteral("Indexed: 2500"));
}

// The button, Escape and the close box all cancel; none closes the dialog before the worker has
// returned.
TEST_F(IndexProgressDialogTest, EveryWayToCancelWaitsForTheWorker)
{
    struct Case
    {
        const char* what;
        std::function<void(CIndexProgressDialog&)> cancel;
    };
    const Case cases[] = {
        {"Cancel button", [](CIndexProgressDialog& d) { Control<QPushButton>(d, 2)->click(); }},
        {"Escape",
            [](CIndexProgressDialog& d) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&d, &press);
            }},
        {"close box", [](CIndexProgressDialog& d) { d.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CIndexProgressDialog dialog;
        CIndexProgress progress(dialog);
        // Atomic because the worker sets it; visibleAfterCancel is written by the timer on the
        // test's own thread and can be a plain bool.
        std::atomic_bool workerDone {false};
        bool visibleAfterCancel = false;
        // Queued before Run, which does not return until the worker ends. Visibility is read
        // straight after the cancel, so a dialog that hid itself at once would be caught.
        QTimer::singleShot(100, [&] {
            c.cancel(dialog);
            visibleAfterCancel = dialog.isVisible();
        });
        ASSERT_TRUE(progress.Run(QStringLiteral("Indexing Slides"), true, [&](CIndexProgress& p) {
            int n = 0;
            // Ends only when the cancel has reached the stop flag; a way to cancel that did not
            // raise it would leave the test hanging here.
            while (!p.IsStopRequested())
                p.Report("/pics", ++n);
            // A shorter stay could end before the text moves on to the plain "Please wait..."
            // expected below.
            QThread::msleep(700); // longer than one wait round
            workerDone = true;
        }));
        EXPECT_TRUE(workerDone);
        EXPECT_TRUE(visibleAfterCancel);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.TextLine(), QStringLiteral("Please wait..."));
        EXPECT_FALSE(Control<QPushButton>(dialog, 2)->isEnabled());
    }
}

} // namespace
