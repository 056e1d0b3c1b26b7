/*
 * Derives the program's locations from the executable's path and the environment. The path comes
 * from the installed host table or from /proc/self/exe; its last part without the extension is the
 * title, which names the user folder, the settings file and the log. A renamed executable
 * therefore works with another folder and other files. Only the copy's own executable path is
 * kept; the rest is worked out at each call.
 */
#include "base/ProgramPaths.h"

#include "base/SharedBase.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unset variable reads as an empty one; a std::string must not be built from null.
std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string dataHome()
{
    const std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return xdg;
    return ProgramPaths::HomeFolder() + "/.local/share";
}

// Recurses up to the first folder that exists, then creates the missing ones from the top down.
// Existing folders keep their mode.
void makePrivateFolder(const std::string& path)
{
    if (path.empty() || ProgramPaths::IsFolder(path))
        return;
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        makePrivateFolder(path.substr(0, slash));
    ::mkdir(path.c_str(), 0700);
}

std::string userFile(const std::string& name)
{
    return ProgramPaths::UserFolder(true) + '/' + name;
}

} // namespace

namespace ProgramPaths {

std::string ProgramPath()
{
    if (const SharedBaseTable* host = HostSharedBase())
        return host->programPath();
    return OwnProgramPath();
}

std::string OwnProgramPath()
{
    // Read once, at the first call. readlink writes no terminating zero, so the string is built
    // from the returned length.
    static const std::string path = [] {
        char buffer[PATH_MAX + 1];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

std::string ProgramFolder()
{
    const std::string path = ProgramPath();
    const size_t slash = path.find_last_of('/');
    // "/opt/b/app" gives "/opt/b"; for "/app" the slash is at 0 and the root itself is returned.
    return slash != std::string::npos && slash > 0 ? path.substr(0, slash) : std::string("/");
}

std::string ProgramTitle()
{
    const std::string path = ProgramPath();
    // Without a slash npos + 1 wraps to 0, which keeps the whole string.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place starts a hidden name, not an extension: ".app" stays whole, "app.x.bin"
    // becomes "app.x".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string HomeFolder()
{
    const std::string home = env("HOME");
    if (!home.empty())
        return home;
    // The user database answers when HOME is unset or empty.
    if (const passwd* pw = ::getpwuid(::getuid()))
        return pw->pw_dir;
    return "/";
}

bool IsFolder(const std::string& path)
{
    struct stat st = {};
    // stat follows links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UserFolder(bool create)
{
    const std::string folder = dataHome() + '/' + ProgramTitle();
    if (create)
        makePrivateFolder(folder);
    return folder;
}

std::string SettingsFile()
{
    return userFile(ProgramTitle() + ".ini");
}

std::string LogFile()
{
    return userFile(ProgramTitle() + ".log");
}

} // namespace ProgramPaths
