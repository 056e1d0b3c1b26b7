#include "app/Program.h"

#include "base/AppInfo.h"
#include "base/Log.h"
#include "config/ConfigWindows.h"
#include "core/AtomicFile.h"
#include "core/Autostart.h"
#include "core/CommandLine.h"
#include "core/Commands.h"
#include "core/Paths.h"
#include "core/SettingsRepair.h"
#include "engine/CommandLineRunner.h"
#include "engine/TaskSchedule.h"
#include "ui/BackdriftDlg.h"

CProgram::CProgram()
    : m_timer([this] { m_show.OnTimer(); })
    , m_show(m_host, m_ini, m_timer, m_clock)
    , m_slideList([this] { return m_show.SlidesDB(); })
    , m_library(m_ini, m_slideList)
    , m_main(std::make_unique<CBackdriftDlg>(m_ini, m_show, m_slideList))
    , m_commandLine(std::make_unique<CCommandLineRunner>(m_show, m_ini,
          CommandLineWindow {[this](bool visible) { m_main->SetVisible(visible); }, [this] { m_main->OnShutdown(); },
              m_main.get(), [this](const CommandLineAction& action) { m_main->OnPictureAction(action); },
              [this] { m_main->OnCommand(Cmd::Previous); }}))
    // The wizard's pages are windows of the main window: made after it, gone before it.
    , m_config(std::make_unique<CConfigWindows>(
          ConfigWindowsLinks {*m_main, m_ini, m_show, m_slideList, *m_main, *m_main, *m_main, *m_main}))
{
    m_host.SetWindow(m_main.get());
    m_main->SetConfigWindows(m_config.get());
    // A slide that leaves the list (an edit, the wizard's indexing run) leaves the history too.
    QObject::connect(&m_slideList, &CSlideListEdits::slideListChanged, &m_slideList,
        [this](const SlideListChange&) { m_show.OnSlideListChanged(); });
}

CProgram::~CProgram()
{
    m_library.Stop();
    m_main->SetConfigWindows(nullptr);
    m_config.reset();
    m_timer.Stop();
    // A change still on the worker is recorded while the main window can still be told of it.
    m_show.FinishChange();
    m_show.ExitActiveDesktop();
    m_commandLine.reset();
    m_host.SetWindow(nullptr);
    m_main.reset();
}

void CProgram::Start(const QByteArray& commandLine)
{
    // The first instance holds the lock: no writer of an earlier run is alive.
    const QString units = CTaskSchedule::UnitFolder() + QLatin1Char('/') + GetProgramTitle();
    RemoveStaleTemporaries(
        {GetAutostartFilePath(), units + QStringLiteral(".service"), units + QStringLiteral(".timer")});
    // A run that ends after its command line has no next change to prepare for.
    m_show.SetComposeAhead(!CCommandLineRunner::HasQuit(commandLine));
    SettingsRepair::MoveAsideIfNotText(GetSettingsFilePath());
    m_ini.Init(GetSettingsFilePath(), QString::fromLatin1(Settings::Section));
    m_main->OnInitDialog(commandLine);
    if (!CCommandLineRunner::HasQuit(commandLine)) {
        // An empty list has opened the wizard, which chooses the folders and indexes them: watching
        // begins once it has saved them, not behind its back while it is open.
        if (m_show.GetSlideCount() > 0)
            m_library.Start();
        QObject::connect(m_config.get(), &CConfigWindows::foldersChanged, &m_library, &CLibraryWatcher::Restart);
    }
    ProcessCommandLine(commandLine);
}

void CProgram::ProcessCommandLine(const QByteArray& text, std::function<void()> finished)
{
    m_commandLine->ProcessCommandLine(text, std::move(finished));
}

void CProgram::OnCopyData(const QByteArray& text)
{
    LOG_TRACE();
    m_commandLineBuffer = CutCommandLine(text, AppInfo::MaxForwardedCommandLine);
}

void CProgram::OnAppStarting(std::function<void()> finished)
{
    // The line keeps the name it has always had in the log.
    LogMessage(LogLevel::Info, "CBackdriftDlg::OnAppStarting()");
    LogMessage(LogLevel::Info, "New command line: %s", m_commandLineBuffer.constData());
    ProcessCommandLine(m_commandLineBuffer, std::move(finished));
}
