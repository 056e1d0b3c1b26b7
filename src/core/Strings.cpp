#include "Strings.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr std::pair<int, const char*> kStrings[] = {
    {Str::AboutMenu, "About Backdrift..."},
    {Str::BuildLine, "Build: %s"},
    {Str::WebAddress, "https://backdrift.io/"},
    {Str::AppTitle, "Backdrift"},
    {Str::ProductNotice, "Backdrift changes your desktop wallpaper from your own picture folders."},
    {Str::ErrorCaption, "Backdrift Error"},
    {Str::ErrorRemoving, "Error %u removing %s"},
    {Str::UninstallCaption, "Backdrift Uninstall Option"},
    {Str::UninstallPrompt,
        "Remove user preferences? This will remove the user's log files, \npreferences, and slides database."},
};

} // namespace

QString LoadString(int id)
{
    const auto it
        = std::find_if(std::begin(kStrings), std::end(kStrings), [id](const auto& s) { return s.first == id; });
    return it == std::end(kStrings) ? QString() : QString::fromUtf8(it->second);
}
