#include "ui/BackdriftDlg.h"

#include "base/Log.h"
#include "core/AboutText.h"
#include "core/CommandLine.h"
#include "core/Commands.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/Paths.h"
#include "core/Strings.h"
#include "core/WindowPlacement.h"
#include "desktop/DesktopSource.h"
#include "engine/CommandLineRunner.h"
#include "engine/Schedule.h"
#include "engine/SlideListEdits.h"
#include "engine/SlideShow.h"
#include "store/IndexRun.h"
#include "ui/AboutDlg.h"
#include "ui/AppIcons.h"
#include "ui/DesktopOpener.h"
#include "ui/HtmlPanel.h"
#include "ui/IndexProgressDialog.h"
#include "ui/JobEditDialog.h"
#include "ui/MainTrayIcon.h"
#include "ui/MenuChoice.h"
#include "ui/MessageBoxPresenter.h"
#include "ui/PictureActions.h"
#include "ui/PictureMenu.h"
#include "ui/SlideInfoText.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cstdio>

namespace {

// Wayland lets the compositor alone place windows: a client cannot move them, nor learn where they
// are. Placement is skipped there rather than faked.
bool windowsCanBePlaced()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

Rect toRect(const QRect& r)
{
    // Right and bottom lie one past the last pixel, unlike QRect::right() and bottom(): a QRect at
    // (10, 20) of 420 x 120 gives {10, 20, 430, 140}, where QRect::right() would say 429.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The desktop's visible rectangle (the primary screen without its panel strip) in the windows'
// own coordinates.
Rect visibleDesktopRect()
{
    const LiveDesktop desktop = QueryDesktop();
    Rect visible = desktop.rects.visible;
    // The visible rectangle is relative to its screen; adding the screen's place in the root
    // window puts it on the same origin as the window positions it is compared with.
    visible.offset(desktop.screenInRoot.left, desktop.screenInRoot.top);
    const QScreen* primary = QGuiApplication::primaryScreen();
    const qreal ratio = primary != nullptr ? primary->devicePixelRatio() : 1.0;
    if (ratio == 1.0)
        return visible;
    // Qt places windows in logical pixels, so device pixels are divided by the ratio and the
    // fraction is cut off: at ratio 2.0 an edge at 3840 becomes 1920, at 1.5 an edge at 1000
    // becomes 666.
    auto logical = [ratio](int v) { return static_cast<int>(v / ratio); };
    return {logical(visible.left), logical(visible.top), logical(visible.right), logical(visible.bottom)};
}

} // namespace

CBackdriftDlg::CBackdriftDlg(const CIniFile& ini, CSlideShow& show, CSlideListEdits& slides, QWidget* parent)
    : CSkinDialog(parent)
    , m_ini(ini)
    , m_show(show)
{
    LOG_TRACE();
    resize(420, 120);
    setAccessibleName(LoadString(Str::AppTitle));
    CJobEditDialog::Install();
    InstallMessageBoxPresenter();
    connect(&slides, &CSlideListEdits::slideListChanged, this, &CBackdriftDlg::ShowCurrentSlideInfo);
    m_picture = std::make_unique<CPictureActions>(show, slides, ini, *this, this);
}

CBackdriftDlg::~CBackdriftDlg()
{
    LOG_TRACE();
    m_tray.reset(); // removes the tray icons
}

void CBackdriftDlg::OnInitDialog(const QByteArray& commandLine)
{
    LOG_TRACE();
    m_bQuitRun = CCommandLineRunner::HasQuit(commandLine);
    setWindowIcon(LoadAppIcon(Icon::App));
    if (m_ini.Get(Settings::UseActiveDesktop))
        m_show.InitActiveDesktop();
    setWindowTitle(LoadString(Str::AppTitle));
    InitTrayIcons();
    InitAppSkin();
    m_show.InitSlide();
    // Nothing keeps the X11 root across sessions: a start shows the current slide again, unless its
    // command line is about to change it anyway.
    if (!CCommandLineRunner::ChangesSlide(commandLine, m_ini.Get(Settings::ScheduleType)))
        m_show.RestoreWallpaper();
    RestoreWindowPosition();
}

void CBackdriftDlg::InitTrayIcons()
{
    LOG_TRACE();
    m_tray = std::make_unique<CMainTrayIcon>([this](int id) { OnCommand(id); });
    m_tray->CreateIcons();
    m_tray->ShowIcon(CMainTrayIcon::IconRunning);
    // The icon still shows once a tray starts (Qt embeds it then); until then only the main window
    // offers the tray's commands.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        LogMessage(LogLevel::Warning,
            "WARN: no system tray: no org.kde.StatusNotifierWatcher on the session bus and no "
            "system tray (_NET_SYSTEM_TRAY_S0) on the X display");
    }
}

