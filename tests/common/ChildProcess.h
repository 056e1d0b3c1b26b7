#pragma once

// The child processes of a test: ended with it, stopped when it is done with them, or a helper
// program (a tool or a script) run to its end.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The process ends with the test process, also when that is killed (set before it starts).
void EndWithTest(QProcess& process);
// Terminates a process that is still running, and kills it when it does not end within 5 s.
void StopProcess(QProcess& process);
// Kills those of `processes` that are still running and waits (5 s at most) for each to end.
void KillRunning(const std::vector<std::unique_ptr<QProcess>>& processes);

struct ToolRun
{
    bool ended = false; // ended in time
    bool ok = false;    // ended in time with exit status 0
    int exitCode = -1;  // -1: did not end in time (then killed), -2: crashed
    QByteArray output;  // stdout (with stderr for merged channels; "did not end in time" then)
    QByteArray errors;  // stderr (separate channels)
};

// Runs `program` with `arguments` to its end (killed after `timeoutMs`), in `environment` (the test's
// own when empty).
ToolRun RunTool(const QString& program, const QStringList& arguments, const QStringList& environment = {},
    int timeoutMs = 30000, QProcess::ProcessChannelMode channels = QProcess::SeparateChannels);
