#include "app/FirstInstance.h"

#include "app/PlatformChoice.h"
#include "app/Program.h"
#include "base/AppInfo.h"
#include "base/Log.h"
#include "base/SharedBase.h"
#include "base/Version.h"
#include "core/Commands.h"
#include "core/InstanceChannel.h"
#include "core/Paths.h"
#include "core/ProgramRunner.h"
#include "engine/CommandLineRunner.h"
#include "engine/MemoryPolicy.h"
#include "ui/AppIcons.h"
#include "ui/BackdriftDlg.h"
#include "ui/FixedWindowSizes.h"

#include <QApplication>

#include <cstdio>
#include <vector>

extern "C" __attribute__((visibility("default"))) int BackdriftRunFirstInstance(
    int* argc, char** argv, const char* commandLine, const SharedBaseTable* base)
{
    UseSharedBase(base);
    LOG_TRACE();
    // Qt aborts the whole process when the platform it tries cannot start: choose one that can,
    // or end with the reason.
    const PlatformChoice platform = ChoosePlatform(PlatformSession::FromEnvironment());
    if (!platform.problem.isEmpty()) {
        LogMessage(LogLevel::Error, "ERROR: no display available: %s", qUtf8Printable(platform.problem));
        std::fprintf(stderr, "backdrift: %s\n", qUtf8Printable(platform.problem));
        return 1;
    }
    // Given to Qt as "-platform", not through QT_QPA_PLATFORM, which the programs the desktop opens
    // for us (an image viewer, the browser) would inherit.
    std::vector<char*> arguments(argv, argv + *argc);
    QByteArray platformName = platform.platform;
    QByteArray platformOption("-platform");
    if (!platformName.isEmpty()) {
        arguments.push_back(platformOption.data());
        arguments.push_back(platformName.data());
    }
    int argumentCount = int(arguments.size());
    arguments.push_back(nullptr);

    // Before Qt starts a thread: the malloc arenas, and huge pages for a run that ends by itself.
    CMemoryPolicy::SetUpProcess(CCommandLineRunner::HasQuit(QByteArray(commandLine)));
    // Qt's accessibility bridge (and GIO, Qt DBus) would autolaunch a bus daemon that outlives us.
    PreventSessionBusAutolaunch();
    QApplication app(argumentCount, arguments.data());
    // Wayland lets a tiling compositor stretch resizable windows over the screen.
    CFixedWindowSizes fixedSizes;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        app.installEventFilter(&fixedSizes);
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
        CProgram program;
        CBackdriftDlg& dialog = program.MainWindow();
        // exit, not quit: quit first asks every window to close and gives up at the first that
        // refuses (the main window only hides), so a second window such as the tray icon's kept
        // the program running.
        QObject::connect(&dialog, &CBackdriftDlg::shutdownRequested, &app, [] { QCoreApplication::exit(0); });
        program.Start(QByteArray(commandLine));
        // The sender is answered once its command line has run, changes included.
        // A failure reported while it ran (its change could not be made or saved) fails it.
        server.Start([&program, &dialog](const QByteArray& text, CInstanceServer::Done done) {
            program.OnCopyData(text);
            const int failuresBefore = dialog.FailureCount();
            program.OnAppStarting([&dialog, failuresBefore, done = std::move(done)] {
                CInstanceServer::Outcome outcome;
                outcome.keepRunning = !dialog.IsShutdownRequested();
                if (dialog.FailureCount() != failuresBefore)
                    outcome.failure = dialog.LastFailure().toUtf8();
                done(outcome);
            });
        });
        if (!dialog.HasSignalledShutdown())
            exitCode = QApplication::exec();
        if (exitCode == 0)
            exitCode = dialog.ExitCode();
    }
    return exitCode;
}