void CBackdriftDlg::RestoreWindowPosition()
{
    if (!windowsCanBePlaced()) {
        LogMessage(
            LogLevel::Info, "DEBUG: the compositor places the windows (Wayland): the stored position is not used");
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    if (const auto corner = RestoredWindowCorner(m_ini.Get(Settings::WindowPosMain), toRect(screen->virtualGeometry())))
        move(corner->x, corner->y);
}

void CBackdriftDlg::OnCommand(int id)
{
    LOG_TRACE();
    // The system menu's numbers: its "About Backdrift..." item is the first.
    if (id >= Cmd::AboutSystemMenu && id <= Cmd::AboutSystemMenuLast) {
        OnAbout();
        return;
    }
    switch (id) {
    case Cmd::OK:
        OnOK();
        break;
    case Cmd::Cancel:
        OnCancel();
        break;
    case Cmd::First:
        m_show.GoToSlideFirst();
        break;
    case Cmd::Back:
        // A random show has no slide "before" in the list: Back goes to the slide shown before.
        if (m_show.GetSlideDirection() == QLatin1String("random"))
            m_show.GoToSlideShownBefore();
        else
            m_show.GoToSlidePrevious();
        break;
    case Cmd::Next:
        m_show.GoToSlideNext();
        break;
    case Cmd::Last:
        m_show.GoToSlideLast();
        break;
    case Cmd::Pause:
        m_show.SlidePause(!m_show.IsPaused());
        break;
    case Cmd::Previous:
        m_show.GoToSlideShownBefore();
        break;
    case Cmd::OpenPicture:
        m_picture->Open(m_picture->CurrentPosition());
        break;
    case Cmd::ShowInFolder:
        m_picture->ShowInFolder(m_picture->CurrentPosition());
        break;
    case Cmd::CopyToFavorites:
        m_picture->CopyToFavorites(m_picture->CurrentPosition());
        break;
    case Cmd::MoveToTrash:
        m_picture->MoveToTrash(m_picture->CurrentPosition(), false);
        break;
    case Cmd::RemoveFromList:
        m_picture->RemoveFromList(m_picture->CurrentPosition());
        break;
    case Cmd::Configure:
        OnBnClickedButtonSettings();
        break;
    case Cmd::SlideDirectionForward:
        m_show.SetSlideDirection(QStringLiteral("forward"));
        break;
    case Cmd::SlideDirectionReverse:
        m_show.SetSlideDirection(QStringLiteral("reverse"));
        break;
    case Cmd::SlideDirectionRandom:
        m_show.SetSlideDirection(QStringLiteral("random"));
        break;
    case Cmd::ConfigStyle: // OnConfigStyle
        OnWizardLaunch(WizardPages::Layout);
        break;
    case Cmd::ConfigSchedule: // OnConfigSchedule
        OnWizardLaunch(WizardPages::Schedule);
        break;
    case Cmd::FolderManager: // OnFolderManager
        OnWizardLaunch(WizardPages::Folders);
        break;
    case Cmd::ConfigSlides: // OnConfigSlides
    case Cmd::Slides:
        OnConfigSlides();
        break;
    case Cmd::ShowMainWindow:
        SetVisible(true);
        break;
    case Cmd::Shutdown:
        OnShutdown();
        break;
    case Cmd::About:
        OnAbout();
        break;
    case Cmd::Help:
        OnBnClickedButtonHelp();
        break;
    default:
        LogMessage(LogLevel::Error, "ERROR: command %d has no handler", id);
        break;
    }
}

void CBackdriftDlg::OnBnClickedButtonSettings()
{
    LOG_TRACE();
    QMenu menu(this);
    menu.setAccessibleName(QStringLiteral("Configure"));
    menu.addAction(QStringLiteral("Schedule"))->setData(Cmd::ConfigSchedule);
    menu.addAction(QStringLiteral("Style"))->setData(Cmd::ConfigStyle);
    if (const QAction* chosen = ExecMenu(menu, QCursor::pos()))
        OnCommand(chosen->data().toInt());
}

void CBackdriftDlg::SetVisible(bool visible)
{
    LOG_TRACE();
    if (m_config != nullptr)
        m_config->WhenWizardCloses({});
    // Where the compositor places every window (Wayland), the main window would open over the
    // wizard, in the middle of the screen: it shows when the wizard is closed.
    if (visible && !windowsCanBePlaced() && m_config != nullptr
        && m_config->WhenWizardCloses([this] { SetVisible(true); })) {
        LogMessage(
            LogLevel::Info, "DEBUG: the main window shows when the wizard is closed (the compositor places windows)");
        return;
    }
    m_bVisible = visible;
    if (visible) {
        m_bShownThisRun = true;
        showNormal();
        raise();
        activateWindow();
    } else {
        hide();
    }
}

void CBackdriftDlg::setVisible(bool visible)
{
    // Every show or hide request is rewritten by the visible flag: nothing but SetVisible decides
    // whether the main window is on screen.
    Q_UNUSED(visible);
    // For example, a plain show() while m_bVisible is false arrives as true and is passed on as
    // false.
    CSkinDialog::setVisible(m_bVisible);
}

void CBackdriftDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        OnCommand(Cmd::OK);
    else if (event->key() == Qt::Key_Escape)
        OnCommand(Cmd::Cancel);
    else
        CSkinDialog::keyPressEvent(event);
}

