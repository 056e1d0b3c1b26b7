/*
 * Checks the ini reader and writer against exact file bytes, and the repair step that sets aside a
 * settings file that is not text. Typically a test writes a small file by hand, calls a typed
 * getter or setter, and compares the value or the whole file afterwards. Getters see text written
 * behind the object's back, so one CIniFile can serve a whole table of cases. A write follows
 * links first and then swaps in a new file by rename, which is why some tests compare inode
 * numbers and look for leftover temporary files.
 */
#include "core/IniFile.h"
#include "core/SettingsRepair.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// GoogleTest builds a new fixture for each test, so each has its own empty folder, and t.ini does
// not exist until something writes it. Init is given the path before there is a file.
class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override { m_ini.Init(path(), QStringLiteral("General")); }
    QString path() const { return m_dir.path() + QStringLiteral("/t.ini"); }
    void write(const QByteArray& text) { WriteFileBytes(path(), text); }
    QByteArray read() const { return ReadFileBytes(path()); }

    QTemporaryDir m_dir;
    CIniFile m_ini;
};

TEST_F(IniFileTest, IntegersRoundTrip)
{
    for (const int value : {0, 1, 42, 999, 2147483647}) {
        ASSERT_TRUE(m_ini.SetInt(QStringLiteral("Interval"), value));
        EXPECT_EQ(m_ini.GetInt(QStringLiteral("Interval"), -1), value);
    }
    EXPECT_EQ(m_ini.GetInt(QStringLiteral("Absent"), 17), 17);
}

