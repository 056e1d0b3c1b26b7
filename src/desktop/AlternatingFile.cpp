/*
 * Publishes a picture under one of two names that take turns, and writes paths as file URIs.
 * MakeAlternateName() links or copies the picture to a random temporary name and renames that over
 * the target, so a reader finds either the old picture or the complete new one. The turn is kept
 * in a function-local static, shared by all callers in the process.
 */
#include "desktop/AlternatingFile.h"

#include "base/Log.h"
#include "base/ReplacementFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isAsciiAlnum(uchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Nanoseconds of the last status change (a link or rename counts), 0 when missing.
qint64 changeTime(const QByteArray& path)
{
    struct stat st
    {
    };
    // lstat() looks at the name itself, not at what a link leads to. The 0 for a missing file
    // makes it the oldest, so an unused name is taken first.
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    return qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

QByteArray extensionOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    // The dot must follow at least one character of the file name, and at most five may come after
    // it: "/p/a.jpeg" keeps ".jpeg" (9 - 4 = 5), while "/p/.png" (dot 3, slash 2) becomes ".bmp".
    if (dot <= slash + 1 || path.size() - dot > 6)
        return ".bmp";
    const QByteArray ext = path.mid(dot);
    for (int i = 1; i < ext.size(); ++i)
        if (!isAsciiAlnum(uchar(ext[i])))
            return ".bmp";
    return ext.toLower();
}

bool copyFile(const QByteArray& from, const QByteArray& to)
{
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        // A short write counts as failure; the caller then removes the partial copy.
        ok = ::write(out, buffer, size_t(n)) == n;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts too.
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    return ok;
}

} // namespace

QByteArray MakeAlternateName(const QByteArray& path, const QByteArray& folder)
{
    LOG_TRACE();
    const QByteArray ext = extensionOf(path);
    const QByteArray a = folder + "/slide-a" + ext;
    const QByteArray b = folder + "/slide-b" + ext;
    // Within a run the names strictly take turns (file times are too coarse to tell two quick
    // changes apart); a new run continues with the one changed longer ago.
    static QByteArray lastUsed;
    QByteArray target;
    if (lastUsed == a)
        target = b;
    else if (lastUsed == b)
        target = a;
    else
        target = changeTime(a) <= changeTime(b) ? a : b;
    // The temporary lies beside the file the name finally leads to, so that a link stays a link.
    const std::string resolved = WriterTemp::ResolveLinks(target.toStdString());
    if (resolved.empty()) {
        LogMessage(LogLevel::Error, "ERROR: cannot make %s: %s", target.constData(), std::strerror(errno));
        return {};
    }
    const QByteArray temp = QByteArray::fromStdString(WriterTemp::RandomName(resolved));
    if ((::link(path.constData(), temp.constData()) != 0 && !copyFile(path, temp))
        || ::rename(temp.constData(), resolved.c_str()) != 0) {
        LogMessage(LogLevel::Error, "ERROR: cannot make %s: %s", target.constData(), std::strerror(errno));
        ::unlink(temp.constData());
        return {};
    }
    // Set only after success: a failed change leaves the turn where it was.
    lastUsed = target;
    return target;
}

QByteArray FileUri(const QByteArray& path)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray uri = "file://";
    for (const char ch : path) {
        // Unsigned, because a negative char would give a negative index into hex. A space (0x20)
        // becomes "%20", the byte 0xC3 "%C3".
        const uchar c = uchar(ch);
        if (isAsciiAlnum(c) || c == '/' || c == '.' || c == '_' || c == '~' || c == '-') {
            uri.append(char(c));
        } else {
            uri.append('%');
            uri.append(hex[c >> 4]);
            uri.append(hex[c & 15]);
        }
    }
    return uri;
}