void CBackdriftDlg::closeEvent(QCloseEvent* event)
{
    // The event is refused so that Qt does not close the window itself; Cancel then hides it
    // through SetVisible, which keeps the flag right, and the program goes on running.
    event->ignore();
    OnCommand(Cmd::Cancel);
}

void CBackdriftDlg::contextMenuEvent(QContextMenuEvent* event)
{
    LOG_TRACE();
    QMenu menu(this);
    // Named apart from the window, which is "Backdrift".
    menu.setAccessibleName(QStringLiteral("Window menu"));
    AddCurrentPictureMenu(menu);
    menu.addSeparator();
    QAction* about = menu.addAction(LoadString(Str::AboutMenu));
    const QAction* chosen = ExecMenu(menu, event->globalPos());
    if (chosen == about)
        OnCommand(Cmd::AboutSystemMenu);
    else if (chosen != nullptr)
        OnCommand(chosen->data().toInt());
}

void CBackdriftDlg::OnAbout()
{
    LOG_TRACE();
    // DoModal below runs an event loop of its own, so the tray can ask for the box again while it
    // is open; the open one is then brought to the front.
    if (m_about != nullptr) {
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    CAboutDlg about(m_skinFolder, m_layoutFolder, this);
    m_about = &about;
    // Must precede DoModal, which ends at once without showing the box when the text is empty.
    about.SetAboutText(GetAboutText());
    about.DoModal();
}

void CBackdriftDlg::OnPictureAction(const CommandLineAction& action)
{
    LOG_TRACE();
    const int position = m_picture->CurrentPosition();
    if (action.kind == CommandLineAction::Favorite)
        m_picture->CopyToFavorites(position);
    else if (action.kind == CommandLineAction::Trash)
        m_picture->MoveToTrash(position, action.confirmed);
    else if (action.kind == CommandLineAction::Open)
        m_picture->Open(position);
}

void CBackdriftDlg::OnBnClickedButtonHelp()
{
    LOG_TRACE();
    CDesktopOpener::OpenFile(GetHelpFilePath(), this);
}

void CBackdriftDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        LogMessage(LogLevel::Info, "CBackdriftDlg::OnLButtonDown");
    else if (event->button() == Qt::MiddleButton)
        LogMessage(LogLevel::Info, "CBackdriftDlg::OnMButtonDown");
    CSkinDialog::mousePressEvent(event);
}

void CBackdriftDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        LogMessage(LogLevel::Info, "CBackdriftDlg::OnLButtonUp");
    else if (event->button() == Qt::MiddleButton)
        LogMessage(LogLevel::Info, "CBackdriftDlg::OnMButtonUp");
    CSkinDialog::mouseReleaseEvent(event);
}

