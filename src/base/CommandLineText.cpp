/*
 * Turns the program's arguments into text and answers the two options that need no running
 * program. JoinArgumentsText() builds a single line from argv, and CutCommandLineText() shortens
 * such a line to a byte limit. FindInfoOption() scans argv on its own, and its result selects the
 * text that AnswerInfoOption() prints, with the exit code as the return value. No state is kept
 * between calls.
 */
#include "base/CommandLineText.h"

#include "base/AppInfo.h"
#include "base/Version.h"

#include <cerrno>
#include <cstring>

// The joined text carries no quoting: the two arguments "-goto" and "5" give the same "-goto 5" as
// one argument containing the blank. With no arguments after the program name the result is empty.
std::string JoinArgumentsText(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    return text;
}

std::string CutCommandLineText(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // A continuation byte at the cut means the cut falls inside a character: drop that character.
    size_t cut = maxBytes;
    // Reading text[cut] is in range because the text is longer than maxBytes here. Example: "aé"
    // is the bytes 61 C3 A9; with maxBytes 2 the byte at index 2 is A9, a continuation byte, so
    // cut drops to 1, where C3 starts a character, and "a" is returned.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// Compares whole arguments, so "-help" with one dash or "--help=x" is passed over. With both
// options present the earlier one wins, whatever its kind.
InfoOption FindInfoOption(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return InfoOption::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return InfoOption::Version;
    }
    return InfoOption::None;
}

std::string VersionText()
{
    return std::string("backdrift ") + Version::Text + "\n";
}

std::string UsageText()
{
    return std::string("Usage: backdrift [OPTION]...\n"
                       "A per-user desktop-wallpaper slideshow. Without options it shows the main window. A later\n"
                       "start hands its options to the running instance and waits until they have run.\n"
                       "\n"
                       "  -next          go to the next slide\n"
                       "  -previous      go back to the slide shown before (back through what was shown)\n"
                       "  -goto N        go to slide number N\n"
                       "  -show, -hide   show or hide the main window\n"
                       "  -quit          end the program\n"
                       "  -reload        reload the preferences and restart the schedule\n"
                       "  -help          show the command-line help in a message box\n"
                       "  -logon         the start at logon (the autostart entry adds -hide)\n"
                       "  -uninstall     after asking, remove the user folder, the autostart entry and the\n"
                       "                 scheduled job\n"
                       "  -pause, -resume pause or resume the slide show\n"
                       "  -favorite      copy the picture shown into the favorites folder (FavoritesFolder)\n"
                       "  -trash         after asking, move the picture shown to the trash and remove its\n"
                       "                 slide; with -yes (for scripts) without asking\n"
                       "  -open          open the picture shown in the desktop's image viewer\n"
                       "      --help     print this help and exit\n"
                       "      --version  print the version and exit\n"
                       "\n"
                       "Files:\n"
                       "  $XDG_DATA_HOME/backdrift (default ~/.local/share/backdrift)\n"
                       "                 the user folder: backdrift.ini (settings), backdrift.log, slidesdb\n"
                       "                 (the slide list), slide.bmp (the current wallpaper)\n"
                       "  $XDG_CONFIG_HOME/autostart/backdrift.desktop (default ~/.config/...)\n"
                       "                 the start at logon\n"
                       "  $XDG_CONFIG_HOME/systemd/user/backdrift.service, backdrift.timer\n"
                       "                 the scheduled job, which runs \"backdrift -next -quit\"\n"
                       "  $XDG_RUNTIME_DIR/")
        + AppInfo::AppId + ".lock, .sock\n"
        + "                 the single instance's lock and socket\n"
          "\n"
          "Exit status: 0 when the command line ran, 1 when it failed.\n"
          "See backdrift(1) for more. Home page: https://backdrift.io/\n";
}

int AnswerInfoOption(InfoOption option, std::FILE* out)
{
    // Any value other than Help yields the version text, so callers must filter out None first, as
    // main() does.
    const std::string text = option == InfoOption::Help ? UsageText() : VersionText();
    // A full disk or a closed pipe is a failure too, as with any GNU program.
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fflush() stands first in the condition so that it runs even after a short fwrite(). Output
    // to a file or pipe is usually still in the stdio buffer when fwrite() returns, and a write
    // error then shows up at the flush.
    if (std::fflush(out) != 0 || !written) {
        std::fprintf(stderr, "backdrift: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
