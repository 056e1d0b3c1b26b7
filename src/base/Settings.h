#pragma once

// Every key of the settings file's section "General", with its type and default, in one place.
// Keys are matched without regard to case; these spellings are the ones written.
namespace Settings {

struct StringKey
{
    const char* name;
    const char* def;
};
struct IntKey
{
    const char* name;
    int def;
};
struct BoolKey
{
    const char* name;
    bool def;
};
struct RectKey
{
    const char* name;
    const char* def;
};
struct FlagsKey
{
    const char* name;
};

inline constexpr const char* Section = "General";

inline constexpr IntKey LogLevel {"loglevel", 0};
inline constexpr IntKey StackTraceSize {"stacktracesize", 0};
inline constexpr BoolKey StartWithWindows {"StartWithWindows", true};
inline constexpr BoolKey UseActiveDesktop {"UseActiveDesktop", true};
inline constexpr RectKey WindowPosMain {"WindowPosMain", "0,0,0,0"};
inline constexpr StringKey Skin {"Skin", "default"};
inline constexpr StringKey Layout {"Layout", "default"};
inline constexpr StringKey LocationDatabase {"LocationDatabase", ""};
inline constexpr BoolKey DatabaseStatementVerbose {"DatabaseStatementVerbose", false};
inline constexpr StringKey ScheduleType {"ScheduleType", "Minutes"};
inline constexpr IntKey Interval {"Interval", 1};
inline constexpr IntKey LastSlide {"LastSlide", 0};
inline constexpr StringKey LastChange {"LastChange", ""};
inline constexpr StringKey SlideDirection {"SlideDirection", "forward"};
inline constexpr BoolKey SimpleStyles {"SimpleStyles", false};
// "same": every monitor shows the current slide; "each": every monitor shows a slide of its own.
inline constexpr StringKey MonitorSlides {"MonitorSlides", "same"};
// The enabled folders of the location file are watched while the program runs, and searched again
// at each start, so that the slide list follows what is added, removed or renamed there.
inline constexpr BoolKey WatchFolders {"WatchFolders", true};
// Every change sets the lock screen's picture too, on desktops that keep one of their own.
inline constexpr BoolKey LockScreenToo {"LockScreenToo", false};
// Where "Copy to Favorites" copies the picture shown; empty: "Backdrift Favorites" in the desktop's
// pictures folder (XDG_PICTURES_DIR).
inline constexpr StringKey FavoritesFolder {"FavoritesFolder", ""};
inline constexpr FlagsKey WPRefreshFlagsIAD {"WPRefreshFlagsIAD"};
inline constexpr FlagsKey WPRefreshFlagsSPI {"WPRefreshFlagsSPI"};
inline constexpr StringKey ImageLayout {"ImageLayout", "AUTOFIT"};
inline constexpr StringKey ImageHorizontalAlign {"ImageHorizontalAlign", "CENTER"};
inline constexpr StringKey ImageVerticalAlign {"ImageVerticalAlign", "CENTER"};
inline constexpr BoolKey TileSmallImages {"TileSmallImages", true};
inline constexpr IntKey SmallImageThreshhold {"SmallImageThreshhold", 300};
inline constexpr BoolKey RandomImagePosition {"RandomImagePosition", false};
inline constexpr RectKey StyleMargin {"StyleMargin", "5,5,5,5"};
inline constexpr BoolKey IgnoreTaskbar {"IgnoreTaskbar", false};
// A settings file that names its own "ImageFilter" keeps it: the phone and web formats at the end
// are indexed only where the filter is the default or the user added them.
inline constexpr StringKey ImageFilter {
    "ImageFilter", "*.bmp;*.gif;*.jpg;*.jpeg;*.dib;*.png;*.heic;*.heif;*.avif;*.jxl;*.webp;*.tif;*.tiff"};

// The per-style variants ("StyleMarginTILE", "IgnoreTaskbarAUTOFIT") are built at run time from
// these two names; a per-style margin defaults to "0,0,0,0".
inline constexpr const char* PerStyleMarginDefault = "0,0,0,0";

} // namespace Settings
