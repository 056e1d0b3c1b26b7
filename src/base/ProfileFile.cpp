/*
 * Reads an INI file whole into a list of lines, finds a key in that list, and for a write edits
 * the list and puts it back through CReplacementFile. Nothing is cached, so a lookup or a write
 * starts by reading the file again. The line index from findKey links the steps: the getter cuts
 * the value out of that line, the setter rewrites it or inserts at the section's end. Comments,
 * blank lines and unknown text are ordinary list entries, which is how they outlast a write.
 */
#include "base/ProfileFile.h"

#include "base/ReplacementFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The lines are held without their line ends; writeIni adds `lineEnd` to each of them, the last
// one included.
struct IniText
{
    std::vector<std::string> lines;
    std::string lineEnd = "\n";
};

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The sizes are compared first because strncasecmp looks at a.size() characters only: "Log" would
// otherwise match "LogLevel".
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A file that cannot be opened gives no lines, which GetValue reports as an absent key.
IniText readIni(const std::string& path)
{
    IniText ini;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ini;
    std::string data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives; that is neither an error nor
        // the end of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (data.find("\r\n") != std::string::npos)
        ini.lineEnd = "\r\n";
    size_t start = 0;
    // A final line break adds no empty line: "a=1\n" leaves start at 4, the size, and the loop
    // ends. Text after the last break still becomes a line.
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ini.lines.push_back(std::move(line));
        start = end + 1;
    }
    return ini;
}

// The name of a section header line "[name]", or nothing for any other line.
std::optional<std::string_view> sectionOf(std::string_view line)
{
    const std::string_view t = trim(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    // What follows the bracket is ignored, so "[ General ] x" names "General". Without a closing
    // bracket the line is no header and the current section goes on.
    const size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// Index of the key's line within the section, or -1. `sectionEnd` receives the index after the
// section's last key line (where a new key goes), or -1 when the section is absent.
int findKey(const IniText& ini, std::string_view section, std::string_view key, int* sectionEnd = nullptr)
{
    bool inSection = false;
    int end = -1;
    for (int i = 0; i < static_cast<int>(ini.lines.size()); ++i) {
        const std::string& line = ini.lines[static_cast<size_t>(i)];
        if (const auto header = sectionOf(line)) {
            // A section name that occurs twice is searched in both places, and the first matching
            // key wins.
            inSection = sameName(*header, section);
            // A section without keys takes its first one right beneath its header.
            if (inSection && end < 0)
                end = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const std::string_view t = trim(line);
        if (t.empty() || t.front() == ';' || t.front() == '#')
            continue;
        // Blank and comment lines do not get here, so a new key lands before them: for "[A]",
        // "x=1", "", "[B]" the end is 2, directly after "x=1".
        end = i + 1;
        const size_t eq = line.find('=');
        if (eq != std::string::npos && sameName(trim(std::string_view(line).substr(0, eq)), key)) {
            // On a hit this is only the index after the found line; SetValues uses it only when
            // the key is missing.
            if (sectionEnd)
                *sectionEnd = end;
            return i;
        }
    }
    if (sectionEnd)
        *sectionEnd = end;
    return -1;
}

// A failed Write skips Commit, and the destructor of `file` then removes the temporary while the
// old file stays.
bool writeIni(const std::string& path, const IniText& ini)
{
    std::string data;
    for (const std::string& line : ini.lines) {
        data += line;
        data += ini.lineEnd;
    }
    // A new file gets 0600 (it lives in a private folder anyway); an old one keeps its permissions.
    CReplacementFile file(path, 0600);
    return file.Write(data.data(), data.size()) && file.Commit(true);
}

} // namespace

namespace Profile {

std::optional<std::string> GetValue(const std::string& path, std::string_view section, std::string_view key)
{
    const IniText ini = readIni(path);
    const int i = findKey(ini, section, key);
    if (i < 0)
        return std::nullopt;
    const std::string& line = ini.lines[static_cast<size_t>(i)];
    // findKey returns only lines that have a '=', so the search cannot fail. The first one
    // separates: "a = b=c" gives "b=c".
    return std::string(trim(std::string_view(line).substr(line.find('=') + 1)));
}

bool SetValue(const std::string& path, std::string_view section, std::string_view key, std::string_view value)
{
    return SetValues(path, section, {{std::string(key), std::string(value)}});
}

bool SetValues(
    const std::string& path, std::string_view section, const std::vector<std::pair<std::string, std::string>>& values)
{
    IniText ini = readIni(path);
    // Each pair is looked up in the list as the earlier pairs left it. A section added for the
    // first key is thus found for the second, and a key given twice ends with its later value.
    for (const auto& [key, value] : values) {
        // A value cannot hold a line break in this format; one would split the entry in two.
        std::string clean(value);
        for (char& c : clean) {
            if (c == '\r' || c == '\n')
                c = ' ';
        }
        int sectionEnd = -1;
        const int i = findKey(ini, section, key, &sectionEnd);
        if (i >= 0) {
            std::string& line = ini.lines[static_cast<size_t>(i)];
            // The file's spelling of the key stays, blanks around it go: " LogLevel = 1" set to 2
            // becomes "LogLevel=2". The right side is a finished string before `line` is
            // overwritten, which matters because the view points into `line`.
            line = std::string(trim(std::string_view(line).substr(0, line.find('=')))) + '=' + clean;
        } else if (sectionEnd >= 0) {
            ini.lines.insert(ini.lines.begin() + sectionEnd, key + '=' + clean);
        } else {
            ini.lines.push_back('[' + std::string(section) + ']');
            ini.lines.push_back(key + '=' + clean);
        }
    }
    return writeIni(path, ini);
}

// Text without leading digits gives 0, and "12px" gives 12. The copy supplies the terminating zero
// that strtol needs and a view may lack.
int ParseLeadingInteger(std::string_view text)
{
    const std::string s(text);
    long v = std::strtol(s.c_str(), nullptr, 10);
    // atoi on an out-of-range number is undefined; clamp so that callers stay defined.
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int>(v);
}

} // namespace Profile
