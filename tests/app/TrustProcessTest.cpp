// Faults at the edges with the real program in a private X server: pictures that cannot be shown,
// and failures said in a box while later starts, the timer and the scheduled job go on.
#include "core/IniFile.h"
#include "store/SlidesDB.h"
#include "tests/app/SlideProcessFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QSet>

using namespace std::chrono_literals;

namespace {

class TrustProcessTest : public SlideProcessTest
{
protected:
    QString pathAt(int position) const
    {
        CSlidesDB database;
        if (!database.Load(m_env.userFolder() + QStringLiteral("/slidesdb")))
            return {};
        const CSqliteTable& table = database.Table();
        return QFile::decodeName(table.Value(position, table.ColumnIndex("folderpath")) + '/'
            + table.Value(position, table.ColumnIndex("filename")));
    }

    void setSetting(const QString& key, const QString& value) const
    {
        CIniFile ini;
        ini.Init(m_env.userFolder() + QStringLiteral("/backdrift.ini"), QStringLiteral("General"));
        ASSERT_TRUE(ini.SetString(key, value));
    }

    // A later start that must end within 5 s (exit code -1 when it did not: it was held).
    ProgramRun within5s(const QStringList& args) { return RunProgram(environment(), args, 5000); }

    // Windows on screen titled exactly `title`.
    static int windowsTitled(const QString& title) { return int(VisibleWindows(title).size()); }
};

// One broken picture between good ones: whichever way the show goes, the next picture that can be
// shown becomes the wallpaper and the record; the desktop never turns black.
TEST_F(TrustProcessTest, ABrokenPictureIsPassedOverInEveryDirection)
{
    QByteArray noise(40000, '\0');
    quint32 seed = 99;
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    WriteFileBytes(pathAt(2), noise);
    startFirst();
    ASSERT_EQ(run({QStringLiteral("-goto"), QStringLiteral("2")}), 0);
    ASSERT_TRUE(WaitFor([&] { return rootShowsSlide(); }, 20s, 20ms));
    expectRootShows(1);

    EXPECT_EQ(run({QStringLiteral("-next")}), 0) << "forward";
    EXPECT_EQ(lastSlide(), 3);
    expectRootShows(3);

    setSetting(QStringLiteral("SlideDirection"), QStringLiteral("reverse"));
    EXPECT_EQ(run({QStringLiteral("-next")}), 0) << "reverse";
    EXPECT_EQ(lastSlide(), 1);
    expectRootShows(1);

    setSetting(QStringLiteral("SlideDirection"), QStringLiteral("random"));
    QSet<int> shown;
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(run({QStringLiteral("-next")}), 0) << "random";
        const int slide = lastSlide();
        EXPECT_NE(slide, 2);
        shown.insert(slide);
        expectRootShows(slide);
    }
    EXPECT_GE(shown.size(), 3) << "the draws go on over the others";
    const QByteArray log = m_env.readLog();
    EXPECT_TRUE(
        log.contains("WARN: slide 2 skipped: " + QFile::encodeName(pathAt(2)) + ": not a picture that can be decoded"));
    EXPECT_EQ(log.count("WARN: Some pictures of the slide list could not be shown"), 1) << "told once";
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

// A disk that is not mounted: thousands of slides whose files are gone are passed over by a check of
// each file, not by a change for each, at the start (the slide shown again) and at a change.
TEST_F(TrustProcessTest, PicturesOfADiskThatIsGoneArePassedOverAtOnce)
{
    {
        CSlidesDB database;
        ASSERT_TRUE(database.Load(m_env.userFolder() + QStringLiteral("/slidesdb")));
        QList<QByteArray> gone;
        for (int i = 0; i < 20000; ++i)
            gone << "/media/nodisk/Album/IMG_" + QByteArray::number(i) + ".jpg";
        ASSERT_EQ(database.AppendPaths(gone).added, 20000);
    }
    // The last change showed a slide of that disk, and this is a new session: the root holds another
    // picture, so the start shows the current slide again.
    setSetting(QStringLiteral("LastSlide"), QStringLiteral("7"));
    ASSERT_EQ(X11Check::Run(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#204060")}), 0);
    const int changesBefore = count("Begin slide change");
    startFirst();
    EXPECT_EQ(count("Begin slide change") - changesBefore, 1) << "the slide shown again at start";
    EXPECT_TRUE(rootShowsSlide());

    const int before = count("Begin slide change");
    const ProgramRun next = within5s({QStringLiteral("-goto"), QStringLiteral("6")});
    EXPECT_EQ(next.exitCode, 0) << next.errors.constData();
    EXPECT_EQ(count("Begin slide change") - before, 1) << "one change for 20,000 missing pictures";
    EXPECT_EQ(lastSlide(), 0) << "round the list to the first picture that is there";
    expectRootShows(0);
    EXPECT_TRUE(
        m_env.readLog().contains("WARN: slide 19999 skipped: /media/nodisk/Album/IMG_19994.jpg: the file is missing"));
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

// Nothing in the list can be shown: the wallpaper stays as it is, the record too, and the run that
// asked fails with one line saying why: a run of its own and a forwarded command line alike.
TEST_F(TrustProcessTest, AListOfOnlyBrokenPicturesKeepsTheWallpaper)
{
    ASSERT_EQ(run({QStringLiteral("-goto"), QStringLiteral("2"), QStringLiteral("-quit")}), 0);
    ASSERT_TRUE(rootShowsSlide());
    const xcb_pixmap_t before = X11Check::RootPixmap();
    const QByteArray clone = ReadFileBytes(m_env.userFolder() + QStringLiteral("/slide.bmp"));
    for (int position = 0; position < 5; ++position)
        QFile::remove(pathAt(position));

    const ProgramRun own = RunProgram(environment(), {QStringLiteral("-next"), QStringLiteral("-quit")});
    EXPECT_EQ(own.exitCode, 1) << own.errors.constData();
    QList<QByteArray> lines = OwnStderrLines(own.errors);
    ASSERT_EQ(lines.size(), 1) << own.errors.constData();
    EXPECT_TRUE(lines.first().contains("None of the 5 pictures")) << lines.first().constData();

    startFirst();
    const ProgramRun forwarded = within5s({QStringLiteral("-next")});
    EXPECT_EQ(forwarded.exitCode, 1);
    lines = OwnStderrLines(forwarded.errors);
    ASSERT_EQ(lines.size(), 1) << forwarded.errors.constData();
    EXPECT_TRUE(lines.first().contains("None of the 5 pictures")) << lines.first().constData();

    EXPECT_EQ(X11Check::RootPixmap(), before) << "the wallpaper was not touched";
    EXPECT_EQ(ReadFileBytes(m_env.userFolder() + QStringLiteral("/slide.bmp")), clone);
    EXPECT_TRUE(rootShowsSlide());
    EXPECT_EQ(lastSlide(), 1);
    EXPECT_EQ(m_running.back()->state(), QProcess::Running);

    // Forwarded with -quit (the scheduled job while the program runs): the failure reaches the job.
    const ProgramRun job = within5s({QStringLiteral("-next"), QStringLiteral("-quit")});
    EXPECT_EQ(job.exitCode, 1);
    lines = OwnStderrLines(job.errors);
    ASSERT_EQ(lines.size(), 1) << job.errors.constData();
    EXPECT_TRUE(lines.first().contains("None of the 5 pictures")) << lines.first().constData();
    EXPECT_TRUE(m_running.back()->waitForFinished(10000)) << "the instance ended";
}

// A failure box is shown without holding anything: a later start whose change fails returns at once
// with status 1 and the reason, again and again while the box stays open (one box, not a stack of
// them); once the fault is mended, the next change works.
TEST_F(TrustProcessTest, AFailureBoxDoesNotHoldLaterStarts)
{
    startFirst();
    const QString clone = m_env.userFolder() + QStringLiteral("/slide.bmp");
    QFile::remove(clone);
    ASSERT_TRUE(QDir().mkpath(clone + QStringLiteral("/in-the-way")));
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const ProgramRun next = within5s({QStringLiteral("-next")});
        EXPECT_EQ(next.exitCode, 1) << "ended within 5 s, failed";
        const QList<QByteArray> lines = OwnStderrLines(next.errors);
        ASSERT_EQ(lines.size(), 1) << next.errors.constData();
        EXPECT_TRUE(lines.first().contains("The user folder cannot be written")) << lines.first().constData();
        EXPECT_TRUE(lines.first().contains("the wallpaper stays as it is")) << lines.first().constData();
        EXPECT_TRUE(WaitFor([] { return windowsTitled(QStringLiteral("Backdrift Error")) == 1; }, 20s, 20ms))
            << "the box is showing, once";
    }
    EXPECT_EQ(m_running.back()->state(), QProcess::Running);

    QDir(clone).removeRecursively();
    const ProgramRun mended = within5s({QStringLiteral("-next")});
    EXPECT_EQ(mended.exitCode, 0) << mended.errors.constData();
    ASSERT_TRUE(WaitFor([&] { return rootShowsSlide(); }, 20s, 20ms));
    expectRootShows(lastSlide());
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

// A slide list that is no database any more (random bytes) or has lost its second half: it is
// moved aside, what can be read is saved, and with nothing saved it is built again from the picture
// folders of the location file, with no first-start wizard. One box says what happened and names
// the kept copy.
TEST_F(TrustProcessTest, ADamagedListIsToldAndBuiltAgainWithoutTheWizard)
{
    const QString database = m_env.userFolder() + QStringLiteral("/slidesdb");
    const QString folder = QFileInfo(pathAt(0)).path();
    WriteFileBytes(
        m_env.userFolder() + QStringLiteral("/locationdatabase.dat"), QFile::encodeName(folder) + "|true|true\r\n");
    QByteArray noise(64 * 1024, '\0');
    quint32 seed = 7;
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    const QByteArray good = ReadFileBytes(database);
    ASSERT_FALSE(good.isEmpty());
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {{"random bytes", noise}, {"cut in half", good.left(good.size() / 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& old : QDir(m_env.userFolder()).entryList({QStringLiteral("slidesdb*")}))
            QFile::remove(m_env.userFolder() + QLatin1Char('/') + old);
        WriteFileBytes(database, c.bytes);
        const qsizetype logBefore = m_env.readLog().size();

        startFirst();
        EXPECT_TRUE(WaitFor([] { return windowsTitled(QStringLiteral("Backdrift")) == 1; }, 20s, 20ms))
            << "the box is showing";
        const QByteArray log = m_env.readLog().mid(logBefore);
        EXPECT_FALSE(log.contains("configuration wizard requested")) << "no wizard";
        const QStringList kept = QDir(m_env.userFolder()).entryList({QStringLiteral("slidesdb.corrupt-*")});
        ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
        EXPECT_EQ(ReadFileBytes(m_env.userFolder() + QLatin1Char('/') + kept.first()), c.bytes) << "kept as it was";
        EXPECT_TRUE(log.contains("WARN: The slide list was damaged")) << log.constData();
        EXPECT_TRUE(log.contains("kept as " + kept.first().toUtf8())) << log.constData();
        {
            CSlidesDB list;
            ASSERT_TRUE(list.Load(database));
            EXPECT_EQ(list.Count(), 5) << "the list is back";
        }
        ASSERT_EQ(run({QStringLiteral("-goto"), QStringLiteral("3")}), 0);
        ASSERT_TRUE(WaitFor([&] { return rootShowsSlide(); }, 20s, 20ms));
        EXPECT_EQ(lastSlide(), 2);
        EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
        ASSERT_TRUE(m_running.back()->waitForFinished(10000));
    }
}

} // namespace
