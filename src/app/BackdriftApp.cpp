#include "BackdriftApp.h"

#include "AppInfo.h"
#include "BackdriftDlg.h"
#include "CommandLine.h"
#include "IniFile.h"
#include "InstanceChannel.h"
#include "Log.h"
#include "Paths.h"
#include "Version.h"

#include <QApplication>

#include <cstdio>
#include <xcb/xcb.h>

CBackdriftApp::CBackdriftApp(int& argc, char** argv)
    : m_argc(argc)
    , m_argv(argv)
{
}

const char* CBackdriftApp::GetAppId()
{
    return AppInfo::AppId;
}

bool CBackdriftApp::InitInstance()
{
    LOG_TRACE();
    const QByteArray commandLine = JoinArguments(m_argc, m_argv);
    const InstancePaths paths = GetInstancePaths();
    CInstanceLock lock;
    CInstanceClient client;
    const InstanceRole role = AcquireOrConnect(paths, lock, client);
    LogMessage("CBackdriftApp::InitInstance(): bAlreadyRunning: %s", role == InstanceRole::First ? "FALSE" : "TRUE");

    if (role != InstanceRole::First) {
        // A later start: no application object, no display connection, no window.
        if (role == InstanceRole::Second && client.Forward(commandLine)) {
            LogMessage("Backdrift found: TRUE");
        } else {
            LogMessage("Backdrift found: FALSE");
        }
        return false;
    }
    m_exitCode = RunFirstInstance(commandLine);
    return false;
}

bool CBackdriftApp::HasDisplay() const
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true; // offscreen, wayland, ... : Qt reports its own failures without aborting us here
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && platform.isEmpty())
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // Qt aborts the process when the X server cannot be reached; find out first.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

int CBackdriftApp::RunFirstInstance(const QByteArray& commandLine)
{
    if (!HasDisplay()) {
        LogMessage("ERROR: no display available (DISPLAY and WAYLAND_DISPLAY are unset or unreachable)");
        std::fprintf(stderr,
            "backdrift: cannot start: no display. Set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland), "
            "or run it inside a desktop session.\n");
        return 1;
    }

    QApplication app(m_argc, m_argv);
    CInstanceServer server;
    server.Listen(GetInstancePaths().socket);
    QApplication::setApplicationName(GetProgramTitle());
    QApplication::setApplicationDisplayName(QString::fromLatin1(AppInfo::ProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(Version::Text));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AppInfo::DesktopId));
    // The program lives in the tray; closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    int exitCode = 0;
    {
        CBackdriftDlg dialog;
        QObject::connect(&dialog, &CBackdriftDlg::shutdownRequested, &app, [] { QCoreApplication::quit(); });
        dialog.OnInitDialog(commandLine);
        server.Start([&dialog](const QByteArray& text) {
            dialog.OnCopyData(text);
            dialog.OnAppStarting();
            return !dialog.IsShutdownRequested();
        });
        if (!dialog.IsShutdownRequested())
            exitCode = QApplication::exec();
    }
    return exitCode;
}

int CBackdriftApp::ExitInstance()
{
    LOG_TRACE();
    return m_exitCode;
}
