#pragma once

#include <string>

// The command line as one text: the arguments after the program name joined by single spaces.
std::string JoinArgumentsText(int argc, const char* const* argv);

// Cut to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string CutCommandLineText(const std::string& text, size_t maxBytes);
