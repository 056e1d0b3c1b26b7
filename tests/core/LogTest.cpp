/*
 * Checks the log by reading back the file it writes. Apart from the test of function names, the
 * tests write a level and a stack trace size to the settings, reset the log, send messages and
 * compare the texts found in the file. The log's state belongs to the process and its level is not
 * read again after the first message, so the settings have to be in place before the reset, and
 * the reset has to come before the messages.
 */
#include "base/Log.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

namespace {

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(GetLogFilePath());
        QFile::remove(GetSettingsFilePath());
        // The log keeps its level between tests, so the state goes along with the two files;
        // otherwise a test would run with its predecessor's settings.
        LogForTests::Reset();
    }
    void TearDown() override { LogForTests::Reset(); }

    // ASSERT_TRUE returns from this helper alone: a failed write marks the test as failed, but its
    // body still runs on.
    void configure(int logLevel, int stackTraceSize)
    {
        CIniFile ini;
        ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
        ASSERT_TRUE(ini.SetInt(QStringLiteral("loglevel"), logLevel));
        ASSERT_TRUE(ini.SetInt(QStringLiteral("stacktracesize"), stackTraceSize));
        // Has to follow both writes, because the next message takes the level from the settings
        // file as it is then.
        LogForTests::Reset();
    }

    // The texts of the records written so far, after checking that every record is whole.
    QList<QByteArray> texts()
    {
        const QByteArray log = ReadFileBytes(GetLogFilePath());
        QList<QByteArray> result;
        // A log without records is a valid result, and the check for a final line break below
        // would fail on it.
        if (log.isEmpty())
            return result;
        EXPECT_TRUE(log.endsWith("\r\n"));
        // A record is a time stamp with milliseconds, one tab and a text without line breaks; the
        // text may be empty.
        static const QRegularExpression record(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t([^\\r\\n]*)$"));
        QList<QByteArray> lines = log.split('\n');
        // Splitting "a\r\nb\r\n" at '\n' gives "a\r", "b\r" and an empty piece, which is no
        // record.
        lines.removeLast();
        for (QByteArray line : lines) {
            EXPECT_TRUE(line.endsWith('\r'));
            line.chop(1);
            const auto match = record.match(QString::fromUtf8(line));
            EXPECT_TRUE(match.hasMatch()) << line.constData();
            // Without a tab indexOf gives -1, so mid(0) returns the whole line and a broken record
            // still shows up in the comparison.
            result.append(line.mid(line.indexOf('\t') + 1));
        }
        return result;
    }
};

// The call names the level, whatever the text's first word says.
TEST_F(LogTest, LevelsDecideWhatIsWritten)
{
    const auto write = [] {
        LogMessage(LogLevel::Error, "ERROR: e");
        LogMessage(LogLevel::Warning, "WARN: w");
        LogMessage(LogLevel::Warning, "InitSlide() - Warning: inifile not found");
        LogMessage(LogLevel::Info, "DEBUG: d");
        LogMessage(LogLevel::Info, "plain p");
        LogMessage(LogLevel::Info, "ERROR looking text");
        LogTrace("void s()", "s.cpp", 1);
    };
    // Level -1 writes nothing, 0 errors, 1 also warnings, 2 also the rest. The trace record needs
    // level 2 and a trace size above 0. With {1, 4} it stays out: the trace call comes last, so no
    // error follows that could bring it along.
    const struct
    {
        int logLevel;
        int stackTraceSize;
        QList<QByteArray> expected;
    } cases[] = {
        {-1, 0, {}},
        {0, 0, {"ERROR: e"}},
        {1, 0, {"ERROR: e", "WARN: w", "InitSlide() - Warning: inifile not found"}},
        {2, 0,
            {"ERROR: e", "WARN: w", "InitSlide() - Warning: inifile not found", "DEBUG: d", "plain p",
                "ERROR looking text"}},
        {2, 4,
            {"ERROR: e", "WARN: w", "InitSlide() - Warning: inifile not found", "DEBUG: d", "plain p",
                "ERROR looking text", "STACK: s(s.cpp:1)"}},
        {1, 4, {"ERROR: e", "WARN: w", "InitSlide() - Warning: inifile not found"}},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty log, since texts() returns everything in the file.
        QFile::remove(GetLogFilePath());
        configure(c.logLevel, c.stackTraceSize);
        write();
        EXPECT_EQ(texts(), c.expected) << "loglevel " << c.logLevel << " stacktracesize " << c.stackTraceSize;
    }
}

