#pragma once

// The entry point of the user interface module that the launcher loads in the first instance:
// creates the application object, runs the main window with the process's command line, and
// returns the exit code when the program ends. `base` is the launcher's log and paths, which the
// module's copy of the base code uses from then on.
struct SharedBaseTable;
extern "C" {
using FirstInstanceEntry = int (*)(int* argc, char** argv, const char* commandLine, const SharedBaseTable* base);
int BackdriftRunFirstInstance(int* argc, char** argv, const char* commandLine, const SharedBaseTable* base);
}

inline constexpr const char* FirstInstanceEntryName = "BackdriftRunFirstInstance";
inline constexpr const char* FirstInstanceModuleName = "backdrift-gui.so";