void CBackdriftDlg::moveEvent(QMoveEvent* event)
{
    CSkinDialog::moveEvent(event);
    if (!isVisible() || !windowsCanBePlaced())
        return;
    LogMessage(LogLevel::Info, "CBackdriftDlg::OnMoving");
    QWidget* slides = m_config != nullptr ? m_config->SlidesWindow() : nullptr;
    if (slides == nullptr || !slides->isVisible())
        return;
    // A dialog docked to the window's old place moves along with it and stays docked.
    const QPoint delta = event->pos() - event->oldPos();
    Rect oldMain = toRect(frameGeometry());
    oldMain.offset(-delta.x(), -delta.y());
    const Rect r = FollowMainRect(oldMain, toRect(frameGeometry()), toRect(slides->frameGeometry()));
    slides->move(r.left, r.top);
    AlignChildWindow(slides, true);
}

void CBackdriftDlg::AlignChildWindow(QWidget* child, bool noVerticalPlacement)
{
    LOG_TRACE();
    if (child == nullptr || !windowsCanBePlaced())
        return;
    const Rect r = AlignChildRect(
        toRect(frameGeometry()), toRect(child->frameGeometry()), visibleDesktopRect(), !noVerticalPlacement);
    update();
    child->move(r.left, r.top);
}

void CBackdriftDlg::OnOK()
{
    LOG_TRACE();
    // OK ends the program, whereas Cancel only hides the window; Enter and Escape follow the same
    // split.
    OnShutdown();
}

void CBackdriftDlg::OnCancel()
{
    LOG_TRACE();
    SetVisible(false);
}

void CBackdriftDlg::OnShutdown()
{
    LOG_TRACE();
    // After the change in progress and the commands that came before.
    m_show.WhenIdle([this] { shutdown(); });
}

void CBackdriftDlg::shutdown()
{
    LOG_TRACE();
    m_show.SlideTimerStop();
    // A window never shown in this run has no position of its own to keep.
    // Where the compositor places the window, its position is unknown: the stored one stays.
    if (m_bShownThisRun && windowsCanBePlaced()) {
        const QString key = QString::fromLatin1(Settings::WindowPosMain.name);
        if (!m_ini.SetRect(key, toRect(frameGeometry())))
            LogUnwrittenSetting(m_ini, key); // the program is ending: no box, a line in the log
    }
    m_bShutdown = true;
    // A picture handed to its viewer just before ("-open -quit") gets there first.
    CDesktopOpener::WhenAllReported([this, alive = QPointer<CBackdriftDlg>(this)] {
        if (alive.isNull())
            return;
        m_shutdownSignalled = true;
        emit shutdownRequested();
    });
}

void CBackdriftDlg::PostGoToSlide(int position)
{
    QMetaObject::invokeMethod(
        this, [this, position] { m_show.GoToSlide(position); }, Qt::QueuedConnection);
}

void CBackdriftDlg::ShowCurrentSlideInfo()
{
    UpdateSlideInfo(QString(), m_show.GetSlideInfoValue(m_show.GetSlideCurrent()));
}

void CBackdriftDlg::UpdateSlideInfo(const QString& status, const SlideInfo& info)
{
    LOG_TRACE();
    auto* panel = qobject_cast<CHtmlPanel*>(m_skin.GetControl(Ctrl::SlideInfoPanel));
    if (panel == nullptr)
        return;
    const QString text = SlideInfoText(m_skin.GetTemplate(Ctrl::SlideInfoPanel), info, status);
    LogMessage(LogLevel::Info, "Last change: %s",
        info.lastChange != 0 ? qUtf8Printable(Schedule::FormatChangeTime(info.lastChange)) : "");
    panel->setText(text);
    // The change that follows keeps this thread busy: paint the loading state now, or it would
    // never reach the screen.
    if (status == QLatin1String("LOADING") && panel->isVisible())
        panel->repaint();
}

void CBackdriftDlg::ShowPausedTrayIcon(bool paused)
{
    LOG_TRACE();
    // The show can be set up before InitTrayIcons has run, so the tray may not exist yet.
    if (m_tray)
        m_tray->ShowPaused(paused);
}

