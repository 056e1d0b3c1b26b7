// The scheduled job ("-next -quit", a fresh process each time) when the user folder cannot be
// written or the slide database cannot be read: the real program in a private X server says so on
// stderr and ends with a non-zero exit code, never taking the database for an empty slide list.
// The permission cases need an ordinary user (root reads and writes whatever the modes say); ./test
// runs the tests as one.
#include "store/SlidesDB.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool modesApply()
{
    return ::geteuid() != 0;
}

class StoreFaultProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false"),
            QStringLiteral("ScheduleType=Task Scheduler")});
        const QString folder = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(folder);
        QList<QByteArray> lines;
        for (int i = 0; i < 3; ++i) {
            QImage photo(320 + 40 * i, 240, QImage::Format_RGB32);
            photo.fill(qRgb(60 * i, 120, 200));
            const QString path = folder + QStringLiteral("/photo%1.jpg").arg(i);
            ASSERT_TRUE(photo.save(path, "JPEG", 90));
            lines.append(QFile::encodeName(path));
        }
        CSlidesDB database;
        ASSERT_TRUE(database.Load(databasePath()));
        ASSERT_TRUE(database.Import(lines, false, 50));
        ASSERT_EQ(database.Count(), 3);
    }

    void TearDown() override
    {
        ::chmod(QFile::encodeName(m_env.userFolder()), 0700);
        if (HasFailure())
            PrintLog(m_env);
    }

    QString databasePath() const { return m_env.userFolder() + QStringLiteral("/slidesdb"); }

    ProgramRun run(const QStringList& args) { return RunProgram(RootWallpaperEnvironment(m_env), args); }

    int lastSlide() const
    {
        const QByteArray ini = ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini"));
        const int at = ini.indexOf("LastSlide=");
        return at < 0 ? -1 : ini.mid(at + 10, ini.indexOf('\n', at) - at - 10).trimmed().toInt();
    }

    TestEnvironment m_env;
};

// The slide cannot be written, nor (in a read-only folder) anything else: every run of the job says
// so, once, and fails, where it used to end with 0 and show the same slide at each run.
TEST_F(StoreFaultProcessTest, AnUnwritableUserFolderIsSaidOnStderrWithANonZeroExit)
{
    struct Case
    {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> repair;
        const char* message;
    };
    const QString folder = m_env.userFolder();
    const QString clone = folder + QStringLiteral("/slide.bmp");
    std::vector<Case> cases = {
        {"a folder in the place of slide.bmp", [&] { QDir().mkpath(clone + QStringLiteral("/in-the-way")); },
            [&] { QDir(clone).removeRecursively(); }, "The user folder cannot be written"},
    };
    if (modesApply()) {
        cases.push_back({"read-only user folder", [&] { ::chmod(QFile::encodeName(folder), 0500); },
            [&] { ::chmod(QFile::encodeName(folder), 0700); }, "cannot"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun before = run({QStringLiteral("-next"), QStringLiteral("-quit")});
        ASSERT_EQ(before.exitCode, 0) << before.errors.constData();
        EXPECT_TRUE(OwnStderrLines(before.errors).isEmpty()) << before.errors.constData();
        QFile::remove(clone);

        c.breakIt();
        for (int attempt = 0; attempt < 2; ++attempt) {
            const ProgramRun broken = run({QStringLiteral("-next"), QStringLiteral("-quit")});
            EXPECT_GT(broken.exitCode, 0) << "a failure, and ended by itself:\n" << broken.errors.constData();
            const QList<QByteArray> lines = OwnStderrLines(broken.errors);
            ASSERT_EQ(lines.size(), 1) << "said once:\n" << broken.errors.constData();
            EXPECT_TRUE(lines[0].contains(c.message)) << lines[0].constData();
            EXPECT_TRUE(lines[0].contains(QFile::encodeName(folder))) << lines[0].constData();
        }
        c.repair();
        EXPECT_FALSE(QFile::exists(clone)) << "no slide was written";
        EXPECT_EQ(run({QStringLiteral("-next"), QStringLiteral("-quit")}).exitCode, 0) << "fine again once repaired";
    }
}

// A database that cannot be read is an error, never an empty list: no wizard, and the file stays
// exactly as it was (only a file that is truly no database is ever moved aside).
TEST_F(StoreFaultProcessTest, AnUnreadableDatabaseIsSaidOnStderrAndLeftUntouched)
{
    if (!modesApply())
        GTEST_SKIP() << "root reads whatever the modes say; ./test runs this as an ordinary user";
    struct Case
    {
        const char* what;
        std::function<void(const QString& path)> breakIt;
        std::function<void(const QString& path)> repair;
        QByteArray message; // what the one line says
    };
    const QString path = databasePath();
    const Case cases[] = {
        {"no permission to read it", [](const QString& p) { ::chmod(QFile::encodeName(p), 0); },
            [](const QString& p) { ::chmod(QFile::encodeName(p), 0600); },
            "The slide list cannot be read: " + QFile::encodeName(path)},
        // The list itself is readable: what is wrong is the folder, and the line says so.
        {"a read-only folder around it",
            [this](const QString&) { ::chmod(QFile::encodeName(m_env.userFolder()), 0500); },
            [this](const QString&) { ::chmod(QFile::encodeName(m_env.userFolder()), 0700); },
            "The user folder cannot be written: " + QFile::encodeName(m_env.userFolder())
                + " (no permission to write there)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray database = ReadFileBytes(path);
        ASSERT_FALSE(database.isEmpty());
        const QStringList files = QDir(m_env.userFolder()).entryList({QStringLiteral("slidesdb*")}, QDir::AllEntries);
        const int position = lastSlide();
        const qsizetype logBefore = m_env.readLog().size();

        c.breakIt(path);
        const ProgramRun broken = run({QStringLiteral("-next"), QStringLiteral("-quit")});
        c.repair(path);

        EXPECT_GT(broken.exitCode, 0) << broken.errors.constData();
        const QList<QByteArray> lines = OwnStderrLines(broken.errors);
        ASSERT_EQ(lines.size(), 1) << broken.errors.constData();
        EXPECT_TRUE(lines[0].contains(c.message)) << lines[0].constData();
        EXPECT_EQ(ReadFileBytes(path), database) << "byte for byte";
        EXPECT_EQ(QDir(m_env.userFolder()).entryList({QStringLiteral("slidesdb*")}, QDir::AllEntries), files)
            << "nothing moved aside or made";
        EXPECT_EQ(lastSlide(), position);
        const QByteArray log = m_env.readLog().mid(logBefore);
        EXPECT_FALSE(log.contains("configuration wizard requested")) << log.constData();
        EXPECT_FALSE(log.contains("Empty slide database"));
    }
}

} // namespace
