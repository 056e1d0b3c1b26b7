#include "BackdriftDlg.h"

#include "AboutDlg.h"
#include "AboutText.h"
#include "AppInfo.h"
#include "AtomicFile.h"
#include "Autostart.h"
#include "CommandLine.h"
#include "Commands.h"
#include "DesktopOpener.h"
#include "FileOperation.h"
#include "HtmlPanel.h"
#include "JobEditDialog.h"
#include "Log.h"
#include "MessageBox.h"
#include "MessageBoxPresenter.h"
#include "Paths.h"
#include "QtSlideTimer.h"
#include "Schedule.h"
#include "SlideShow.h"
#include "SlidesDB.h"
#include "Strings.h"
#include "TaskSchedule.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

CBackdriftDlg::CBackdriftDlg(QWidget* parent)
    : CSkinDialog(parent)
    , m_timer(std::make_unique<CQtSlideTimer>([this] { m_show->OnTimer(); }))
    , m_show(std::make_unique<CSlideShow>(*this, m_ini, *m_timer, m_clock))
{
    LOG_TRACE();
    resize(420, 120);
    CJobEditDialog::Install();
    InstallMessageBoxPresenter();
}

CBackdriftDlg::~CBackdriftDlg()
{
    LOG_TRACE();
    m_timer->Stop();
    m_show->ExitActiveDesktop();
}

void CBackdriftDlg::OnInitDialog(const QByteArray& commandLine)
{
    LOG_TRACE();
    // The first instance holds the lock: no writer of an earlier run is alive.
    const QString units = CTaskSchedule::UnitFolder() + QLatin1Char('/') + GetProgramTitle();
    RemoveStaleTemporaries(
        {GetAutostartFilePath(), units + QStringLiteral(".service"), units + QStringLiteral(".timer")});
    for (const CommandLineAction& action : ParseCommandLine(commandLine))
        m_bQuitRun = m_bQuitRun || action.kind == CommandLineAction::Quit;
    m_ini.Init(GetSettingsFilePath(), QString::fromLatin1(Settings::Section));
    if (m_ini.Get(Settings::UseActiveDesktop))
        m_show->InitActiveDesktop();
    setWindowTitle(LoadString(Str::AppTitle));
    InitAppSkin();
    InitSlide();
    RestoreWindowPosition();
    ProcessCommandLine(commandLine);
}

void CBackdriftDlg::RestoreWindowPosition()
{
    const Rect r = m_ini.Get(Settings::WindowPosMain);
    if (r.isEmpty())
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (screen->virtualGeometry().contains(centre))
        move(r.left, r.top);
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
        GoToSlideFirst();
        break;
    case Cmd::Back:
        GoToSlidePrevious();
        break;
    case Cmd::Next:
        GoToSlideNext();
        break;
    case Cmd::Last:
        GoToSlideLast();
        break;
    case Cmd::Pause:
        SlidePause(!IsPaused());
        break;
    case Cmd::SlideDirectionForward:
        SetSlideDirection(QStringLiteral("forward"));
        break;
    case Cmd::SlideDirectionReverse:
        SetSlideDirection(QStringLiteral("reverse"));
        break;
    case Cmd::SlideDirectionRandom:
        SetSlideDirection(QStringLiteral("random"));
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
        break;
    }
}

void CBackdriftDlg::ProcessCommandLine(const QByteArray& text)
{
    LOG_TRACE();
    if (text.isEmpty()) {
        SetVisible(true);
        return;
    }
    for (const CommandLineAction& action : ParseCommandLine(text)) {
        switch (action.kind) {
        case CommandLineAction::Show:
            SetVisible(true);
            break;
        case CommandLineAction::Hide:
            SetVisible(false);
            break;
        case CommandLineAction::Next:
            GoToSlideNext();
            break;
        case CommandLineAction::GoTo:
            GoToSlide(action.position);
            break;
        case CommandLineAction::Quit:
            OnShutdown();
            break;
        case CommandLineAction::Reload:
            InitSlide();
            break;
        case CommandLineAction::Help:
            OnHelpCommandLine();
            break;
        case CommandLineAction::Logon:
            OnLogon();
            break;
        case CommandLineAction::Uninstall:
            OnUninstall();
            break;
        }
    }
}

void CBackdriftDlg::OnCopyData(const QByteArray& text)
{
    LOG_TRACE();
    m_commandLineBuffer = CutCommandLine(text, AppInfo::MaxForwardedCommandLine);
}

void CBackdriftDlg::OnAppStarting()
{
    LogMessage("CBackdriftDlg::OnAppStarting()");
    LogMessage("New command line: %s", m_commandLineBuffer.constData());
    ProcessCommandLine(m_commandLineBuffer);
}

