/*
 * Joins the program's arguments into one text and turns such a text back into a list of actions.
 * JoinArguments and CutCommandLine leave the work to the base text functions and convert the
 * strings. ParseCommandLine compares tokens with the constants below, and CommandLineOptions lists
 * the same constants, so a new table entry reaches both. The help text has its own table, which
 * must be kept in step by hand. No state is kept between calls.
 */
#include "core/CommandLine.h"

#include "base/CommandLineText.h"
#include "core/Strings.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace {

// "-goto N" is slide number N, position N - 1. The number is read as atoi would (leading blanks,
// a sign, digits), but a number outside the int range is clamped first, and the position is
// worked out in a wider type, so no value overflows.
int gotoPosition(const QByteArray& number)
{
    // "5" gives position 4. Text with no leading number reads as 0 and gives -1, and INT_MIN stays
    // INT_MIN because the second clamp catches the subtraction.
    const long long n = std::clamp<long long>(std::strtoll(number.constData(), nullptr, 10), INT_MIN, INT_MAX);
    return static_cast<int>(std::clamp<long long>(n - 1, INT_MIN, INT_MAX));
}

} // namespace

QByteArray JoinArguments(int argc, const char* const* argv)
{
    return QByteArray::fromStdString(JoinArgumentsText(argc, argv));
}

// maxBytes has to be zero or more, since the cast turns a negative value into a huge limit.
QByteArray CutCommandLine(const QByteArray& text, int maxBytes)
{
    return QByteArray::fromStdString(CutCommandLineText(text.toStdString(), static_cast<size_t>(maxBytes)));
}

namespace {

constexpr const char* kGoTo = "-goto";
// Options that stand alone. -goto and -yes are kept out because one takes the next token and the
// other only changes -trash.
const std::pair<const char*, CommandLineAction::Kind> kOptions[] = {
    {"-next", CommandLineAction::Next},
    {"-show", CommandLineAction::Show},
    {"-hide", CommandLineAction::Hide},
    {"-quit", CommandLineAction::Quit},
    {"-reload", CommandLineAction::Reload},
    {"-help", CommandLineAction::Help},
    {"-logon", CommandLineAction::Logon},
    {"-uninstall", CommandLineAction::Uninstall},
    {"-previous", CommandLineAction::Previous},
    {"-pause", CommandLineAction::Pause},
    {"-resume", CommandLineAction::Resume},
    {"-favorite", CommandLineAction::Favorite},
    {"-trash", CommandLineAction::Trash},
    {"-open", CommandLineAction::Open},
};
constexpr const char* kYes = "-yes";

} // namespace

QList<QByteArray> CommandLineOptions()
{
    QList<QByteArray> names {kGoTo};
    for (const auto& [name, kind] : kOptions)
        names.append(name);
    names.append(kYes);
    return names;
}

QList<CommandLineAction> ParseCommandLine(const QByteArray& text)
{
    QList<CommandLineAction> actions;
    const QList<QByteArray> tokens = text.split(' ');
    // Looked up before the loop, so -yes counts after -trash as well as before it: "-trash -yes
    // -goto 3" gives Trash with confirmed set, then GoTo with position 2.
    const bool yes = tokens.contains(kYes);
    for (int i = 0; i < tokens.size(); ++i) {
        const QByteArray& token = tokens[i];
        if (token == kGoTo) {
            // The number is read here and then examined like any other token (it matches nothing).
            if (i + 1 < tokens.size())
                actions.append(CommandLineAction {CommandLineAction::GoTo, gotoPosition(tokens[i + 1])});
            continue;
        }
        for (const auto& [name, kind] : kOptions) {
            if (token == name)
                actions.append(CommandLineAction {kind, 0, kind == CommandLineAction::Trash && yes});
        }
    }
    return actions;
}

QString BuildCommandLineHelp(const QString& programName)
{
    static const char* const options[][2] = {
        {"-next", "Go to next slide."},
        {"-goto N", "Go to slide N, where N is the slide number."},
        {"-show", "Show main window."},
        {"-hide", "Hide main window, and run in background."},
        {"-quit", "Exit application."},
        {"-help", "Shows this help."},
        {"-reload", "Reload the application preferences"},
        {"-previous", "Go back to the slide shown before."},
        {"-pause", "Pause the slide show."},
        {"-resume", "Resume the slide show."},
        {"-favorite", "Copy the picture shown to the favorites folder."},
        {"-trash", "Move the picture shown to the trash, after asking (-yes: without asking)."},
        {"-open", "Open the picture shown in the image viewer."},
    };
    QString text = QStringLiteral("Backdrift Command Line Help. ") + LoadString(Str::ProductNotice)
        + QStringLiteral("\n\n") + programName + QStringLiteral(" [options]\n\n");
    // Names are padded to 10 columns, so a name needs at most 9 characters, as -favorite has, to
    // keep a space before its description.
    for (const auto& option : options)
        text += QString::asprintf("%-10s%s\n\n", option[0], option[1]);
    return text;
}
