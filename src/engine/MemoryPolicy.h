#pragma once

#include <QTimer>

// How the program holds and gives back memory, decided here alone: the malloc arenas, huge pages
// for large pictures, and when a change's memory goes back to the system.
class CMemoryPolicy
{
public:
    // Idle time after a change before its memory is given back.
    static constexpr int IdleTrimDelayMs = 5000;

    // Once, before the process starts its threads. `shortRun`: it ends after its command line.
    static void SetUpProcess(bool shortRun);

    CMemoryPolicy();
    CMemoryPolicy(const CMemoryPolicy&) = delete;
    CMemoryPolicy& operator=(const CMemoryPolicy&) = delete;

    // Work that left memory behind has ended (a change, a slide composed ahead): it is given back
    // once the program has been idle for IdleTrimDelayMs; a later call starts the wait anew.
    void TrimWhenIdle();

private:
    QTimer m_trimTimer;
};
