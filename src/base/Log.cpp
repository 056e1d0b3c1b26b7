/*
 * Writes time-stamped log records to the program's log file and keeps the latest trace records in
 * memory. LogMessageV() and LogTrace() pass their call to the host's table when HostSharedBase()
 * returns one, and otherwise use the Logger of this copy of the code. There, handleMessage() opens
 * the file on demand, formats the text, and decides whether it is written, kept in the ring or
 * both. The Logger's state is shared by the threads and guarded by its mutex, which
 * handleMessage() and Reset() take; the Logger's own methods expect it to be held.
 */
#include "base/Log.h"

#include "base/ProfileFile.h"
#include "base/ProgramPaths.h"
#include "base/Settings.h"
#include "base/SharedBase.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Counts bytes without the terminating zero.
constexpr int kMaxMessage = 1023;

struct Logger
{
    std::mutex mutex;
    int fd = -1;
    int logLevel = 0;
    int stackTraceSize = 0;
    // Oldest record first, at most stackTraceSize entries once a message has been handled.
    std::deque<std::string> traceRing;

    // Records go out with one write() on an O_APPEND descriptor, so a record is never split, even
    // when another process appends to the same file.
    void writeRecord(const std::string& text)
    {
        if (fd < 0 || text.empty())
            return;
        timeval tv {};
        gettimeofday(&tv, nullptr);
        tm local {};
        localtime_r(&tv.tv_sec, &local);
        char stamp[64];
        const int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d\t", local.tm_year + 1900,
            local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int>(tv.tv_usec / 1000));
        std::string record(stamp, static_cast<size_t>(n));
        record += text;
        record += "\r\n";
        const char* p = record.data();
        size_t left = record.size();
        while (left > 0) {
            const ssize_t w = ::write(fd, p, left);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
    }

    // Reads the two settings only when the file is not open yet, so a changed setting takes effect
    // after close() and the next message. If opening fails, fd stays negative and the next message
    // tries again; the settings are loaded all the same, so the trace ring still works.
    bool open()
    {
        if (fd >= 0)
            return true;
        fd = ::open(ProgramPaths::LogFile().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        const std::string settings = ProgramPaths::SettingsFile();
        auto read = [&](const Settings::IntKey& key) {
            const auto value = Profile::GetValue(settings, Settings::Section, key.name);
            return value ? Profile::ParseLeadingInteger(*value) : key.def;
        };
        logLevel = read(Settings::LogLevel);
        stackTraceSize = read(Settings::StackTraceSize);
        return fd >= 0;
    }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        logLevel = 0;
        stackTraceSize = 0;
        traceRing.clear();
    }
};

// Created at the first call, so logging works even from constructors of static objects in other
// source files.
Logger& logger()
{
    static Logger instance;
    return instance;
}

// Keeps one message on one line of the log. Breaks are removed, not replaced: "a\r\nb" becomes
// "ab".
std::string stripLineBreaks(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '\r' && *p != '\n')
            out += *p;
    }
    return out;
}

// A trace record (`trace`) is kept in the ring and written only with loglevel 2 and a ring.
void handleMessage(LogLevel level, bool trace, const char* format, va_list args)
{
    if (format == nullptr || *format == '\0')
        return;
    Logger& log = logger();
    // Held while settings are read and records are written. std::mutex is not recursive, so
    // nothing called from here may log through this function on the same thread.
    std::lock_guard lock(log.mutex);
    const bool isOpen = log.open();

    char text[kMaxMessage + 1];
    std::vsnprintf(text, sizeof text, format, args);
    // A cut that falls inside a UTF-8 sequence would leave a broken character at the end.
    size_t len = std::strlen(text);
    // A full buffer means the text was cut or fitted exactly; the check below leaves a complete
    // last character alone in both cases.
    if (len == kMaxMessage) {
        // Steps back over continuation bytes until text[cut - 1] is the byte that starts the last
        // character. Example: the buffer ends in E2 82, two bytes of a three-byte character, at
        // indexes 1021 and 1022. cut stops at 1022, need is 3 and 1023 - 1021 = 2 bytes are there,
        // so the text is ended at index 1021.
        size_t cut = len;
        while (cut > 0 && (static_cast<unsigned char>(text[cut - 1]) & 0xC0) == 0x80)
            --cut;
        if (cut > 0 && (static_cast<unsigned char>(text[cut - 1]) & 0x80) != 0) {
            const unsigned char lead = static_cast<unsigned char>(text[cut - 1]);
            const size_t need = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
            if (len - (cut - 1) < need)
                text[cut - 1] = '\0';
        }
    }

    const bool write
        = trace ? (log.logLevel >= 2 && log.stackTraceSize != 0) : (log.logLevel >= static_cast<int>(level));

    if (isOpen && write) {
        // At level 0 trace records do not reach the file by themselves, so the ring is written
        // ahead of the message to show the calls that led up to it.
        if (log.logLevel == 0) {
            for (const std::string& entry : log.traceRing)
                log.writeRecord(entry);
        }
        log.writeRecord(stripLineBreaks(text));
    }
    if (trace && log.stackTraceSize > 0) {
        log.traceRing.push_back(stripLineBreaks(text));
        // Runs after the push, so with a size of 3 a fourth record drops the oldest.
        while (log.traceRing.size() > static_cast<size_t>(log.stackTraceSize))
            log.traceRing.pop_front();
    }
}

} // namespace

