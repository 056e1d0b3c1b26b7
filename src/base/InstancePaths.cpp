#include "base/InstanceClient.h"

#include "base/AppInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// Why `path` is no folder of this user alone; empty when it is one. Opened without following a
// link, and checked on what was opened, so a name swapped between the look and the use changes
// nothing.
std::string privateFolderProblem(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return path + " is not a folder (a link or a file is in its place)";
        return path + ": " + std::strerror(errno);
    }
    struct stat st = {};
    const bool statted = ::fstat(fd, &st) == 0;
    const int error = errno;
    ::close(fd);
    if (!statted)
        return path + ": " + std::strerror(error);
    if (st.st_uid != ::getuid())
        return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", unsigned(st.st_mode & 0777));
        return path + " can be reached by other users (mode " + mode + ")";
    }
    return {};
}

// Creates `path` (mode 0700) when it is missing; the problem when it is not a private folder.
std::string makePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return path + ": " + std::strerror(errno);
    return privateFolderProblem(path);
}

// In the runtime folder, which others' programs share, the names carry the application id; in a
// folder of our own, which carries it already, they are short, so that the socket's path fits.
std::string baseName(bool ownFolder)
{
    return ownFolder ? "instance" : AppInfo::AppId;
}

bool fitsSocket(const std::string& folder, bool ownFolder)
{
    return folder.size() + 1 + baseName(ownFolder).size() + 5 <= kMaxSocketPath;
}

InstancePaths inFolder(const std::string& folder, bool ownFolder, std::vector<std::string> refused)
{
    const std::string base = folder + '/' + baseName(ownFolder);
    return {base + ".lock", base + ".sock", std::move(refused)};
}

} // namespace

InstancePaths InstancePathsFor(const InstanceFolders& folders)
{
    std::vector<std::string> refused;
    // The session's runtime folder is made by the system for this user; it is checked, never
    // changed.
    if (!folders.runtime.empty() && folders.runtime.front() == '/') {
        std::string problem = privateFolderProblem(folders.runtime);
        if (problem.empty() && !fitsSocket(folders.runtime, false))
            problem = folders.runtime + " is too long a folder for a socket";
        if (problem.empty())
            return inFolder(folders.runtime, false, std::move(refused));
        refused.push_back(std::move(problem));
    }
    // Shared folders such as /tmp: a folder of our own in it, which nobody else can put anything
    // into. Someone who took the name first only sends us on to the next place.
    std::vector<std::string> candidates;
    if (!folders.temporary.empty())
        candidates.push_back(folders.temporary + '/' + AppInfo::AppId + '-' + std::to_string(::getuid()));
    if (!folders.cache.empty() && folders.cache.front() == '/') {
        ::mkdir(folders.cache.c_str(), 0700); // the user's own cache folder, made as XDG programs make it
        candidates.push_back(folders.cache + '/' + AppInfo::AppId);
    }
    for (const std::string& folder : candidates) {
        std::string problem
            = fitsSocket(folder, true) ? makePrivateFolder(folder) : folder + " is too long a folder for a socket";
        if (problem.empty())
            return inFolder(folder, true, std::move(refused));
        refused.push_back(std::move(problem));
    }
    return {{}, {}, std::move(refused)};
}

InstanceFolders InstanceFolders::FromEnvironment()
{
    auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    InstanceFolders folders;
    folders.runtime = env("XDG_RUNTIME_DIR");
    folders.temporary = "/tmp";
    folders.cache = env("XDG_CACHE_HOME");
    if (folders.cache.empty() || folders.cache.front() != '/') {
        const std::string home = env("HOME");
        folders.cache = home.empty() || home.front() != '/' ? std::string() : home + "/.cache";
    }
    return folders;
}

InstancePaths GetInstancePaths()
{
    return InstancePathsFor(InstanceFolders::FromEnvironment());
}
