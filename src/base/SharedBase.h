#pragma once

#include <cstdarg>

// The launcher and the user interface module each hold a copy of this base code (a static
// library), but the process must have one logger (one open log file, one trace ring) and one
// notion of the program's paths. The launcher hands its own functions to the module at start; the
// module's copy then routes its log records and path queries through them. Only plain C types
// cross the boundary.
struct SharedBaseTable
{
    unsigned size = sizeof(SharedBaseTable); // grows when entries are added; checked on install
    void (*logMessageV)(int level, const char* format, va_list args) = nullptr; // level: LogLevel
    void (*logTrace)(const char* prettyFunction, const char* sourceFile, int line) = nullptr;
    const char* (*programPath)() = nullptr; // the running executable, valid for the process's life
};

// This copy's own functions, to hand to a loaded module.
const SharedBaseTable& OwnSharedBase();

// Routes this copy's log and paths through `table` (the launcher's). Ignored when `table` is this
// copy's own or does not fit; false then.
bool UseSharedBase(const SharedBaseTable* table);

// The table this copy routes through, or null when it serves its calls itself.
const SharedBaseTable* HostSharedBase();
