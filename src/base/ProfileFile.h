#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The INI text engine beneath the settings accessor, free of Qt so that the small launcher can read
// its log settings too. Section and key names match without regard to (ASCII) case. A write
// replaces the file atomically (temporary file in the same folder, fsync, rename) and keeps every
// other line as it was, byte for byte. A symbolic link is written through: its target is replaced
// (a dangling link's target is created when its folder exists) and the link stays.
namespace Profile {

// The value of `key` in `section`, trimmed; nothing when the key (or the file) is absent.
std::optional<std::string> GetValue(const std::string& path, std::string_view section, std::string_view key);

// Sets the value in place, or appends the key to its section, or the section to the file. Never
// creates the folder. Returns whether the file was written.
[[nodiscard]] bool SetValue(
    const std::string& path, std::string_view section, std::string_view key, std::string_view value);
// Several keys of one section in one write: all of them or (when the write fails) none. Writes of
// this process run one at a time, so that writes from several threads never lose one another.
[[nodiscard]] bool SetValues(
    const std::string& path, std::string_view section, const std::vector<std::pair<std::string, std::string>>& values);

// atoi/atol as the C library reads them (leading blanks, a sign, digits), clamped to int.
int ParseLeadingInteger(std::string_view text);

} // namespace Profile
