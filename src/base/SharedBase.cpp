/*
 * Holds the table through which this copy's log and path calls can be routed, and offers a table
 * of its own functions to another copy. The installed table is kept by address, so it must outlive
 * its use. The pointer has no lock: install it before other threads log or ask for paths.
 */
#include "base/SharedBase.h"

#include "base/Log.h"
#include "base/ProgramPaths.h"

#include <string>

namespace {

const SharedBaseTable* g_host = nullptr;

// The functions of this copy, bypassing any installed host so that they never call themselves.
void ownLogMessageV(int level, const char* format, va_list args)
{
    LogForHost::MessageV(static_cast<LogLevel>(level), format, args);
}

void ownLogTrace(const char* prettyFunction, const char* sourceFile, int line)
{
    LogForHost::Trace(prettyFunction, sourceFile, line);
}

const char* ownProgramPath()
{
    // Static, so that the returned pointer stays valid after the call.
    static const std::string path = ProgramPaths::OwnProgramPath();
    return path.c_str();
}

} // namespace

const SharedBaseTable& OwnSharedBase()
{
    static const SharedBaseTable table = [] {
        SharedBaseTable t;
        t.logMessageV = ownLogMessageV;
        t.logTrace = ownLogTrace;
        t.programPath = ownProgramPath;
        return t;
    }();
    return table;
}

bool UseSharedBase(const SharedBaseTable* table)
{
    // The size is tested before the entries, since a smaller table may not contain them; a larger
    // one is accepted. A refused table leaves the earlier one installed.
    if (table == nullptr || table == &OwnSharedBase() || table->size < sizeof(SharedBaseTable)
        || table->logMessageV == nullptr || table->logTrace == nullptr || table->programPath == nullptr)
        return false;
    g_host = table;
    return true;
}

const SharedBaseTable* HostSharedBase()
{
    return g_host;
}
