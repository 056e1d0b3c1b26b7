#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TestEnvironment;

// What the process tests of the real program share: the test's own application object, a slide
// list filled by the real indexing run, and a run of the program to its end.

// The one QCoreApplication of the test process (Qt's event loop for QProcess and the indexing run).
void EnsureCoreApplication();

// Indexes the pictures of `folder` that match `filter` (for example "*.jpg") into the slide
// database of the test's user folder, with the real indexing run; returns how many were added.
int IndexPictureFolder(const TestEnvironment& env, const QString& folder, const QByteArray& filter);

// The test's folders, with the wallpaper set on the X11 root window of the private X server.
QStringList RootWallpaperEnvironment(const TestEnvironment& env);

struct ProgramRun
{
    int exitCode = -1; // -1: did not end in time (then killed), -2: crashed
    QByteArray errors; // what it wrote to stderr
};

// Runs the real program with `arguments` in `environment` until it ends.
ProgramRun RunProgram(const QStringList& environment, const QStringList& arguments, int timeoutMs = 60000);