// Leading blanks are skipped, reading stops at the first character that is not a digit, and text
// with no number gives 0. The default of 5 is for absent keys, so the empty value gives 0 as well.
// 99999999999 is held at INT_MAX.
TEST_F(IniFileTest, IntegersAreReadLikeAtoi)
{
    const struct
    {
        const char* stored;
        int expected;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {"-7", -7}, {"  33", 33}, {"", 0}, {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        write(QByteArray("[General]\nn=") + c.stored + "\n");
        EXPECT_EQ(m_ini.GetInt(QStringLiteral("n"), 5), c.expected) << c.stored;
    }
}

// A key that is present decides alone: anything but the exact text true is false, whatever the
// default. The stored cases have a default opposite to the expected result, so falling back to it
// would fail.
TEST_F(IniFileTest, BooleansAreTrueOnlyForLowerCaseTrue)
{
    const struct
    {
        const char* stored; // nullptr: key absent
        bool def;
        bool expected;
    } cases[] = {
        {"true", false, true},
        {"True", true, false},
        {"TRUE", true, false},
        {"1", true, false},
        {"false", true, false},
        {nullptr, true, true},
        {nullptr, false, false},
    };
    for (const auto& c : cases) {
        write(c.stored ? QByteArray("[General]\nflag=") + c.stored + "\n" : QByteArray("[General]\n"));
        EXPECT_EQ(m_ini.GetBool(QStringLiteral("flag"), c.def), c.expected) << (c.stored ? c.stored : "(absent)");
    }
    ASSERT_TRUE(m_ini.SetBool(QStringLiteral("flag"), true));
    EXPECT_TRUE(m_ini.GetBool(QStringLiteral("flag"), false));
    EXPECT_TRUE(read().contains("flag=true"));
}

// Fields that are missing or not numbers become 0 and a fifth field is ignored: ",5,,7" gives {0,
// 5, 0, 7}. An empty value is still a value, so it gives four zeros and not the default 1,1,1,1.
TEST_F(IniFileTest, RectanglesTakeTheFirstFourFields)
{
    const struct
    {
        const char* stored;
        Rect expected;
    } cases[] = {
        {"10,20", {10, 20, 0, 0}},
        {"1,2,3,4,5", {1, 2, 3, 4}},
        {",5,,7", {0, 5, 0, 7}},
        {"-3,x,7,8", {-3, 0, 7, 8}},
        {"", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        write(QByteArray("[General]\nr=") + c.stored + "\n");
        // Starting from nines shows up a field that GetRect leaves unset.
        Rect r {9, 9, 9, 9};
        m_ini.GetRect(QStringLiteral("r"), r, QStringLiteral("1,1,1,1"));
        EXPECT_EQ(r, c.expected) << c.stored;
    }
    Rect absent {9, 9, 9, 9};
    m_ini.GetRect(QStringLiteral("none"), absent, QStringLiteral("0,0,0,0"));
    EXPECT_TRUE(absent.isEmpty());
    ASSERT_TRUE(m_ini.SetRect(QStringLiteral("r"), Rect {-1, 2, 300, 400}));
    EXPECT_TRUE(read().contains("r=-1,2,300,400"));
}

// The value is split at | and a field counts only if it has at most eight characters and reads as
// a non-zero decimal number; it is then taken as hex and joined to the default. "1|10| 2 " is 0x1,
// 0x10 and 0x2, together 0x13. FF and 0x10 both read as 0 in decimal and are dropped, and "1" with
// a default of 4 gives 5.
TEST_F(IniFileTest, FlagsAddOnlyShortNonZeroDecimalReadingsAsHex)
{
    const struct
    {
        const char* stored; // nullptr: key absent
        unsigned long def;
        unsigned long expected;
    } cases[] = {
        {"1|10| 2 ", 0, 0x13},
        {"0|FF", 0, 0},
        {"0x10", 0, 0},
        {"1|4", 0, 5},
        {"123456789", 0, 0}, // nine characters
        {"12345678", 0, 0x12345678},
        {"1||2", 0, 3},
        {"", 4, 4},
        {nullptr, 7, 7},
        {"1", 4, 5},
    };
    for (const auto& c : cases) {
        write(c.stored ? QByteArray("[General]\nf=") + c.stored + "\n" : QByteArray("[General]\n"));
        EXPECT_EQ(m_ini.GetFlags(QStringLiteral("f"), c.def), c.expected) << (c.stored ? c.stored : "(absent)");
    }
}

// Presence is judged within the section given to Init, so a key under [Other] does not count.
TEST_F(IniFileTest, ExistsSeesKeysWithEmptyValues)
{
    write("[General]\nempty=\n[Other]\nelsewhere=1\n");
    EXPECT_TRUE(m_ini.Exists(QStringLiteral("empty")));
    EXPECT_FALSE(m_ini.Exists(QStringLiteral("elsewhere")));
    EXPECT_FALSE(m_ini.Exists(QStringLiteral("missing")));
}

// Writing to a key found under another spelling changes the value only: the file's own spelling of
// section and key stays, and no second entry is added.
TEST_F(IniFileTest, NamesMatchWithoutRegardToCase)
{
    write("[general]\nLastSlide=4\n");
    EXPECT_EQ(m_ini.GetInt(QStringLiteral("lastslide"), 0), 4);
    ASSERT_TRUE(m_ini.SetInt(QStringLiteral("LASTSLIDE"), 5));
    EXPECT_EQ(read(), QByteArray("[general]\nLastSlide=5\n"));
}

// A new key goes after the last entry of its section, before the blank line, and takes the file's
// CRLF ending. The bytes 0xff 0xfe are not valid UTF-8, so they survive only if the other lines
// are not decoded and encoded again on the way.
TEST_F(IniFileTest, WritesKeepOtherSectionsKeysAndComments)
{
    const QByteArray original = "; my notes\r\n[Other]\r\nLastSlide=99\r\n\r\n[General]\r\n# keep me\r\n"
                                "Skin=blue\r\nInterval=3\r\n\r\n[Tail]\r\nx=\xff\xfe raw\r\n";
    write(original);
    ASSERT_TRUE(m_ini.SetInt(QStringLiteral("Interval"), 7));
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("Layout"), QStringLiteral("wide")));
    EXPECT_EQ(read(),
        QByteArray("; my notes\r\n[Other]\r\nLastSlide=99\r\n\r\n[General]\r\n# keep me\r\n"
                   "Skin=blue\r\nInterval=7\r\nLayout=wide\r\n\r\n[Tail]\r\nx=\xff\xfe raw\r\n"));
    EXPECT_EQ(m_ini.GetInt(QStringLiteral("LastSlide"), 0), 0) << "a key of another section is not ours";
}