// With room for 3 records, five traces leave f3, f4 and f5. Writing them out does not use them up:
// the second error is preceded by the same three. The warning between the errors is above level 0
// and leaves no mark.
TEST_F(LogTest, ErrorsArePrecededByTheLatestTraceRecords)
{
    configure(0, 3);
    // The signature is a temporary that is gone after the call, so LogTrace must have taken what
    // it needs by the time it returns.
    for (int i = 1; i <= 5; ++i)
        LogTrace(qPrintable(QStringLiteral("void f%1()").arg(i)), "x.cpp", i);
    LogMessage(LogLevel::Error, "ERROR: first");
    LogMessage(LogLevel::Warning, "WARN: not written at level 0");
    LogMessage(LogLevel::Error, "ERROR: second");
    EXPECT_EQ(texts(),
        (QList<QByteArray> {"STACK: f3(x.cpp:3)", "STACK: f4(x.cpp:4)", "STACK: f5(x.cpp:5)", "ERROR: first",
            "STACK: f3(x.cpp:3)", "STACK: f4(x.cpp:4)", "STACK: f5(x.cpp:5)", "ERROR: second"}));
}

TEST_F(LogTest, TraceRecordsNameTheFunctionFileAndLine)
{
    configure(2, 10);
    struct Sample
    {
        static void Run() { LOG_TRACE(); }
    };
    Sample::Run();
    const QList<QByteArray> written = texts();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].startsWith("STACK: "));
    // The check looks inside the record because the name of a local type may be preceded by that
    // of its enclosing function. It stops at the colon, so the test does not depend on the number
    // of the line that holds LOG_TRACE.
    EXPECT_TRUE(written[0].contains("Sample::Run(LogTest.cpp:")) << written[0].constData();
}

// The name ends at its parameter list and starts after the return type. The cases hold what could
// mislead a simple search: a blank inside pair<int, int>, a second pair of parentheses in int
// (*)(int), and operator(), whose own parentheses belong to the name.
TEST(QualifiedFunctionName, IsTakenFromTheSignature)
{
    const struct
    {
        const char* signature;
        const char* expected;
    } cases[] = {
        {"bool CSlidesDB::Open(const QString&)", "CSlidesDB::Open"},
        {"void LogTrace(const char*, const char*, int)", "LogTrace"},
        {"static int A::B::c(int (*)(int))", "A::B::c"},
        {"QList<QByteArray> CCSVFile::Fields(int) const", "CCSVFile::Fields"},
        {"const char* Name()", "Name"},
        {"std::pair<int, int> Grid::Cell<T>::At(int) [with T = int]", "Grid::Cell<T>::At"},
        {"bool Cmp::operator()(int) const", "Cmp::operator()"},
    };
    for (const auto& c : cases) {
        char buffer[128];
        EXPECT_STREQ(QualifiedFunctionName(c.signature, buffer, sizeof buffer), c.expected) << c.signature;
    }
}

// Line breaks are removed, not replaced by blanks, and the limit counts bytes: 3000 letters come
// out as 1023. The last text has 1021 + 3 = 1024 bytes, one too many, so its three-byte character
// goes and 1021 remain.
TEST_F(LogTest, RecordsLoseLineBreaksAndStopAt1023Characters)
{
    configure(2, 0);
    LogMessage(LogLevel::Info, "DEBUG: one\r\ntwo\nthree");
    LogMessage(LogLevel::Info, "%s", QByteArray(3000, 'a').constData());
    // A cut inside a multi-byte character drops the whole character.
    LogMessage(LogLevel::Info, "%s", (QByteArray(1021, 'b') + "\xE2\x82\xAC").constData());
    const QList<QByteArray> written = texts();
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[0], QByteArray("DEBUG: onetwothree"));
    EXPECT_EQ(written[1], QByteArray(1023, 'a'));
    EXPECT_EQ(written[2], QByteArray(1021, 'b'));
}

