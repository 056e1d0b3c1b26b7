// Opens every window, wizard page, box and menu of the program in a real X server and checks what a
// person sees: each is grabbed from the screen and saved as a PNG, and the check fails when one is
// blank (a single colour), when a text does not fit its control, when a label or control lies over
// another, or when a control has no accessible name. Run it inside an X server without a compositor:
//
//     tools/with-x11.sh build/release/bin/screencheck <folder for the PNGs> [--self-test]
//
// --self-test breaks one menu, one label and one button and lays a label over a button on purpose,
// and succeeds only when the check finds exactly those four faults.
#include "app/Program.h"
#include "config/ConfWizFinito.h"
#include "config/ConfWizIntro.h"
#include "config/ConfWizSchedule.h"
#include "config/ConfWizStyle2.h"
#include "config/ConfigWindows.h"
#include "config/FolderManagerDlg.h"
#include "config/SlidesDlg.h"
#include "config/WizardPage.h"
#include "core/Commands.h"
#include "core/MessageBox.h"
#include "core/Paths.h"
#include "store/SlidesDB.h"
#include "ui/BackdriftDlg.h"
#include "ui/JobEditDialog.h"
#include "ui/ListCtrlSlides.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <iterator>

namespace {

// Runs the event loop until `done` holds or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width() && seen.size() < 2; ++x)
            seen.insert(line[x] | 0xFF000000u);
        if (seen.size() >= 2)
            break;
    }
    return int(seen.size());
}

QString describe(const QWidget* w)
{
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QLatin1Char(' ') + w->objectName();
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text += QStringLiteral(" \"%1\"").arg(label->text().left(40));
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text += QStringLiteral(" \"%1\"").arg(button->text());
    return text;
}

// A control a person operates, which a screen reader must be able to name.
bool isControl(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    // Parts of a compound control are named through it.
    for (const QWidget* p = parent; p != nullptr; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p)
            || qobject_cast<const QAbstractItemView*>(p))
            return false;
    }
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QAbstractItemView*>(w);
}

// Why the text of `w` does not fit it; empty when it fits or has none.
QString cutOff(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->pixmap().isNull() == false)
            return {};
        const QRect inside = label->contentsRect();
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                return QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height());
        } else if (label->textFormat() != Qt::RichText && label->sizeHint().width() > label->width() + 1) {
            return QStringLiteral("needs %1 px of width, has %2").arg(label->sizeHint().width()).arg(inside.width());
        }
        return {};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return {};
        // The text and what the style draws around it; a push button's own minimum width (80 px in
        // some styles) is no text of it.
        const QFontMetrics metrics = button->fontMetrics();
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        QSize needed = button->sizeHint();
        if (qobject_cast<const QPushButton*>(button)) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            needed = QSize(metrics.horizontalAdvance(text) + 2 * margin, metrics.height());
            if (!button->icon().isNull())
                needed.rwidth() += button->iconSize().width() + 4;
        }
        if (needed.width() > button->width() + 1 || needed.height() > button->height() + 1)
            return QStringLiteral("needs %1x%2 px, has %3x%4")
                .arg(needed.width())
                .arg(needed.height())
                .arg(button->width())
                .arg(button->height());
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        if (!group->title().isEmpty() && group->fontMetrics().horizontalAdvance(group->title()) > group->width())
            return QStringLiteral("its title needs more width than %1 px").arg(group->width());
    }
    return {};
}

// A label or control with something to read or press.
bool holdsText(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().isEmpty();
    return isControl(w);
}

// The sibling of `w` (in the same parent) whose place it covers in part, where one holds text a
// person must read or press: a layout squeezed below what its widgets need lays them over each other.
const QWidget* overlapped(const QWidget* w)
{
    if (w->parentWidget() == nullptr || !holdsText(w))
        return nullptr;
    for (const QObject* other : w->parentWidget()->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(other);
        if (sibling == nullptr || sibling == w || sibling->isWindow() || !sibling->isVisible() || !holdsText(sibling))
            continue;
        const QRect common = w->geometry().intersected(sibling->geometry());
        if (common.width() > 2 && common.height() > 2)
            return sibling;
    }
    return nullptr;
}

