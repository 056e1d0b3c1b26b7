#pragma once

#include <cstdio>
#include <string>

// The command line as one text: the arguments after the program name joined by single spaces.
std::string JoinArgumentsText(int argc, const char* const* argv);

// Cut to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string CutCommandLineText(const std::string& text, size_t maxBytes);

// The GNU-style options that the launcher answers itself, before it looks for a running instance
// or opens the log: they never start the user interface nor reach a running instance.
enum class InfoOption { None, Help, Version };

// The first argument that is exactly "--help" or "--version", wherever it stands.
InfoOption FindInfoOption(int argc, const char* const* argv);

// What "--version" prints: "backdrift <version>" and a line break.
std::string VersionText();
// What "--help" prints: the usage, every option and where the files are.
std::string UsageText();

// Prints the answer to `option` on `out`; the exit code (1 when it could not be written).
int AnswerInfoOption(InfoOption option, std::FILE* out);
