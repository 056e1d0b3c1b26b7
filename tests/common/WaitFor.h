#pragma once

// Waiting in a test: a condition checked again and again until it holds or its deadline passes,
// never a fixed sleep.
#include <QDeadlineTimer>

#include <chrono>
#include <functional>

// How long a test waits for a condition unless it says otherwise, and how often it looks again.
inline constexpr std::chrono::milliseconds kWaitDeadline {10000};
inline constexpr std::chrono::milliseconds kWaitPoll {10};

// Checks `done` until it holds, sleeping `poll` between two checks (for 0 it only yields: `done`
// waits itself, or other threads are to be let run); false when it still does not hold at `deadline` (a time from now,
// or a deadline set earlier), where it is checked a last time.
bool WaitFor(const std::function<bool()>& done, QDeadlineTimer deadline = QDeadlineTimer(kWaitDeadline),
    std::chrono::milliseconds poll = kWaitPoll);

// As WaitFor, with this thread's Qt events processed right before each check after the first: its
// timers, queued signals, D-Bus objects, child processes' pipes and deferred deletes run while the
// test waits. A `poll` of 0 spins the event loop.
bool WaitForEvents(const std::function<bool()>& done, QDeadlineTimer deadline = QDeadlineTimer(kWaitDeadline),
    std::chrono::milliseconds poll = kWaitPoll);
