#include "FirstInstance.h"

#include "AppIcons.h"
#include "AppInfo.h"
#include "BackdriftDlg.h"
#include "CommandLineRunner.h"
#include "Commands.h"
#include "ConfigWindows.h"
#include "InstanceChannel.h"
#include "Log.h"
#include "Paths.h"
#include "PictureMemory.h"
#include "ProgramRunner.h"
#include "SharedBase.h"
#include "Version.h"

#include <QApplication>

#include <cstdio>
#include <malloc.h>
#include <xcb/xcb.h>

namespace {

// Qt aborts the whole process when it cannot reach a display; find out first and end cleanly.
bool HasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true; // offscreen, wayland: Qt reports its own failures without aborting
    if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int BackdriftRunFirstInstance(
    int* argc, char** argv, const char* commandLine, const SharedBaseTable* base)
{
    UseSharedBase(base);
    LOG_TRACE();
    if (!HasDisplay()) {
        LogMessage("ERROR: no display available (DISPLAY and WAYLAND_DISPLAY are unset or unreachable)");
        std::fprintf(stderr,
            "backdrift: cannot start: no display. Set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland), "
            "or run it inside a desktop session.\n");
        return 1;
    }

    // One malloc arena for every thread: slides are composed on worker threads, and the idle trim
    // after a change (malloc_trim) gives back the free top of the main arena only; a thread's own
    // arena would keep a whole canvas resident between changes.
    mallopt(M_ARENA_MAX, 1);
    // A run that ends after its command line has no pages of an earlier change to reuse: its large
    // pictures get huge pages of their own.
    PictureMemory::UseOwnMappings(CCommandLineRunner::HasQuit(QByteArray(commandLine)));
    // Qt's accessibility bridge (and GIO, Qt DBus) would autolaunch a bus daemon that outlives us.
    PreventSessionBusAutolaunch();
    QApplication app(*argc, argv);
    QApplication::setApplicationName(GetProgramTitle());
    // No application display name: Qt would append it to every window title ("Backdrift Uninstall
    // Option — Backdrift"), and the windows' captions are their own texts.
    QApplication::setApplicationVersion(QString::fromLatin1(Version::Text));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AppInfo::DesktopId));
    QApplication::setWindowIcon(LoadAppIcon(Icon::App)); // every window of the program carries it
    // The program lives in the tray; closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    CInstanceServer server;
    server.Listen(QByteArray::fromStdString(GetInstancePaths().socket));

    int exitCode = 0;
    {
        CBackdriftDlg dialog;
        // exit, not quit: quit first asks every window to close and gives up at the first that
        // refuses (the main window only hides), so a second window such as the tray icon's kept
        // the program running.
        QObject::connect(&dialog, &CBackdriftDlg::shutdownRequested, &app, [] { QCoreApplication::exit(0); });
        // The wizard's pages are windows of the main window: made after it, gone before it.
        CConfigWindows configWindows(dialog);
        dialog.SetConfigWindows(&configWindows);
        dialog.OnInitDialog(QByteArray(commandLine));
        // The sender is answered once its command line has run, changes included.
        // A failure reported while it ran (its change could not be made or saved) fails it.
        server.Start([&dialog](const QByteArray& text, CInstanceServer::Done done) {
            dialog.OnCopyData(text);
            const int failuresBefore = dialog.FailureCount();
            dialog.OnAppStarting([&dialog, failuresBefore, done = std::move(done)] {
                CInstanceServer::Outcome outcome;
                outcome.keepRunning = !dialog.IsShutdownRequested();
                if (dialog.FailureCount() != failuresBefore)
                    outcome.failure = dialog.LastFailure().toUtf8();
                done(outcome);
            });
        });
        if (!dialog.IsShutdownRequested())
            exitCode = QApplication::exec();
        configWindows.DestroyWizard();
        dialog.SetConfigWindows(nullptr);
        if (exitCode == 0)
            exitCode = dialog.ExitCode();
    }
    return exitCode;
}