// Several keys in one write land as single writes would place them, also in a file without the section.
TEST_F(IniFileTest, SeveralKeysInOneWrite)
{
    write("[General]\r\nLastSlide=3\r\n\r\n[Tail]\r\nx=1\r\n");
    EXPECT_TRUE(m_ini.SetStrings({{QStringLiteral("lastslide"), QStringLiteral("4")},
        {QStringLiteral("LastChange"), QStringLiteral("12/14/2026 23:00:00")}}));
    EXPECT_EQ(
        read(), QByteArray("[General]\r\nLastSlide=4\r\nLastChange=12/14/2026 23:00:00\r\n\r\n[Tail]\r\nx=1\r\n"));

    // With no file to take the line ending from, the new one uses plain LF.
    ASSERT_TRUE(QFile::remove(path()));
    EXPECT_TRUE(
        m_ini.SetStrings({{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}}));
    EXPECT_EQ(read(), QByteArray("[General]\na=1\nb=2\n"));
}

TEST_F(IniFileTest, FirstWriteCreatesFileAndSection)
{
    EXPECT_EQ(m_ini.GetString(QStringLiteral("Skin"), QStringLiteral("default")), QStringLiteral("default"));
    EXPECT_TRUE(m_ini.SetString(QStringLiteral("Skin"), QStringLiteral("blue")));
    EXPECT_EQ(read(), QByteArray("[General]\nSkin=blue\n"));
}

// The old file still exists while its replacement is written, so the two cannot share an inode
// number; an equal number would mean writing in place.
TEST_F(IniFileTest, WritesReplaceTheFileAtomically)
{
    write("[General]\nSkin=blue\n");
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("Skin"), QStringLiteral("red")));
    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "the file is replaced by a rename, never rewritten in place";
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("t.ini")});

    // A folder that cannot take the temporary file: the write fails and the old file stays whole.
    if (::geteuid() != 0) {
        // Read and search permission stay, so t.ini can still be read, but no new file can be made
        // beside it.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(m_ini.SetString(QStringLiteral("Skin"), QStringLiteral("green")));
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(m_ini.GetString(QStringLiteral("Skin")), QStringLiteral("red"));
    }
}

// Every setter says when its write failed (here: a folder that cannot take the temporary file), and
// the file stays as it was. The folder's mode binds users other than root only.
TEST_F(IniFileTest, EverySetterReportsAWriteIntoAReadOnlyFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a folder whatever its mode";
    write("[General]\nSkin=blue\n");
    // The list is run twice: first against the read-only folder, then after the mode is restored,
    // where success shows that the mode caused the failures.
    const struct
    {
        const char* what;
        std::function<bool()> write;
    } setters[] = {
        {"SetString", [this] { return m_ini.SetString(QStringLiteral("Skin"), QStringLiteral("red")); }},
        {"SetInt", [this] { return m_ini.SetInt(QStringLiteral("Interval"), 5); }},
        {"SetBool", [this] { return m_ini.SetBool(QStringLiteral("flag"), true); }},
        {"SetRect",
            [this] {
                return m_ini.SetRect(QStringLiteral("r"), Rect {1, 2, 3, 4});
            }},
        {"SetStrings",
            [this] {
                return m_ini.SetStrings({{QStringLiteral("a"), QStringLiteral("1")}});
            }},
    };
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (const auto& setter : setters) {
        SCOPED_TRACE(setter.what);
        EXPECT_FALSE(setter.write());
        EXPECT_EQ(read(), QByteArray("[General]\nSkin=blue\n"));
    }
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const auto& setter : setters) {
        SCOPED_TRACE(setter.what);
        EXPECT_TRUE(setter.write());
    }
}

// readlink does not end the text with a NUL; the zeroed buffer and a length one short of its size
// provide it. A path that is not a link gives an empty string.
std::string linkTarget(const QByteArray& link)
{
    char buffer[PATH_MAX] = {};
    return ::readlink(link.constData(), buffer, sizeof buffer - 1) > 0 ? buffer : "";
}