TEST_F(LogTest, RunTimeTextIsNeverAFormat)
{
    configure(2, 0);
    // The percent signs arrive as an argument. If the finished text were formatted once more, %s
    // and %n would reach for arguments that do not exist.
    LogMessage(LogLevel::Info, "New command line: %s", "-goto %s %n %d 100%");
    EXPECT_EQ(texts(), QList<QByteArray> {"New command line: -goto %s %n %d 100%"});
}

TEST_F(LogTest, EmptyTextsWriteNothing)
{
    configure(2, 0);
    LogMessage(LogLevel::Info, "%s", "");
    // An empty record would still give a list with one empty text, so this shows that not even a
    // time stamp was written.
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(LogTest, LevelIsReadOnceWhenTheFileOpens)
{
    configure(0, 0);
    // Writes nothing at level 0, but makes the log take its level, so the change below comes too
    // late for it.
    LogMessage(LogLevel::Warning, "WARN: before");
    CIniFile ini;
    ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
    ASSERT_TRUE(ini.SetInt(QStringLiteral("loglevel"), 2));
    LogMessage(LogLevel::Warning, "WARN: after the change, same process");
    EXPECT_TRUE(texts().isEmpty());
    LogForTests::Reset(); // as a new process
    LogMessage(LogLevel::Warning, "WARN: new process");
    EXPECT_EQ(texts(), QList<QByteArray> {"WARN: new process"});
}

// The order between the threads is left open. What must hold is that no record is torn or lost and
// that the numbers of each thread rise from 0 without a gap.
TEST_F(LogTest, RecordsOfTwoThreadsComeOutWholeAndInOrder)
{
    configure(2, 0);
    constexpr int kPerThread = 4000;
    auto writer = [](const char* name) {
        for (int i = 0; i < kPerThread; ++i)
            LogMessage(LogLevel::Info, "DEBUG: %s %d %s", name, i, "payload payload payload payload payload payload");
    };
    std::thread a(writer, "A");
    std::thread b(writer, "B");
    a.join();
    b.join();
    int next[2] = {0, 0};
    const QList<QByteArray> written = texts();
    ASSERT_EQ(written.size(), 2 * kPerThread);
    for (const QByteArray& text : written) {
        const QList<QByteArray> parts = text.split(' ');
        // Three words for prefix, name and number plus six times "payload" make 9; a record mixed
        // with another would have a different count.
        ASSERT_EQ(parts.size(), 9) << text.constData();
        const int who = parts[1] == "A" ? 0 : 1;
        EXPECT_EQ(parts[2].toInt(), next[who]++) << text.constData();
    }
    EXPECT_EQ(next[0], kPerThread);
    EXPECT_EQ(next[1], kPerThread);
}

// A failed open drops the message without an error to the caller and is not remembered: once the
// folder is gone, the next message is written without a reset.
TEST_F(LogTest, AnUnopenableLogFileKeepsLoggingSilent)
{
    configure(2, 0);
    // mkpath cannot make a folder where a file of that name stands.
    QFile::remove(GetLogFilePath());
    ASSERT_TRUE(QDir().mkpath(GetLogFilePath())); // a folder where the file should be
    LogMessage(LogLevel::Error, "ERROR: goes nowhere");
    LogMessage(LogLevel::Info, "DEBUG: nor this");
    QDir().rmdir(GetLogFilePath());
    LogMessage(LogLevel::Info, "DEBUG: the file can be opened again");
    EXPECT_EQ(texts(), QList<QByteArray> {"DEBUG: the file can be opened again"});
}

} // namespace