// The argument list is handed to exactly one of the two branches, because a va_list that has been
// read cannot be used again without va_copy().
void LogMessageV(LogLevel level, const char* format, va_list args)
{
    if (const SharedBaseTable* host = HostSharedBase())
        host->logMessageV(static_cast<int>(level), format, args);
    else
        handleMessage(level, false, format, args);
}

void LogMessage(LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogMessageV(level, format, args);
    va_end(args);
}

// Example: "void A::f(int) const" loses " const", the search from the end finds the '(' before
// "int", and the last blank before that is the one after "void", leaving "A::f". `size` must be at
// least 1, and a longer name is cut to size - 1 bytes.
const char* QualifiedFunctionName(const char* prettyFunction, char* buffer, int size)
{
    // The name ends at the '(' that opens the last parameter list ("A::f() const [with T = int]"
    // ends at "A::f"; a local class's "f()::Local::g()" at "f()::Local::g") and starts after the
    // last blank before it outside brackets.
    const std::string_view text(prettyFunction);
    std::string_view head = text.substr(0, text.find(" [with "));
    for (const std::string_view suffix : {" const", " volatile", " &&", " &", " noexcept"}) {
        while (head.size() > suffix.size() && head.substr(head.size() - suffix.size()) == suffix)
            head.remove_suffix(suffix.size());
    }
    size_t end = head.size();
    if (!head.empty() && head.back() == ')') {
        int depth = 0;
        // Goes backwards and counts brackets, so that a parameter with its own brackets does not
        // end the search early: in "void f(void (*)(int))" the depth returns to 0 only at the '('
        // after f.
        for (size_t i = head.size(); i-- > 0;) {
            if (head[i] == ')')
                ++depth;
            else if (head[i] == '(' && --depth == 0) {
                end = i;
                break;
            }
        }
    }
    size_t begin = 0;
    int depth = 0;
    // Blanks inside brackets do not count, so the return type in "std::map<int, int> N::g" is
    // skipped as a whole and the name starts at N. '*' and '&' count as well, for a return type
    // written directly against the name, as in "char *f".
    for (size_t i = 0; i < end; ++i) {
        const char c = head[i];
        if (c == '<' || c == '(')
            ++depth;
        else if ((c == '>' || c == ')') && depth > 0)
            --depth;
        else if ((c == ' ' || c == '*' || c == '&') && depth == 0)
            begin = i + 1;
    }
    size_t n = end - begin;
    if (n >= static_cast<size_t>(size))
        n = static_cast<size_t>(size) - 1;
    std::memcpy(buffer, head.data() + begin, n);
    buffer[n] = '\0';
    return buffer;
}

namespace {

// The format attribute lets the compiler check the arguments against the format string, which it
// cannot do for the va_list that handleMessage() takes.
__attribute__((format(printf, 1, 2))) void traceRecord(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    handleMessage(LogLevel::Info, true, format, args);
    va_end(args);
}

} // namespace

void LogTrace(const char* prettyFunction, const char* sourceFile, int line)
{
    if (const SharedBaseTable* host = HostSharedBase())
        host->logTrace(prettyFunction, sourceFile, line);
    else
        LogForHost::Trace(prettyFunction, sourceFile, line);
}

namespace LogForHost {
// Goes straight to this copy's logger without asking HostSharedBase(), so a call that arrives
// through a host's table is not passed on again.
void MessageV(LogLevel level, const char* format, va_list args)
{
    handleMessage(level, false, format, args);
}

void Trace(const char* prettyFunction, const char* sourceFile, int line)
{
    char name[256];
    // Keeps the file name without its folders: "src/app/main.cpp" is logged as "main.cpp".
    const char* slash = std::strrchr(sourceFile, '/');
    traceRecord("STACK: %s(%s:%d)", QualifiedFunctionName(prettyFunction, name, sizeof name),
        slash ? slash + 1 : sourceFile, line);
}
} // namespace LogForHost

namespace LogForTests {
// Closes the file and empties the ring under the mutex; the next message opens the file again and
// reads the settings afresh.
void Reset()
{
    Logger& log = logger();
    std::lock_guard lock(log.mutex);
    log.close();
}
} // namespace LogForTests
