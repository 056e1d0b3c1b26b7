/*
 * Checks how command-line text becomes actions and how the launcher answers the two information
 * options. Joining the arguments, cutting the text to a byte limit and parsing it into an ordered
 * list of actions are each tested on their own with literal input. The usage text is searched for
 * the options CommandLineOptions returns, so one left out of it fails here. The last test checks
 * the exit code against a stream that refuses the output.
 */
#include "core/CommandLine.h"
#include "base/AppInfo.h"
#include "base/CommandLineText.h"
#include "base/Version.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using A = CommandLineAction;

// The number counts from 1 and the stored position from 0, so -goto 3 gives 2, while abc reads as
// 0 and gives -1. The token after -goto is read as its number but is still looked at as an option
// itself: -goto -next gives position -1 followed by Next. A -goto at the end has no such token and
// adds nothing.
TEST(CommandLine, TokensRunInOrderAndOnlyExactOptionsMatch)
{
    const struct
    {
        const char* text;
        QList<A> expected;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"-next -quit", {A {A::Next}, A {A::Quit}}},
        {"-hide -show", {A {A::Hide}, A {A::Show}}},
        {"-next  -quit ", {A {A::Next}, A {A::Quit}}},
        {"-NEXT -Quit next", {}},
        {"-goto 3", {A {A::GoTo, 2}}},
        {"-goto 1", {A {A::GoTo, 0}}},
        {"-goto 0", {A {A::GoTo, -1}}},
        {"-goto abc", {A {A::GoTo, -1}}},
        {"-goto 12x -next", {A {A::GoTo, 11}, A {A::Next}}},
        {"-goto", {}},
        {"-next -goto", {A {A::Next}}},
        {"-goto -next", {A {A::GoTo, -1}, A {A::Next}}},
        {"-goto  5", {A {A::GoTo, -1}}}, // the token after -goto is the empty one
        {"-reload -help -logon -uninstall", {A {A::Reload}, A {A::Help}, A {A::Logon}, A {A::Uninstall}}},
        {"-previous -pause -resume -favorite -open",
            {A {A::Previous}, A {A::Pause}, A {A::Resume}, A {A::Favorite}, A {A::Open}}},
        {"-trash", {A {A::Trash, 0, false}}},
        {"-trash -yes", {A {A::Trash, 0, true}}},
        {"-yes -next -trash", {A {A::Next}, A {A::Trash, 0, true}}}, // -yes answers wherever it stands
        {"-yes", {}},
        {"-trash -YES -Yes yes", {A {A::Trash, 0, false}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCommandLine(c.text), c.expected) << '"' << c.text << '"';
}

// Clamping comes first, then the subtraction of one: 2147483648 becomes INT_MAX and then INT_MAX -
// 1. At the low end the result has to stay at INT_MIN, since taking one from -2147483648 would
// overflow a signed int.
TEST(CommandLine, GotoNumbersOutsideTheIntRangeAreClampedBeforeThePositionIsWorkedOut)
{
    const struct
    {
        const char* number;
        int position;
    } cases[] = {
        {"2147483647", INT_MAX - 1},
        {"2147483648", INT_MAX - 1},
        {"99999999999", INT_MAX - 1},
        {"99999999999999999999999", INT_MAX - 1},
        {"-2147483647", INT_MIN},
        {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
        {"-1", -2},
    };
    for (const auto& c : cases) {
        const QByteArray text = QByteArray("-goto ") + c.number;
        EXPECT_EQ(ParseCommandLine(text), (QList<A> {A {A::GoTo, c.position}})) << c.number;
    }
}

// The program name in argv[0] is left out, so a count of 1 gives an empty text. No quoting is
// added: "a b" cannot be told from two arguments afterwards.
TEST(CommandLine, ArgumentsAreJoinedBySingleSpaces)
{
    const char* const argv[] = {"/usr/bin/backdrift", "-goto", "3", "a b"};
    EXPECT_EQ(JoinArguments(4, argv), QByteArray("-goto 3 a b"));
    EXPECT_EQ(JoinArguments(1, argv), QByteArray());
}

// The limit counts bytes. 257 + 3 = 260 exceeds 259, so the cut falls back to 257, while 256 + 3 =
// 259 fits exactly and only the z is lost.
TEST(CommandLine, ForwardedTextIsCutWithoutSplittingACharacter)
{
    EXPECT_EQ(CutCommandLine(QByteArray(300, 'x'), 259), QByteArray(259, 'x'));
    EXPECT_EQ(CutCommandLine("short", 259), QByteArray("short"));
    // "€" is three bytes; a cut inside it drops it whole.
    const QByteArray euro = "\xE2\x82\xAC";
    EXPECT_EQ(CutCommandLine(QByteArray(257, 'y') + euro, 259), QByteArray(257, 'y'));
    EXPECT_EQ(CutCommandLine(QByteArray(256, 'y') + euro + "z", 259), QByteArray(256, 'y') + euro);
}

TEST(CommandLine, HelpListsEveryOptionInItsField)
{
    const QString help = BuildCommandLineHelp(QStringLiteral("backdrift"));
    EXPECT_TRUE(help.startsWith(QStringLiteral("Backdrift Command Line Help. ")));
    const QStringList expectedLines = {
        QStringLiteral("backdrift [options]\n\n"),
        QStringLiteral("-next     Go to next slide.\n\n"),
        QStringLiteral("-goto N   Go to slide N, where N is the slide number.\n\n"),
        QStringLiteral("-show     Show main window.\n\n"),
        QStringLiteral("-hide     Hide main window, and run in background.\n\n"),
        QStringLiteral("-quit     Exit application.\n\n"),
        QStringLiteral("-help     Shows this help.\n\n"),
        QStringLiteral("-reload   Reload the application preferences\n\n"),
        QStringLiteral("-previous Go back to the slide shown before.\n\n"),
        QStringLiteral("-pause    Pause the slide show.\n\n"),
        QStringLiteral("-resume   Resume the slide show.\n\n"),
        QStringLiteral("-favorite Copy the picture shown to the favorites folder.\n\n"),
        QStringLiteral("-trash    Move the picture shown to the trash, after asking (-yes: without asking).\n\n"),
        QStringLiteral("-open     Open the picture shown in the image viewer.\n\n"),
    };
    // Each search starts at the previous hit, so the lines have to appear in this order too. A
    // missing line gives -1 and fails the check.
    qsizetype at = 0;
    for (const QString& line : expectedLines) {
        const qsizetype found = help.indexOf(line, at);
        EXPECT_GT(found, 0) << qPrintable(line);
        at = found;
    }
    EXPECT_TRUE(help.endsWith(expectedLines.last()));
}

// Arguments are compared whole, so the single argument "-next --help" does not match, and of two
// matches the earlier one wins.
TEST(CommandLine, TheFirstExactHelpOrVersionArgumentIsAnsweredByTheLauncher)
{
    using I = InfoOption;
    const struct
    {
        std::vector<const char*> args;
        InfoOption expected;
    } cases[] = {
        {{}, I::None},
        {{"--help"}, I::Help},
        {{"--version"}, I::Version},
        {{"-next", "-goto", "--version"}, I::Version}, // wherever it stands, even as -goto's number
        {{"--version", "--help"}, I::Version},
        {{"--help", "--version"}, I::Help},
        {{"-help", "-version", "--HELP", "--help=1", "--versions", " --help", "-next --help"}, I::None},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv {"backdrift"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(FindInfoOption(static_cast<int>(argv.size()), argv.data()), c.expected) << c.args.size();
    }
}

TEST(CommandLine, UsageNamesEveryOptionTheParserKnowsAndVersionIsTheBuildVersion)
{
    EXPECT_EQ(VersionText(), std::string("backdrift ") + Version::Text + "\n");
    const QByteArray usage = QByteArray::fromStdString(UsageText());
    QList<QByteArray> options = CommandLineOptions();
    options << "--help"
            << "--version";
    // The space in front keeps -help from being found inside --help, and the space or comma behind
    // keeps an option from matching the start of a longer one.
    for (const QByteArray& option : options)
        EXPECT_TRUE(usage.contains(" " + option + " ") || usage.contains(" " + option + ",")) << option.constData();
    for (const char* file : {"backdrift.ini", "backdrift.log", "slidesdb", "slide.bmp", "autostart/backdrift.desktop",
             "systemd/user/backdrift.service", AppInfo::AppId})
        EXPECT_TRUE(usage.contains(file)) << file;
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenFails)
{
    for (const InfoOption option : {InfoOption::Help, InfoOption::Version}) {
        // /dev/full opens normally but fails writes with ENOSPC. A short text can sit in the stdio
        // buffer until it is flushed, so the result 1 depends on a flush before AnswerInfoOption
        // returns, not in the fclose below.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(AnswerInfoOption(option, full), 1);
        std::fclose(full);
    }
    std::FILE* null = std::fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(AnswerInfoOption(InfoOption::Version, null), 0);
    std::fclose(null);
}

} // namespace
