#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <vector>

// Starts a program with an argument list (searched in PATH), its output thrown away; -1 when it
// cannot be started.
pid_t SpawnQuiet(const std::vector<QByteArray>& arguments);

// Runs a program to its end: the wall time from its spawn to its exit in milliseconds, or -1 when it
// could not start or did not exit with status 0 (a forwarded command line that failed).
double TimeRun(const std::vector<QByteArray>& arguments);

// Points the program's XDG folders (data, config, runtime) into `root`, makes them, and sends the
// wallpaper to the X11 root; the user folder (`root`/data/backdrift).
QString UsePrivateFolders(const QString& root);

// The median of the figures (the upper one of an even count); -1 for none.
double Median(std::vector<double> values);