class CScreenCheck
{
public:
    explicit CScreenCheck(QString folder)
        : m_folder(std::move(folder))
    {
        QDir().mkpath(m_folder);
        // The pictures of an earlier run would sit among this run's under other numbers.
        QDir pictures(m_folder);
        for (const QString& old : pictures.entryList({QStringLiteral("*.png")}, QDir::Files))
            pictures.remove(old);
    }

    // Grabs the window `w` from the screen, saves it as "<n>-<name>.png" and checks it.
    void Window(const QString& name, QWidget* w)
    {
        if (w == nullptr) {
            fail(name, QStringLiteral("it did not open"));
            return;
        }
        if (!waitFor([w] { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); })) {
            fail(name, QStringLiteral("it is not on the screen"));
            return;
        }
        // A window is drawn soon after it is exposed: one that stays a single colour is blank. A
        // machine busy with other tests may take seconds to draw it.
        QImage shot;
        waitFor([&] {
            shot = grab(w);
            return colours(shot) > 1;
        });
        const QString file
            = QStringLiteral("%1/%2-%3.png").arg(m_folder).arg(++m_count, 2, 10, QLatin1Char('0')).arg(name);
        shot.save(file);
        std::printf(
            "shot %s (%dx%d)\n", qPrintable(QDir(m_folder).relativeFilePath(file)), shot.width(), shot.height());
        if (colours(shot) <= 1)
            fail(name, QStringLiteral("it is blank: a single colour on the screen"));
        if (const auto* menu = qobject_cast<const QMenu*>(w)) {
            for (const QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->text().remove(QLatin1Char('&')).trimmed().isEmpty())
                    fail(name, QStringLiteral("an entry has no name"));
            }
            return;
        }
        // Geometry as it is drawn: layouts that a resize asked for are done first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget* child : w->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(w))
                continue;
            const QString cut = cutOff(child);
            if (!cut.isEmpty())
                fail(name, QStringLiteral("the text of %1 is cut off: %2").arg(describe(child), cut));
            // Each pair once: the one met first names the other.
            if (const QWidget* other = overlapped(child); other != nullptr && !m_overlaps.contains({other, child})) {
                m_overlaps.append({child, other});
                const auto place = [](const QRect& r) {
                    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
                };
                fail(name,
                    QStringLiteral("%1 lies over %2 (%3 and %4)")
                        .arg(describe(child), describe(other), place(child->geometry()), place(other->geometry())));
            }
            if (isControl(child)) {
                const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child);
                if (a == nullptr || a->text(QAccessible::Name).trimmed().isEmpty())
                    fail(name, QStringLiteral("%1 has no accessible name").arg(describe(child)));
            }
        }
    }

    // Runs `open`, which shows a menu and waits in it (QMenu::exec); checks the menu and each of its
    // sub-menus, then closes it.
    void Menu(const QString& name, const std::function<void()>& open)
    {
        bool checked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || checked)
                return;
            checked = true;
            poll.stop();
            checkMenu(name, menu);
            menu->close();
        });
        poll.start();
        open();
        if (!checked)
            fail(name, QStringLiteral("the menu did not open"));
    }

    // Shows `menu` (which nothing else runs) at `at`, checks it and closes it.
    void PopupMenu(const QString& name, QMenu* menu, const QPoint& at)
    {
        menu->popup(at);
        checkMenu(name, menu);
        menu->close();
    }

    // Runs `open`, which shows a modal window and waits in it; checks the window `find` gives,
    // then closes it.
    void Modal(const QString& name, const std::function<void()>& open, const std::function<QWidget*()>& find)
    {
        bool checked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = find();
            if (w == nullptr || !w->isVisible() || checked)
                return;
            checked = true;
            poll.stop();
            Window(name, w);
            w->close();
        });
        poll.start();
        open();
        if (!checked)
            fail(name, QStringLiteral("it did not open"));
    }

    const QStringList& Failures() const { return m_failures; }