// A rename onto t.ini itself would put a plain file in place of the link, so the chain has to be
// followed to its end and the last target replaced. A relative link counts from the folder that
// holds it: hop/link.ini is looked up beside t.ini, not in the working directory.
TEST_F(IniFileTest, ASymlinkedFileIsWrittenThroughTheLinkChain)
{
    // t.ini -> (relative) hop/link.ini -> (absolute) real/t.ini, as dotfile managers lay it out.
    const QByteArray dir = QFile::encodeName(m_dir.path());
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/hop")));
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/real")));
    const QByteArray real = dir + "/real/t.ini";
    WriteFileBytes(QFile::decodeName(real), "[General]\nSkin=blue\n");
    ASSERT_EQ(::symlink(real.constData(), (dir + "/hop/link.ini").constData()), 0);
    ASSERT_EQ(::symlink("hop/link.ini", QFile::encodeName(path()).constData()), 0);
    struct stat before = {};
    ASSERT_EQ(::stat(real.constData(), &before), 0);

    EXPECT_TRUE(m_ini.SetString(QStringLiteral("Skin"), QStringLiteral("red")));

    EXPECT_EQ(linkTarget(QFile::encodeName(path())), "hop/link.ini");
    EXPECT_EQ(linkTarget(dir + "/hop/link.ini"), real.toStdString());
    EXPECT_EQ(ReadFileBytes(QFile::decodeName(real)).toStdString(), "[General]\nSkin=red\n");
    struct stat after = {};
    ASSERT_EQ(::stat(real.constData(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "the target is replaced by a rename";
    for (const char* folder : {"", "/hop", "/real"})
        EXPECT_EQ(
            QDir(m_dir.path() + QLatin1String(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1)
            << "no temporary is left in " << folder;
}

// A write through a link needs the target's folder but not the target itself, and a ring of links
// has to end in a failed write, not in endless following.
TEST_F(IniFileTest, DanglingAndLoopingLinks)
{
    const QByteArray dir = QFile::encodeName(m_dir.path());
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/real")));
    const struct
    {
        const char* link;    // what t.ini points to
        const char* created; // the file the write creates, relative to the folder; nullptr: none
    } cases[] = {
        {"real/new.ini", "real/new.ini"}, // the target's folder exists: the file is made there
        {"missing/new.ini", nullptr},     // it does not: the write fails, nothing is created
        {"t.ini", nullptr},               // a link to itself
        {"loop.ini", nullptr},            // t.ini -> loop.ini -> t.ini
    };
    ASSERT_EQ(::symlink("t.ini", (dir + "/loop.ini").constData()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        ::unlink(QFile::encodeName(path()).constData());
        // The link is made anew for each case, while loop.ini stays for the whole test and forms a
        // ring with t.ini only in the last one.
        ASSERT_EQ(::symlink(c.link, QFile::encodeName(path()).constData()), 0);
        EXPECT_EQ(m_ini.SetInt(QStringLiteral("LastSlide"), 3), c.created != nullptr);
        EXPECT_EQ(linkTarget(QFile::encodeName(path())), c.link) << "the link stays";
        if (c.created) {
            EXPECT_EQ(ReadFileBytes(m_dir.path() + QLatin1Char('/') + QLatin1String(c.created)).toStdString(),
                "[General]\nLastSlide=3\n");
            EXPECT_EQ(m_ini.GetInt(QStringLiteral("LastSlide"), 0), 3);
        }
        EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/missing")));
    }
    // QDir lists a link whose target cannot be reached only with the System flag, and after the
    // last case both links are of that kind. real/new.ini lies in a subfolder and is not counted.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2)
        << "t.ini and loop.ini, no temporaries";
}

TEST_F(IniFileTest, NoWriteCreatesTheFolder)
{
    CIniFile elsewhere;
    elsewhere.Init(m_dir.path() + QStringLiteral("/missing/t.ini"), QStringLiteral("General"));
    EXPECT_FALSE(elsewhere.SetInt(QStringLiteral("x"), 1));
    EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/missing")));
}

// Two objects share one file, so a value that the reader kept in memory would be out of date at
// the next turn of the loop.
TEST_F(IniFileTest, EveryReadSeesTheLatestWrite)
{
    CIniFile other;
    other.Init(path(), QStringLiteral("General"));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(m_ini.SetInt(QStringLiteral("LastSlide"), i));
        ASSERT_EQ(other.GetInt(QStringLiteral("LastSlide"), -1), i);
    }
}

// Each CR and LF becomes one space, so a CRLF pair leaves two. Left in place, the breaks would
// make Interval=9 an entry of its own, which the Exists check looks for.
TEST_F(IniFileTest, ValuesAreCutAndLineBreaksCannotSplitAnEntry)
{
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("long"), QString(2000, QLatin1Char('x'))));
    EXPECT_EQ(m_ini.GetString(QStringLiteral("long")).size(), CIniFile::MaxValueLength);
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("broken"), QStringLiteral("a\nInterval=9\r\nb")));
    EXPECT_FALSE(m_ini.Exists(QStringLiteral("Interval")));
    EXPECT_EQ(m_ini.GetString(QStringLiteral("broken")), QStringLiteral("a Interval=9  b"));
}

} // namespace

