#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Every file the program replaces as a whole (settings, slide.bmp, the autostart entry, unit files,
// slide lists) is written to a temporary beside it and renamed over it. The temporaries share one
// name pattern, ".<final name>.bdtmp-XXXXXX" (six letters or digits), so that a later start can
// tell the ones a killed run left behind from any file of the user's. Plain C++ (the launcher
// writes settings too).
namespace WriterTemp {

// What `path` finally names: symbolic links followed, hop by hop, to the first name that is not a
// link (which may not exist yet: a dangling link's target). Empty, with errno ELOOP, after 40 hops.
std::string ResolveLinks(const std::string& path);

// "<folder>/.<name>.bdtmp-XXXXXX" for "<folder>/<name>": a template for mkstemp.
std::string Template(const std::string& finalPath);

// The template with its XXXXXX filled at random (for a temporary made by link(), not mkstemp).
std::string RandomName(const std::string& finalPath);

// Whether `fileName` (no folder) has the temporaries' pattern; `finalName` receives the name of
// the file it was to replace.
bool IsTemporaryName(std::string_view fileName, std::string* finalName = nullptr);

// Removes the regular files in `folder` that have the pattern, and of those only the temporaries
// of `finalNames` when it is not empty. Links and folders are never followed or removed. Each
// removal is logged; returns the paths removed. Safe only while no writer runs, i.e. in the first
// instance at its start.
std::vector<std::string> RemoveStale(const std::string& folder, const std::vector<std::string>& finalNames = {});

// RemoveStale for the temporaries of one file, in the folder of the file its links lead to.
std::vector<std::string> RemoveStaleOf(const std::string& path);

} // namespace WriterTemp

// Moves `from` over the file `to` in one step, as rename() does, for files that need not survive a
// crash (nothing is synced for them): a regular file `to` is exchanged with `from` and then
// removed, which spares the file system the write-back that renaming over a file starts (ext4's
// auto_da_alloc, several milliseconds for a slide). Otherwise, or where exchanging is not
// supported, a plain rename. False with errno set when `from` could not be moved.
bool MoveOverUnsynced(const std::string& from, const std::string& to);

// A file being written in place of another: the temporary is made at construction in the folder of
// the file `path` finally names (links followed, so that a link stays a link), renamed over that
// file by Commit(), and removed by the destructor when not committed.
class CReplacementFile
{
public:
    // `newMode`: permissions when the file does not exist yet; an existing file keeps its own.
    CReplacementFile(const std::string& path, mode_t newMode);
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    const std::string& Target() const { return m_target; }
    // errno of the first failure, 0 when none.
    int Error() const { return m_error; }

    bool Write(const void* data, size_t size);
    // Closes the temporary and renames it over the target: after fsync when `sync`, else through
    // MoveOverUnsynced.
    bool Commit(bool sync);
    // Records a failure of a write made through Descriptor().
    void Fail(int error);

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    int m_error = 0;
};