private:
    static QImage grab(QWidget* w)
    {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        return screen->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    void checkMenu(const QString& name, QMenu* menu)
    {
        Window(name, menu);
        for (QAction* action : menu->actions()) {
            QMenu* sub = action->menu();
            if (sub == nullptr)
                continue;
            menu->setActiveAction(action);
            const QRect entry = menu->actionGeometry(action);
            sub->popup(menu->mapToGlobal(entry.topRight()));
            Window(name + QLatin1Char('-') + action->text().remove(QLatin1Char('&')).toLower(), sub);
            sub->close();
        }
    }

    void fail(const QString& name, const QString& why)
    {
        m_failures << QStringLiteral("%1: %2").arg(name, why);
        std::printf("FAIL %s: %s\n", qPrintable(name), qPrintable(why));
    }

    QString m_folder;
    int m_count = 0;
    QStringList m_failures;
    QList<QPair<const QWidget*, const QWidget*>> m_overlaps; // said already
};

// A user folder with a few slides and the settings a first start would have written.
void prepareUserFolder(const QString& pictures)
{
    QDir().mkpath(pictures);
    QList<QByteArray> lines;
    for (int i = 0; i < 4; ++i) {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(60 * i, 160, 200));
        const QString path = pictures + QStringLiteral("/Holiday %1.png").arg(i + 1);
        picture.save(path);
        lines << QFile::encodeName(path);
    }
    CSlidesDB database;
    // Without the slides the windows still open; the pages that list them show none.
    if (const SqlResult loaded = database.Load(GetSlideDatabasePath()); !loaded)
        std::fprintf(stderr, "screencheck: the slide list cannot be opened (%s)\n", loaded.CodeName());
    database.Import(lines, false, 50);
    QFile settings(GetSettingsFilePath());
    settings.open(QIODevice::WriteOnly);
    settings.write("[General]\nStartWithWindows=false\nScheduleType=Minutes\nInterval=10\n");
    settings.close();
    QFile locations(GetUserFolder(true) + QStringLiteral("/locationdatabase.dat"));
    locations.open(QIODevice::WriteOnly);
    locations.write(QFile::encodeName(pictures) + "|true|true\n");
}

