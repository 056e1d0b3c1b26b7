#pragma once

#include <cstdarg>

// The levelled log: every record is "YYYY-MM-DD hh:mm:ss.mmm<TAB>text<CR><LF>" in the user folder's
// log file. Each call names its record's level; the setting "loglevel" keeps the records of its level
// and below. With loglevel 0 each error is preceded by the latest trace records (the trace ring).
// The texts keep their first words ("ERROR", "WARN", "DEBUG") for the reader of the file.
//
// Text assembled at run time (paths, SQL, error texts) is always an argument, never the format.
enum class LogLevel {
    Error = 0,   // written at every loglevel
    Warning = 1, // loglevel 1 and 2
    Info = 2,    // loglevel 2: progress, values, debugging
};
void LogMessage(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogMessageV(LogLevel level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

// Function-entry record "STACK: Class::Function(file.cpp:line)". `prettyFunction` may be a compiler
// signature such as __PRETTY_FUNCTION__; the qualified name is taken from it.
void LogTrace(const char* prettyFunction, const char* sourceFile, int line);

#define LOG_TRACE() LogTrace(__PRETTY_FUNCTION__, __FILE__, __LINE__)

// The qualified function name within a compiler signature: "bool CSlidesDB::Open(const QString&)"
// gives "CSlidesDB::Open".
const char* QualifiedFunctionName(const char* prettyFunction, char* buffer, int size);

// This copy's own logger, whatever table is installed (see SharedBase.h): what the launcher hands
// to the module.
namespace LogForHost {
void MessageV(LogLevel level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
void Trace(const char* prettyFunction, const char* sourceFile, int line);
} // namespace LogForHost

namespace LogForTests {
// Closes the log file and forgets loglevel, stacktracesize and the trace ring, so that the next
// record opens the file and reads the settings again, as at process start.
void Reset();
} // namespace LogForTests
