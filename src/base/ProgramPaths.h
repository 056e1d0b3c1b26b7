#pragma once

#include <string>

// The program's own locations as file-system bytes, free of Qt (the launcher uses them before any
// library is loaded). Paths.h offers the same as QString for the rest of the program.
namespace ProgramPaths {

std::string ProgramPath();    // the running executable (/proc/self/exe); the launcher's answer in the module
std::string OwnProgramPath(); // this copy's own reading of /proc/self/exe
std::string ProgramFolder();  // its folder, without a trailing slash
std::string ProgramTitle();   // its file name up to the last dot

// $XDG_DATA_HOME/<title> ($HOME/.local/share when XDG_DATA_HOME is unset or relative); created
// with mode 0700 (missing parents too) when `create` is set.
std::string UserFolder(bool create);
std::string SettingsFile(); // "<user folder>/<title>.ini"; creates the user folder
std::string LogFile();      // "<user folder>/<title>.log"; creates the user folder

std::string HomeFolder();
bool IsFolder(const std::string& path);

} // namespace ProgramPaths