// The windows, pages, boxes and menus of the program, in the order a person meets them.
void checkProgram(CScreenCheck& check, CProgram& program, bool selfTest)
{
    CBackdriftDlg& main = program.MainWindow();
    CConfigWindows& config = program.ConfigWindows();
    main.SetVisible(true);
    if (selfTest) {
        // A control nobody can name, and a label too narrow for its text.
        auto* unnamed = new QPushButton(&main);
        unnamed->setGeometry(4, 4, 8, 8);
        unnamed->show();
        auto* narrow = new QLabel(QStringLiteral("A label far too long for its place"), &main);
        narrow->setGeometry(20, 4, 30, 16);
        narrow->show();
        // A label laid over a button, as a squeezed layout does.
        auto* button = new QPushButton(QStringLiteral("Pressed"), &main);
        button->setGeometry(100, 2, 100, 26);
        button->show();
        auto* over = new QLabel(QStringLiteral("Over"), &main);
        over->setGeometry(120, 8, 60, 16);
        over->show();
    }
    check.Window(QStringLiteral("main-window"), &main);
    const QPoint inside = main.mapToGlobal(QPoint(main.width() / 3, main.height() - 12));
    check.Menu(QStringLiteral("configure-menu"), [&] { main.OnCommand(Cmd::Configure); });
    check.Menu(QStringLiteral("window-menu"), [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, main.mapFromGlobal(inside), inside);
        QCoreApplication::sendEvent(&main, &event);
    });
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->accessibleName() == QLatin1String("Backdrift")) {
            if (selfTest) {
                // The menu itself, not its sub-menus, which would inherit a style for every QMenu.
                menu->setObjectName(QStringLiteral("broken"));
                menu->setStyleSheet(QStringLiteral("QMenu#broken { background: black; color: black; border: none; }"));
            }
            check.PopupMenu(QStringLiteral("tray-menu"), menu, inside);
        }
    }
    if (selfTest)
        return;

    check.Modal(
        QStringLiteral("about-box"), [&] { main.OnAbout(); }, [] { return QApplication::activeModalWidget(); });

    config.OnConfigSlides();
    CSlidesDlg* slides = config.SlidesDialog();
    check.Window(QStringLiteral("slides-dialog"), slides);
    if (slides != nullptr && slides->List() != nullptr) {
        CListCtrlSlides* list = slides->List();
        const QPoint row = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(1, 1)).center());
        check.Menu(QStringLiteral("slides-menu"), [&] { emit list->contextMenuAt(row); });
        slides->hide();
    }

    config.OnWizardLaunch(WizardPages::All);
    const struct
    {
        const char* name;
        std::function<CWizardPage*()> page;
    } pages[] = {
        {"wizard-1-introduction", [&] { return static_cast<CWizardPage*>(config.Intro()); }},
        {"wizard-2-image-source", [&] { return static_cast<CWizardPage*>(config.Folders()); }},
        {"wizard-3-layout", [&] { return static_cast<CWizardPage*>(config.Layout()); }},
        {"wizard-4-schedule", [&] { return static_cast<CWizardPage*>(config.Schedule()); }},
        {"wizard-5-finish", [&] { return static_cast<CWizardPage*>(config.Finish()); }},
    };
    for (size_t i = 0; i < std::size(pages); ++i) {
        CWizardPage* page = pages[i].page();
        check.Window(QString::fromLatin1(pages[i].name), page);
        // On to the next page as a person would; never Finish, which would index.
        if (page != nullptr && page->NextButton() != nullptr && i + 1 < std::size(pages))
            page->NextButton()->click();
    }
    config.DestroyWizard();
    const struct
    {
        const char* name;
        int pages;
        std::function<QWidget*()> page;
    } alone[] = {
        {"style-page", WizardPages::Layout, [&] { return static_cast<QWidget*>(config.Layout()); }},
        {"schedule-page", WizardPages::Schedule, [&] { return static_cast<QWidget*>(config.Schedule()); }},
        {"folder-manager", WizardPages::Folders, [&] { return static_cast<QWidget*>(config.Folders()); }},
    };
    for (const auto& one : alone) {
        config.OnWizardLaunch(one.pages);
        check.Window(QString::fromLatin1(one.name), one.page());
        config.DestroyWizard();
    }

    CJobEditDialog job(QStringLiteral("*-*-* *:*:00"), &main);
    job.show();
    check.Window(QStringLiteral("scheduled-job"), &job);
    job.close();

    check.Modal(
        QStringLiteral("command-line-help"), [&] { program.ProcessCommandLine("-help"); },
        [] { return QApplication::activeModalWidget(); });
    MessageBox::notify({&main,
        QStringLiteral("The user folder cannot be written: /home/someone/.local/share/backdrift (the disk is full). "
                       "The slide cannot be made, so the wallpaper stays as it is."),
        QStringLiteral("Backdrift Error"), MessageBox::Buttons::Ok, MessageBox::Icon::Error});
    QWidget* notice = nullptr;
    waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QLatin1String("Backdrift Error"))
                notice = w;
        return notice != nullptr;
    });
    check.Window(QStringLiteral("failure-box"), notice);
    if (notice != nullptr)
        notice->close();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder for the PNGs> [--self-test]\n", argv[0]);
        return 2;
    }
    const bool selfTest = argc > 2 && QByteArray(argv[2]) == "--self-test";
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    prepareUserFolder(home.path() + QStringLiteral("/Pictures"));

    CScreenCheck check(QString::fromLocal8Bit(argv[1]));
    {
        CProgram program;
        program.Start("-hide");
        checkProgram(check, program, selfTest);
    }
    const QStringList& failures = check.Failures();
    if (selfTest) {
        // The four faults put in on purpose, and nothing else.
        const bool caught = failures.size() == 4 && failures.filter(QStringLiteral("blank")).size() == 1
            && failures.filter(QStringLiteral("no accessible name")).size() == 1
            && failures.filter(QStringLiteral("cut off")).size() == 1
            && failures.filter(QStringLiteral(" lies over ")).size() == 1;
        for (const QString& failure : failures)
            std::printf("found: %s\n", qPrintable(failure));
        std::printf("%s\n", caught ? "self-test: the four faults put in were found" : "self-test: FAILED");
        return caught ? 0 : 1;
    }
    std::printf("%s\n", failures.isEmpty() ? "every window and menu passed" : "the screen check failed");
    return failures.isEmpty() ? 0 : 1;
}
