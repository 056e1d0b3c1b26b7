/*
 * Starts the program under test as a child process and gathers what it leaves behind: exit code,
 * output, log and windows. A test builds an environment from its TestEnvironment, strips or adds
 * variables, and passes it to StartProgram, or to RunProgram, which adds the waiting and the time
 * limit. The log and the instance files are found through the same TestEnvironment, so it must be
 * the one the program was started with. Waiting on processes and indexing rely on the application
 * object made once for the whole test process.
 */
#include "tests/app/ProgramRunSupport.h"

#include "base/AppInfo.h"
#include "store/EventLoopProgressView.h"
#include "store/IndexRun.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

void EnsureCoreApplication()
{
    // QCoreApplication keeps references to argc and argv, so they are static like the object
    // itself. Later calls find it built and do nothing.
    static int argc = 1;
    static char name[] = "backdrift-process-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

int IndexPictureFolder(const TestEnvironment& env, const QString& folder, const QByteArray& filter)
{
    CSlidesDB database;
    // A database that cannot be loaded gives -1, which a test can tell from 0 pictures added.
    if (!database.Load(env.userFolder() + QStringLiteral("/slidesdb")))
        return -1;
    return IndexFolderRows(database, {IndexFolderRow {QFile::encodeName(folder), "true", "true"}}, filter, true,
        [] { return std::make_unique<CEventLoopProgressView>(); });
}

QStringList RootWallpaperEnvironment(const TestEnvironment& env)
{
    return env.processEnvironment() + QStringList {QStringLiteral("BACKDRIFT_WALLPAPER_ROUTE=x11")};
}

QStringList WithoutVariables(const QStringList& environment, const QStringList& names)
{
    QStringList kept;
    for (const QString& entry : environment) {
        // Compares the whole name before the first '=': removing DISPLAY drops "DISPLAY=:0" but
        // keeps "WAYLAND_DISPLAY=wayland-0".
        if (!names.contains(entry.section(QLatin1Char('='), 0, 0)))
            kept << entry;
    }
    return kept;
}

InstancePaths InstanceFiles(const TestEnvironment& env)
{
    const std::string runtime = QFile::encodeName(env.runtimeDir()).toStdString();
    return {runtime + '/' + AppInfo::AppId + ".lock", runtime + '/' + AppInfo::AppId + ".sock", {}};
}

std::unique_ptr<QProcess> StartProgram(const QStringList& environment, const QStringList& arguments,
    const QString& program, QProcess::ProcessChannelMode channels)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(channels);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setEnvironment(environment);
    // Returns before the program runs; a failed start shows up when the caller waits.
    process->start();
    return process;
}

int ExitCode(const QProcess& process)
{
    // QProcess gives a meaningful exit code for a normal exit only.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

ProgramRun RunProgram(const QStringList& environment, const QStringList& arguments, int timeoutMs)
{
    const std::unique_ptr<QProcess> process = StartProgram(environment, arguments);
    ProgramRun run;
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        // Collects the killed process; `run` still holds -1 and no output.
        process->waitForFinished(5000);
        return run;
    }
    run.exitCode = ExitCode(*process);
    run.errors = process->readAllStandardError();
    run.output = process->readAllStandardOutput();
    return run;
}

int LogCount(const TestEnvironment& env, const QByteArray& needle)
{
    return static_cast<int>(env.readLog().count(needle));
}

void PrintLog(const TestEnvironment& env)
{
    for (const QByteArray& line : env.readLog().split('\n')) {
        // The tabs around the word's start keep other lines that merely mention STACK.
        if (!line.contains("\tSTACK: "))
            std::fprintf(stderr, "log: %s\n", line.constData());
    }
}

QStringList VisibleWindows(const QString& title)
{
    // The name is a regular expression, and the anchors keep out windows whose title merely
    // contains `title`.
    const ToolRun search = RunTool(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QLatin1Char('^') + title + QLatin1Char('$')},
        {}, 10000);
    return QString::fromLatin1(search.output.trimmed()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<QByteArray> OwnStderrLines(const QByteArray& errors)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : errors.split('\n')) {
        if (line.startsWith("backdrift: "))
            lines.append(line);
    }
    return lines;
}
