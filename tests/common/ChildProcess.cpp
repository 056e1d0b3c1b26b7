/*
 * Stops the processes a test has started and runs helper programs to their end. Stopping asks
 * first with SIGTERM and falls back to SIGKILL, while KillRunning goes straight to the kill.
 * RunTool blocks its caller and condenses the outcome into one ToolRun.
 */
#include "tests/common/ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>

void EndWithTest(QProcess& process)
{
    // Runs in the child between fork and exec, so the signal is requested for the child and not
    // for the test.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void StopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void KillRunning(const std::vector<std::unique_ptr<QProcess>>& processes)
{
    for (const auto& process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

ToolRun RunTool(const QString& program, const QStringList& arguments, const QStringList& environment, int timeoutMs,
    QProcess::ProcessChannelMode channels)
{
    QProcess tool;
    tool.setProcessChannelMode(channels);
    if (!environment.isEmpty())
        tool.setEnvironment(environment);
    tool.start(program, arguments);
    ToolRun run;
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        if (channels == QProcess::MergedChannels)
            run.output = "did not end in time";
        return run;
    }
    run.ended = true;
    // The exit code means nothing after a crash, so -2 stands in for it and keeps `ok` false.
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -2;
    run.ok = run.exitCode == 0;
    run.output = tool.readAllStandardOutput();
    run.errors = tool.readAllStandardError();
    return run;
}