void CBackdriftDlg::SetVisible(bool visible)
{
    LOG_TRACE();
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
    event->ignore();
    OnCommand(Cmd::Cancel);
}

void CBackdriftDlg::contextMenuEvent(QContextMenuEvent* event)
{
    LOG_TRACE();
    QMenu menu(this);
    // Named apart from the window, which is "Backdrift".
    menu.setAccessibleName(QStringLiteral("Window menu"));
    QAction* about = menu.addAction(LoadString(Str::AboutMenu));
    if (menu.exec(event->globalPos()) == about)
        OnCommand(Cmd::AboutSystemMenu);
}

void CBackdriftDlg::OnAbout()
{
    LOG_TRACE();
    if (m_about != nullptr) {
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    CAboutDlg about(m_skinFolder, m_layoutFolder, this);
    m_about = &about;
    about.SetAboutText(GetAboutText());
    about.DoModal();
}

void CBackdriftDlg::OnBnClickedButtonHelp()
{
    LOG_TRACE();
    CDesktopOpener::OpenFile(GetHelpFilePath(), this);
}

void CBackdriftDlg::OnOK()
{
    LOG_TRACE();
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
    SlideTimerStop();
    // A window never shown in this run has no position of its own to keep.
    if (m_bShownThisRun) {
        const QRect g = frameGeometry();
        m_ini.SetRect(QString::fromLatin1(Settings::WindowPosMain.name),
            Rect {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    m_bShutdown = true;
    emit shutdownRequested();
}

void CBackdriftDlg::InitSlide()
{
    LOG_TRACE();
    m_show->InitSlide();
}

void CBackdriftDlg::GoToSlide(int position)
{
    m_show->GoToSlide(position);
}

void CBackdriftDlg::GoToSlideNext()
{
    m_show->GoToSlideNext();
}

void CBackdriftDlg::GoToSlidePrevious()
{
    m_show->GoToSlidePrevious();
}

void CBackdriftDlg::GoToSlideFirst()
{
    m_show->GoToSlideFirst();
}

void CBackdriftDlg::GoToSlideLast()
{
    m_show->GoToSlideLast();
}

int CBackdriftDlg::GetSlideCurrent() const
{
    return m_show->GetSlideCurrent();
}

bool CBackdriftDlg::SlidePause(bool paused)
{
    return m_show->SlidePause(paused);
}

bool CBackdriftDlg::IsPaused() const
{
    return m_show->IsPaused();
}

void CBackdriftDlg::SetSlideDirection(const QString& direction)
{
    m_show->SetSlideDirection(direction);
}

QString CBackdriftDlg::GetSlideDirection() const
{
    return m_show->GetSlideDirection();
}

void CBackdriftDlg::SlideTimerStop()
{
    m_show->SlideTimerStop();
}

void CBackdriftDlg::PostSlideCommand(int wParam, int lParam)
{
    QMetaObject::invokeMethod(
        this, [this, wParam, lParam] { OnBackdriftCmd(wParam, lParam); }, Qt::QueuedConnection);
}

int CBackdriftDlg::OnBackdriftCmd(int wParam, int lParam)
{
    LOG_TRACE();
    if (wParam == Msg::SlideCommandGoTo)
        GoToSlide(lParam);
    return 0;
}

QString CBackdriftDlg::GetSlideTitle(int position) const
{
    QByteArray path;
    QString style;
    m_show->GetSlideInfo(position, path, style);
    QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

void CBackdriftDlg::UpdateSlideInfo(const QString& status)
{
    LOG_TRACE();
    auto* panel = qobject_cast<CHtmlPanel*>(m_skin.GetControl(Ctrl::SlideInfoPanel));
    if (panel == nullptr)
        return;
    const QString title = GetSlideTitle(GetSlideCurrent()).toUpper();
    const std::int64_t last = m_show->GetLastChangeTime();
    const QString changed = last != 0 ? Schedule::FormatChangeTime(last) : QString();
    const std::int64_t nextTime = m_show->GetNextChangeTime();
    const QString next = nextTime != 0 ? Schedule::FormatChangeTime(nextTime) : QString();
    LogMessage("Last change: %s", qUtf8Printable(changed));

    const bool loading = status == QLatin1String("LOADING");
    const int count = m_show->SlidesDB() ? m_show->SlidesDB()->Count() : 0;
    const QString values[8] = {
        QStringLiteral("Title:"),
        title.toHtmlEscaped(),
        QStringLiteral("Slide#:"),
        QStringLiteral("%1/%2").arg(GetSlideCurrent() + 1).arg(count),
        loading ? QStringLiteral("Status:") : QStringLiteral("Changed:"),
        loading ? QStringLiteral("Loading...") : changed,
        loading ? QString() : QStringLiteral("Next:"),
        loading ? QString() : next,
    };
    QString text = m_skin.GetTemplate(Ctrl::SlideInfoPanel);
    for (int i = 0; i < 8; ++i)
        text.replace(QStringLiteral("{SLIDEINFO_%1}").arg(i, 2, 10, QLatin1Char('0')), values[i]);
    panel->setText(text);
}

void CBackdriftDlg::ShowPausedTrayIcon(bool paused)
{
    LOG_TRACE();
    LogMessage("DEBUG: tray icon: %s", paused ? "Backdrift - Paused" : "Backdrift");
}

void CBackdriftDlg::OnWizardLaunch(int pages)
{
    LOG_TRACE();
    LogMessage("DEBUG: configuration wizard requested, pages 0x%x", static_cast<unsigned>(pages));
}

void CBackdriftDlg::ReportFailure(const QString& key, const QString& text)
{
    LOG_TRACE();
    LogMessage("ERROR: %s", qUtf8Printable(text));
    m_exitCode = 1;
    if (m_reportedFailures.contains(key))
        return;
    m_reportedFailures.append(key);
    if (m_bQuitRun) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(GetProgramTitle()), qUtf8Printable(text));
        return;
    }
    MessageBox::show({this, text, LoadString(Str::ErrorCaption), MessageBox::Buttons::Ok, MessageBox::Icon::Error});
}

QString CBackdriftDlg::GetPathSlideClone() const
{
    return GetSlideClonePath();
}

QString CBackdriftDlg::GetPathLocationDatabase() const
{
    return ::GetPathLocationDatabase(m_ini);
}

void CBackdriftDlg::InitAppSkin()
{
    LOG_TRACE();
    m_skinFolder = ::GetSkinFolder(m_ini);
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
    connect(this, &CSkinDialog::command, this, &CBackdriftDlg::OnCommand, Qt::UniqueConnection);
}

void CBackdriftDlg::OnHelpCommandLine()
{
    LOG_TRACE();
    MessageBox::show({this, BuildCommandLineHelp(GetProgramTitle()), QString::fromLatin1(CommandLineHelpCaption),
        MessageBox::Buttons::Ok, MessageBox::Icon::Information});
}

void CBackdriftDlg::OnLogon()
{
    LOG_TRACE();
    const QString scheduleType = m_ini.GetString(
        QString::fromLatin1(Settings::ScheduleType.name), QString::fromLatin1(Settings::ScheduleType.def));
    // A new session: the scheduled job needs its display and bus.
    ScheduleJobAtLogon(scheduleType);
    if (!m_ini.Get(Settings::StartWithWindows)) {
        RemoveAutostartEntry();
        OnShutdown();
    }
    if (scheduleType == QLatin1String("Logon"))
        GoToSlideNext();
}

void CBackdriftDlg::OnUninstall()
{
    LOG_TRACE();
    LogMessage("Backdrift called with -uninstall");
    if (CSlidesDB* database = m_show->SlidesDB())
        database->Close();
    const int answer = MessageBox::show({this, LoadString(Str::UninstallPrompt), LoadString(Str::UninstallCaption),
        MessageBox::Buttons::YesNo, MessageBox::Icon::None});
    if (answer == MessageBox::IdYes) {
        RemoveAutostartEntry();
        // The scheduled job would go on starting the program every minute after its data is gone.
        RemoveScheduleJob();
        const QString userFolder = GetUserFolder(false);
        CFileOperation operation;
        unsigned error = 0;
        struct stat st = {};
        // The user folder itself must be a real folder of this user: a link would take the
        // removal to wherever it points.
        if (::lstat(QFile::encodeName(userFolder).constData(), &st) == 0
            && (S_ISLNK(st.st_mode) || st.st_uid != ::getuid())) {
            LogMessage("ERROR: the user folder %s is a link or not owned by this user", qUtf8Printable(userFolder));
            error = EPERM;
        } else {
            operation.AddPath(userFolder);
            if (!operation.RemoveFolder())
                error = operation.GetLastError();
        }
        if (error != 0) {
            QString text = LoadString(Str::ErrorRemoving);
            text.replace(text.indexOf(QLatin1String("%u")), 2, QString::number(error));
            text.replace(text.indexOf(QLatin1String("%s")), 2, userFolder);
            MessageBox::show(
                {this, text, LoadString(Str::ErrorCaption), MessageBox::Buttons::Ok, MessageBox::Icon::Error});
        }
        LogMessage("Uinstall: User folder: %s", qUtf8Printable(userFolder));
        LogMessage("Uninstall: RemoveFolder() returned %s", error == 0 ? "TRUE" : "FALSE");
    }
    OnShutdown();
}
