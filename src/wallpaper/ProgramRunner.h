#pragma once

#include <QByteArray>
#include <QList>

// Runs a program with an argument list (never through a shell), each argument passed as the exact
// bytes given, and waits for it up to `timeoutMs` (then kills it). Returns its exit status, or -1
// when it could not be started, was killed or timed out. The program is looked up in PATH. It gets
// this process's environment as ChildEnvironment() gives it.
int RunProgram(const QList<QByteArray>& argv, int timeoutMs = 10000);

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
