#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The command line is the program's control vocabulary. It travels as one text (the arguments
// joined by single spaces), split again at every single space when executed.
struct CommandLineAction
{
    enum Kind {
        Show,
        Hide,
        Next,
        GoTo,
        Quit,
        Reload,
        Help,
        Logon,
        Uninstall,
        Previous,
        Pause,
        Resume,
        Favorite,
        Trash,
        Open
    };
    Kind kind;
    int position = 0;       // GoTo only: the zero-based slide position
    bool confirmed = false; // Trash only: "-yes" stood on the command line, so nobody is asked
    bool operator==(const CommandLineAction&) const = default;
};

// argv[1..] joined by single spaces; empty when there are no arguments.
QByteArray JoinArguments(int argc, const char* const* argv);

// Cut to at most `maxBytes` bytes without splitting a UTF-8 character.
QByteArray CutCommandLine(const QByteArray& text, int maxBytes);

// The actions of a non-empty command line, in token order. Tokens are the pieces between single
// spaces (consecutive spaces give empty tokens, which match nothing); options are exact and
// case-sensitive; everything else is ignored. "-goto N" goes to slide number N, position N - 1; an N outside the int
// range counts as the nearest int. "-yes" anywhere answers the question "-trash" would ask.
QList<CommandLineAction> ParseCommandLine(const QByteArray& text);

// Every option token the parser knows ("-goto" takes the next token as its number).
QList<QByteArray> CommandLineOptions();

// The "-help" message text.
QString BuildCommandLineHelp(const QString& programName);
inline constexpr const char* CommandLineHelpCaption = "Backdrift Command Line Help";
