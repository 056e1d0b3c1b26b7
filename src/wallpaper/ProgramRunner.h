#pragma once

#include <QByteArray>
#include <QList>

// Runs a program with an argument list (never through a shell), each argument passed as the exact
// bytes given, and waits for it up to `timeoutMs` (then kills it). Returns its exit status, or -1
// when it could not be started, was killed or timed out. The program is looked up in PATH.
int RunProgram(const QList<QByteArray>& argv, int timeoutMs = 10000);