void CBackdriftDlg::OnConfigSlides()
{
    LOG_TRACE();
    if (m_config == nullptr) {
        LogMessage(LogLevel::Error, "ERROR: slides dialog requested, but this program has none");
        return;
    }
    m_config->OnConfigSlides();
}

void CBackdriftDlg::OnWizardLaunch(int pages)
{
    LOG_TRACE();
    if (m_config == nullptr) {
        LogMessage(LogLevel::Error, "ERROR: configuration wizard requested (pages 0x%x), but this program has none",
            static_cast<unsigned>(pages));
        return;
    }
    m_config->OnWizardLaunch(pages);
}

void CBackdriftDlg::ReportFailure(const QString& key, const QString& text)
{
    LOG_TRACE();
    LogMessage(LogLevel::Error, "ERROR: %s", qUtf8Printable(text));
    m_exitCode = 1;
    ++m_failureCount;
    m_lastFailure = text;
    // One box for a failure until it is mended: a full disk must not stack a box at every tick.
    if (m_reportedFailures.contains(key))
        return;
    m_reportedFailures.append(key);
    if (m_bQuitRun) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(GetProgramTitle()), qUtf8Printable(text));
        return;
    }
    // Not waited for: the command line, the timer and the commands behind it go on meanwhile.
    MessageBox::notify({this, text, LoadString(Str::ErrorCaption), MessageBox::Buttons::Ok, MessageBox::Icon::Error});
}

void CBackdriftDlg::ClearFailure(const QString& key)
{
    if (m_reportedFailures.removeAll(key) > 0)
        LogMessage(LogLevel::Info, "Working again: %s", qUtf8Printable(key));
}

void CBackdriftDlg::Notify(const QString& key, const QString& text)
{
    LOG_TRACE();
    if (m_notified.contains(key))
        return;
    m_notified.append(key);
    LogMessage(LogLevel::Warning, "WARN: %s", qUtf8Printable(text));
    if (m_bQuitRun)
        return;
    if (m_tray && m_tray->ShowMessage(LoadString(Str::AppTitle), text))
        return;
    MessageBox::notify({this, text, LoadString(Str::AppTitle), MessageBox::Buttons::Ok, MessageBox::Icon::Information});
}

void CBackdriftDlg::Inform(const QString& text)
{
    LOG_TRACE();
    if (m_bQuitRun) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(GetProgramTitle()), qUtf8Printable(text));
        return;
    }
    MessageBox::notify({this, text, LoadString(Str::AppTitle), MessageBox::Buttons::Ok, MessageBox::Icon::Information});
}

int CBackdriftDlg::RebuildSlideList(CSlidesDB& database, const QList<IndexFolderRow>& folders)
{
    LOG_TRACE();
    // As the wizard's indexing does: no change meanwhile.
    const bool wasPaused = m_show.SlidePause(true);
    const int found = IndexFolderRows(database, folders, m_ini.Get(Settings::ImageFilter).toUtf8(), false,
        [this] { return std::make_unique<CIndexProgressDialog>(this); });
    m_show.SlidePause(wasPaused);
    return found;
}

void CBackdriftDlg::InitAppSkin()
{
    LOG_TRACE();
    m_skinFolder = ::GetSkinFolder(m_ini);
    // A missing folder is a warning only: the start goes on, and the window keeps the size from
    // the constructor if the skin cannot set one.
    if (!IsExistingFolder(m_skinFolder)) {
        MessageBox::show({this, QStringLiteral("Skin location not found: %1").arg(m_skinFolder),
            LoadString(Str::AppTitle), MessageBox::Buttons::Ok, MessageBox::Icon::Warning});
    }
    m_layoutFolder = ::GetLayoutFolder(m_ini);
    if (!IsExistingFolder(m_layoutFolder)) {
        MessageBox::show({this, QStringLiteral("Layout location not found: %1").arg(m_layoutFolder),
            LoadString(Str::AppTitle), MessageBox::Buttons::Ok, MessageBox::Icon::Warning});
    }
    m_skin.Skin(*this, m_skinFolder, m_layoutFolder + QStringLiteral("/window.main.xml"));
    // A unique connection, so that loading the skin again does not make one button press run its
    // command twice.
    connect(this, &CSkinDialog::command, this, &CBackdriftDlg::OnCommand, Qt::UniqueConnection);
}
