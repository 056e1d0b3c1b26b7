#pragma once

#include "base/InstanceClient.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/WaitFor.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class TestEnvironment;

// What the process tests of the real program share: the test's own application object, a slide
// list filled by the real indexing run, the program started or run to its end, its log read back,
// and the windows it shows found on the X server.

// The one QCoreApplication of the test process (Qt's event loop for QProcess and the indexing run).
void EnsureCoreApplication();

// Indexes the pictures of `folder` that match `filter` (for example "*.jpg") into the slide
// database of the test's user folder, with the real indexing run; returns how many were added.
int IndexPictureFolder(const TestEnvironment& env, const QString& folder, const QByteArray& filter);

// The test's folders, with the wallpaper set on the X11 root window of the private X server.
QStringList RootWallpaperEnvironment(const TestEnvironment& env);

// `environment` without the variables `names` (for example a start without a display).
QStringList WithoutVariables(const QStringList& environment, const QStringList& names);

// The single-instance lock and socket of the program in the test's runtime folder.
InstancePaths InstanceFiles(const TestEnvironment& env);

// The real program (or `program`, an installed or copied one) started with `arguments` in
// `environment`; the caller waits for its start.
std::unique_ptr<QProcess> StartProgram(const QStringList& environment, const QStringList& arguments,
    const QString& program = QStringLiteral(BACKDRIFT_EXE),
    QProcess::ProcessChannelMode channels = QProcess::SeparateChannels);

// The exit code of a process that has ended; -2 when it crashed.
int ExitCode(const QProcess& process);

struct ProgramRun
{
    int exitCode = -1; // -1: did not end in time (then killed), -2: crashed
    QByteArray errors; // what it wrote to stderr
    QByteArray output; // what it wrote to stdout
};

// Runs the real program with `arguments` in `environment` until it ends.
ProgramRun RunProgram(const QStringList& environment, const QStringList& arguments, int timeoutMs = 60000);

// The program's own lines on stderr ("backdrift: ..."), not the toolkit's.
QList<QByteArray> OwnStderrLines(const QByteArray& errors);

// How often the program's log says `needle`.
int LogCount(const TestEnvironment& env, const QByteArray& needle);

// Prints the program's log to stderr but for its trace records ("STACK"), for a test that failed.
void PrintLog(const TestEnvironment& env);

// The ids of the windows on the X server's screen titled exactly `title` (xdotool search).
QStringList VisibleWindows(const QString& title);