// A settings file that is not text is kept aside and replaced by a fresh one, once; text (however
// odd: Latin-1 letters, tabs, a stray escape) is left as it is.
TEST_F(IniFileTest, ASettingsFileThatIsNotTextIsKeptAsideAndReplaced)
{
    // A fixed seed gives the same bytes on every run. The arithmetic wraps modulo 2^32, which is
    // defined for unsigned values, and the top byte is taken because the low bits of such a
    // generator repeat after short periods.
    QByteArray random(64 * 1024, '\0');
    quint32 seed = 12345;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    // One escape in 222 bytes passes as text, while 50 control characters in 63 bytes do not. A
    // single NUL is enough to fail, and its case states the length 25 because the literal would
    // otherwise be cut at the NUL.
    const struct
    {
        const char* what;
        QByteArray bytes;
        bool text;
    } cases[] = {
        {"settings", "[General]\r\nLastSlide=3\r\nImageLayout=TILE\r\n", true},
        {"Latin-1 letters and tabs", "[General]\r\nFolder=/home/b\xe9r\xe9nice/Photos\t\r\n", true},
        {"one stray escape in a long line", "[General]\r\nNote=" + QByteArray(200, 'x') + "\x1b[0m\r\n", true},
        {"empty", "", true},
        {"random bytes", random, false},
        {"a NUL byte", QByteArray("[General]\r\nLastSlide=3\0\r\n", 25), false},
        {"control characters", "[General]\r\n" + QByteArray(50, '\x01') + "\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SettingsRepair::IsText(c.bytes), c.text);
        const QString path = m_dir.path() + QStringLiteral("/case.ini");
        // The pattern matches case.ini and also the copies set aside under longer names, so no
        // case sees files of the one before.
        for (const QString& old : QDir(m_dir.path()).entryList({QStringLiteral("case.ini*")}))
            QFile::remove(m_dir.path() + QLatin1Char('/') + old);
        WriteFileBytes(path, c.bytes);
        const QString kept = SettingsRepair::MoveAsideIfNotText(path);
        if (c.text) {
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_EQ(ReadFileBytes(path), c.bytes);
            continue;
        }
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_TRUE(kept.startsWith(path + QStringLiteral(".damaged-"))) << kept.toStdString();
        EXPECT_EQ(ReadFileBytes(kept), c.bytes) << "kept as it was";
        EXPECT_EQ(ReadFileBytes(path), QByteArray("[General]\r\n"));
        CIniFile ini;
        ini.Init(path, QStringLiteral("General"));
        // Getting the default back shows that the old LastSlide was not carried over into the
        // fresh file.
        EXPECT_EQ(ini.GetInt(QStringLiteral("LastSlide"), -1), -1);
        EXPECT_TRUE(ini.SetInt(QStringLiteral("LastSlide"), 4));
        EXPECT_EQ(ReadFileBytes(path), QByteArray("[General]\r\nLastSlide=4\r\n"));
        EXPECT_TRUE(SettingsRepair::MoveAsideIfNotText(path).isEmpty()) << "the fresh file is text";
    }
}
