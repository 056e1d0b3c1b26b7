// The layout and schedule pages on a real X server, at whatever QT_SCALE_FACTOR the run sets: every
// text fits its control and every control lies inside the page. With BACKDRIFT_SHOT_DIR set, each
// page is also saved there as seen on screen, window frame included.
#include "config/ConfWizSchedule.h"
#include "config/ConfWizStyle2.h"
#include "tests/common/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Created on the first call and never deleted, so both tests share one application. QApplication
// keeps references to argc and argv for its whole life, which is why they are static.
QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "test_config_pages_x11";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Waits until the window manager has framed and mapped the page.
bool WaitShown(QWidget& page)
{
    // The frame and the inner geometry differ only once the window manager has added its frame, so
    // under one that draws none this condition never holds. The exposure wait comes last because
    // it blocks for up to 100 ms each time it is tried.
    return WaitForEvents(
        [&] {
            return page.isVisible() && page.frameGeometry() != page.geometry()
                && QTest::qWaitForWindowExposed(&page, 100);
        },
        std::chrono::seconds(10));
}

// Texts cut off or controls outside the page, one line each; empty when everything fits.
QStringList LayoutFaults(QWidget& page)
{
    QStringList faults;
    const QRect area = page.rect();
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        // Asks whether the widget would show along with the page, so controls hidden on purpose,
        // themselves or through a parent, are not measured.
        if (!widget->isVisibleTo(&page) || widget->parentWidget() == nullptr)
            continue;
        const QString name = widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
        // A widget's own position is relative to its direct parent; nested controls have to be
        // mapped to the page before the rectangles can be compared.
        const QRect onPage(widget->mapTo(&page, QPoint(0, 0)), widget->size());
        if (!area.contains(onPage))
            faults << name + QStringLiteral(" lies outside the page");
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* list = qobject_cast<QComboBox*>(widget))
            text = list->currentText();
        if (text.isEmpty())
            continue;
        // A wrapping label's height depends on its width, so the height is asked for at the width
        // it really has. Other widgets give one fixed minimum.
        const QSize needed = widget->hasHeightForWidth()
            ? QSize(widget->minimumSizeHint().width(), widget->heightForWidth(widget->width()))
            : widget->minimumSizeHint();
        // A button of 80x24 whose text needs 95x24 is reported as "cut: 80x24 for 95x24".
        if (widget->width() < needed.width() || widget->height() < needed.height())
            faults << QStringLiteral("%1 \"%2\" cut: %3x%4 for %5x%6")
                          .arg(name, text)
                          .arg(widget->width())
                          .arg(widget->height())
                          .arg(needed.width())
                          .arg(needed.height());
    }
    return faults;
}

void CheckAndShoot(CWizardPage& page, const QString& shotName)
{
    page.Wizard().SetPages(nullptr, &page, nullptr);
    page.show();
    // A fatal failure leaves this helper but not the test that called it, so a second check in the
    // same test still runs.
    ASSERT_TRUE(WaitShown(page));
    const QStringList faults = LayoutFaults(page);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    const QString folder = qEnvironmentVariable("BACKDRIFT_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // The scale becomes part of the file name, so runs at different factors can share a folder:
    // wizard-layout-scale1.png beside wizard-layout-scale2.png.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    const QRect frame = page.frameGeometry();
    // Window 0 stands for the whole screen. Grabbing the page itself would leave out the frame,
    // which belongs to the window manager.
    const QPixmap shot = page.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    EXPECT_TRUE(shot.save(QStringLiteral("%1/%2-scale%3.png").arg(folder, shotName, scale)));
}

TEST(PagesOnScreenTest, LayoutPageFitsWithAlignShownAndHidden)
{
    // Qt aborts when a widget is constructed before the application, so this comes first.
    TestApp();
    CConfWizStyle2 page(nullptr);
    page.Fill(LayoutChoice {"AUTOFIT", "CENTER", "CENTER", true, false, 300});
    CheckAndShoot(page, QStringLiteral("wizard-layout"));
    // The same page, still open, is refilled, so this also checks that its controls adapt to
    // another layout. The second shot name keeps the first picture from being overwritten.
    page.Fill(LayoutChoice {"ALIGN", "RIGHT", "BOTTOM", false, true, 300});
    CheckAndShoot(page, QStringLiteral("wizard-layout-align"));
}

TEST(PagesOnScreenTest, SchedulePageFits)
{
    TestApp();
    CConfWizSchedule page(nullptr);
    page.Fill(ScheduleChoice {"Task Scheduler", 1});
    CheckAndShoot(page, QStringLiteral("wizard-schedule"));
}

} // namespace
