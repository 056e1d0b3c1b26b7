// Shows the image source page under a real X server and saves a picture of its window, frame
// included: alone (Cancel/Start) or inside the wizard (Back/Next).
// Usage: folder_page_shot alone|wizard OUTPUT.png, or folder_page_shot show (the lone page stays on
// screen until it is cancelled or finished).
#include "config/FolderManagerDlg.h"
#include "core/Strings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool stay = argc == 2 && QByteArray(argv[1]) == "show";
    if (argc != 3 && !stay) {
        std::fprintf(stderr, "usage: %s alone|wizard OUTPUT.png\n", argv[0]);
        return 2;
    }
    const bool alone = stay || QByteArray(argv[1]) == "alone";
    QTemporaryDir dir;
    const QString location = dir.filePath(QStringLiteral("locationdatabase.dat"));
    QFile file(location);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write("/home/anna/Pictures|true|true\r\n"
               "/home/anna/Pictures/Holidays 2025/Mountains and Lakes of the North, the long trip|true|false\r\n"
               "/media/photos/Wallpapers|false|true\r\n");
    file.close();

    CWizardPage previous(nullptr, Str::IntroTitle, Str::IntroSubtitle);
    CWizardPage next(nullptr, Str::LayoutTitle, Str::LayoutSubtitle);
    CFolderManagerDlg page(nullptr);
    if (alone)
        page.Wizard().SetPages(nullptr, &page, nullptr);
    else
        page.Wizard().SetPages(&previous, &page, &next);
    page.Load(location);
    if (stay) {
        QObject::connect(&page, &CWizardPage::wizardCancel, &app, &QApplication::quit);
        QObject::connect(&page, &CWizardPage::wizardFinish, &app, &QApplication::quit);
        page.show();
        return app.exec();
    }
    page.FolderList()->setCurrentItem(page.FolderList()->topLevelItem(1));
    page.show();
    page.activateWindow();
    if (!QTest::qWaitForWindowExposed(&page, 10000))
        return 1;
    // The window manager frames the window after it is exposed.
    if (!QTest::qWaitFor([&] { return page.frameGeometry() != page.geometry() && page.isActiveWindow(); }, 5000))
        std::fprintf(stderr, "the window was not framed and activated in time\n");
    const QRect frame = page.frameGeometry();
    const QPixmap shot = page.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
