#pragma once

#include <QByteArray>
#include <QList>

// Runs a program with an argument list (never through a shell), each argument passed as the exact
// bytes given, and waits for it up to `timeoutMs` (then kills it). Returns its exit status, or -1
// when it could not be started, was killed or timed out. The program is looked up in PATH. It gets
// this process's environment as ChildEnvironment() gives it.
int RunProgram(const QList<QByteArray>& argv, int timeoutMs = 10000);

// The executable a program name stands for: the name itself when it holds a '/', else the first
// executable regular file of that name in PATH. Empty when there is none.
QByteArray FindProgram(const QByteArray& name);

// Starts a program that is to outlive this process (a desktop's background client): in a session
// of its own and never a child of this process (an intermediate starts it and exits at once), so it
// cannot become this process's zombie and neither a hang-up nor the end of this process ends it.
// Its standard streams are /dev/null; it gets ChildEnvironment(). Returns its pid once it runs the
// program, or -1 when it could not be started (logged).
int StartDetachedProgram(const QList<QByteArray>& argv);

// The session bus. Without a known address, libdbus (Qt's platform integration, Qt DBus) and GIO
// autolaunch a bus daemon through dbus-launch, which outlives the process: a run of the scheduled
// job would leave one behind.

// True when the session bus has an address: DBUS_SESSION_BUS_ADDRESS (other than the one set by
// PreventSessionBusAutolaunch) or the user bus socket $XDG_RUNTIME_DIR/bus.
bool SessionBusKnown();
// When no session bus is known, gives this process an address that no library can connect to, so
// nothing autolaunches one. Call it before anything touches D-Bus.
void PreventSessionBusAutolaunch();
// This process's environment for a program it starts, "NAME=value" entries: without the address
// set by PreventSessionBusAutolaunch, which is this process's own affair.
QList<QByteArray> ChildEnvironment();
