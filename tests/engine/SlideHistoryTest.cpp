// The history of the slides shown: its rules on a list of paths, and the slide show going back and
// forward through it against a real slide database, real pictures and the history file.
#include "engine/SlideHistory.h"
#include "base/Log.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "engine/ShownBefore.h"
#include "engine/SlideListEdits.h"
#include "engine/SlideShow.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/engine/SlideShowSettle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "test_engine_history";
    static char* argv[] = {name, nullptr};
    static QGuiApplication instance(argc, argv);
    return instance;
}

// A slide list of paths, as the history reads it.
struct Paths
{
    std::vector<QByteArray> paths;
    CSlideHistory::List list() const
    {
        return {[this](int position) { return paths[size_t(position)]; }, int(paths.size())};
    }
};

QList<QByteArray> pathsOf(const CSlideHistory& history)
{
    QList<QByteArray> out;
    for (const CSlideHistory::Entry& entry : history.Entries())
        out.append(entry.path);
    return out;
}

// Shows `path` at `position` as the show does after a change, carrying out `step` when given.
void show(CSlideHistory& history, const Paths& list, int position, std::optional<CSlideHistory::Step> step = {})
{
    history.Aim(step);
    history.Shown(list.paths[size_t(position)], position);
}

TEST(SlideHistoryTest, BackAndForwardWalkTheSlidesShownAndANewChangeDropsTheForwardPart)
{
    const Paths list {{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg", "/p/e.jpg"}};
    CSlideHistory history {QString()};
    history.Start(list.list(), 2);
    for (const int position : {4, 0, 3})
        show(history, list, position);
    ASSERT_EQ(pathsOf(history), QList<QByteArray>({"/p/c.jpg", "/p/e.jpg", "/p/a.jpg", "/p/d.jpg"}));
    EXPECT_FALSE(history.Forward(list.list())) << "nothing after the newest";

    // Back twice, then forward once: the steps name the entries and their positions.
    for (const auto& [index, position] : {std::pair {2, 0}, std::pair {1, 4}}) {
        const std::optional<CSlideHistory::Step> back = history.Back(list.list());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->index, index);
        EXPECT_EQ(back->position, position);
        show(history, list, back->position, back);
    }
    const std::optional<CSlideHistory::Step> forward = history.Forward(list.list());
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->position, 0);
    show(history, list, forward->position, forward);
    EXPECT_EQ(history.Cursor(), 2);
    EXPECT_EQ(history.Entries().size(), 4U) << "steps add nothing";

    // A change that is no step (a "go to") drops what lay ahead and goes at the end.
    show(history, list, 1);
    EXPECT_EQ(pathsOf(history), QList<QByteArray>({"/p/c.jpg", "/p/e.jpg", "/p/a.jpg", "/p/b.jpg"}));
    EXPECT_EQ(history.Cursor(), 3);

    // A step aimed at one slide that ended on another (its picture was skipped) is a new change.
    history.Aim(history.Back(list.list()));
    history.Shown(list.paths[3], 3);
    EXPECT_EQ(pathsOf(history).back(), "/p/d.jpg");
    EXPECT_EQ(history.Entries().size(), 5U);

    // Back past the oldest: the slide before it goes first.
    CSlideHistory fresh {QString()};
    fresh.Start(list.list(), 2);
    EXPECT_FALSE(fresh.Back(list.list()));
    show(fresh, list, 1, CSlideHistory::Step {-1, 1});
    EXPECT_EQ(pathsOf(fresh), QList<QByteArray>({"/p/b.jpg", "/p/c.jpg"}));
    EXPECT_EQ(fresh.Cursor(), 0);
    EXPECT_EQ(fresh.Forward(list.list())->position, 2);
}

TEST(SlideHistoryTest, KeepsTheLastHundredAndFollowsEditsOfTheList)
{
    Paths list;
    for (int i = 0; i < 130; ++i)
        list.paths.push_back("/p/" + QByteArray::number(i) + ".jpg");
    CSlideHistory history {QString()};
    history.Start(list.list(), 0);
    for (int i = 1; i < 130; ++i)
        show(history, list, i);
    ASSERT_EQ(history.Entries().size(), size_t(CSlideHistory::Capacity));
    EXPECT_EQ(history.Entries().front().path, "/p/30.jpg") << "the oldest went first";

    // Rows removed before the entries move them up; a removed slide leaves the history, and the
    // entry on the screen going makes the one before it stand in.
    list.paths.erase(list.paths.begin(), list.paths.begin() + 10); // "/p/0.jpg" .. "/p/9.jpg"
    list.paths.erase(list.paths.begin() + (128 - 10));             // "/p/128.jpg"
    list.paths.pop_back();                                         // "/p/129.jpg", on the screen
    history.Prune(list.list());
    ASSERT_EQ(history.Entries().size(), 98U);
    EXPECT_EQ(history.Entries().back().path, "/p/127.jpg");
    EXPECT_EQ(history.Entries().back().position, 117);
    EXPECT_EQ(history.Cursor(), 97);
    const std::optional<CSlideHistory::Step> back = history.Back(list.list());
    ASSERT_TRUE(back);
    EXPECT_EQ(list.paths[size_t(back->position)], "/p/126.jpg");

    // A list that no longer holds a slide of the history, met while stepping: passed over.
    list.paths.erase(list.paths.begin() + back->position);
    EXPECT_EQ(list.paths[size_t(history.Back(list.list())->position)], "/p/125.jpg");
}

TEST(SlideHistoryTest, TheFileKeepsEveryPathAsItsBytesAndAForeignFileIsNoHistory)
{
    const QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/slide-history");
    // Names may hold anything but '/' and NUL: spaces, '%', line breaks, bytes that are not UTF-8.
    const Paths list {{"/p/plain.jpg", "/p/two words.jpg", "/p/100%.jpg", "/p/line\nbreak.jpg", "/p/\xff\xfe.jpg"}};
    {
        CSlideHistory history {file};
        history.Start(list.list(), 0);
        for (int i = 1; i < 5; ++i)
            show(history, list, i);
        show(history, list, 3, history.Back(list.list()));
    }
    CSlideHistory again {file};
    again.Start(list.list(), 3);
    EXPECT_EQ(pathsOf(again), QList<QByteArray>(list.paths.begin(), list.paths.end()));
    EXPECT_EQ(again.Cursor(), 3) << "the entry on the screen is kept too";
    EXPECT_EQ(again.Forward(list.list())->position, 4);

    for (const QByteArray& foreign : {QByteArray(""), QByteArray("garbage\n0 /p/plain.jpg\n")}) {
        WriteFileBytes(file, foreign);
        CSlideHistory history {file};
        history.Start(list.list(), 2);
        EXPECT_EQ(pathsOf(history), QList<QByteArray>({"/p/100%.jpg"})) << foreign.constData();
    }
}

class ShowHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
        QDir(GetUserFolder(false)).removeRecursively();
        m_ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Manual")));
        ASSERT_TRUE(m_ini.SetBool(QStringLiteral("StartWithWindows"), false));
        ASSERT_TRUE(m_ini.SetInt(QStringLiteral("loglevel"), 2));
        QList<QByteArray> lines;
        for (int i = 0; i < 6; ++i) {
            const QString path = m_pictures.path() + QStringLiteral("/p%1.png").arg(i);
            QImage image(40 + i, 30, QImage::Format_RGB32);
            image.fill(qRgb(40 * i, 100, 200));
            ASSERT_TRUE(image.save(path));
            lines.append(QFile::encodeName(path));
        }
        CSlidesDB db;
        ASSERT_TRUE(db.Load(GetSlideDatabasePath()));
        ASSERT_TRUE(db.Import(lines, false, 50));
    }

    std::unique_ptr<CSlideShow> makeShow()
    {
        auto show = std::make_unique<CSlideShow>(m_host, m_ini, m_timer, m_clock);
        show->InitSlide();
        SettleShow(*show);
        return show;
    }

    static void step(CSlideShow& show, void (CSlideShow::*move)())
    {
        (show.*move)();
        SettleShow(show);
    }

    struct Host : ISlideShowHost
    {
        void UpdateSlideInfo(const QString&, const SlideInfo&) override { }
        void ShowPausedTrayIcon(bool) override { }
        void OnWizardLaunch(int) override { }
    };
    struct Timer : ISlideTimer
    {
        bool Start(unsigned) override { return true; }
        void Stop() override { }
    };
    struct Clock : IClock
    {
        std::int64_t Now() const override { return 1'800'000'000; }
    };

    QTemporaryDir m_pictures;
    CIniFile m_ini;
    Host m_host;
    Timer m_timer;
    Clock m_clock;
};

// In a random show "previous" goes back through what was shown and "next" forward again before it
// draws; the history outlives the process, and a slide taken off the list leaves it.
TEST_F(ShowHistoryTest, PreviousAndNextWalkTheSlidesShownAcrossARestartAndEdits)
{
    std::vector<int> shown;
    {
        auto show = makeShow();
        show->SetSlideDirection(QStringLiteral("random"));
        show->SeedRandom(6);
        shown.push_back(show->GetSlideCurrent());
        for (int i = 0; i < 4; ++i) {
            step(*show, &CSlideShow::GoToSlideNext);
            shown.push_back(show->GetSlideCurrent());
        }
        // The fixed clock and seed make the draws the same every run: five different slides.
        ASSERT_EQ(std::set<int>(shown.begin(), shown.end()).size(), 5U);
        for (int back = 1; back <= 3; ++back) {
            step(*show, &CSlideShow::GoToSlideShownBefore);
            EXPECT_EQ(show->GetSlideCurrent(), shown[shown.size() - 1 - size_t(back)]) << back;
        }
        step(*show, &CSlideShow::GoToSlideNext);
        EXPECT_EQ(show->GetSlideCurrent(), shown[2]) << "next goes forward through the history first";
    }

    // A new start: the same history, with the slide on the screen where it was.
    auto show = makeShow();
    EXPECT_EQ(show->GetSlideCurrent(), shown[2]);
    ASSERT_EQ(show->History().Entries().size(), 5U);
    EXPECT_EQ(show->History().Cursor(), 2);
    step(*show, &CSlideShow::GoToSlideShownBefore);
    EXPECT_EQ(show->GetSlideCurrent(), shown[1]);

    // The slide shown before this one leaves the list: "previous" passes over it, and the rows
    // after it that moved up are still found.
    CSlideListEdits edits([&show] { return show->SlidesDB(); });
    QObject::connect(&edits, &CSlideListEdits::slideListChanged, [&show] { show->OnSlideListChanged(); });
    QByteArray removed;
    QString style;
    show->GetSlideInfo(shown[0], removed, style);
    ASSERT_TRUE(edits.RemoveRows({shown[0]}));
    for (const CSlideHistory::Entry& entry : show->History().Entries())
        EXPECT_NE(entry.path, removed);
    EXPECT_EQ(show->History().Entries().size(), 4U);
    step(*show, &CSlideShow::GoToSlideNext);
    QByteArray path;
    show->GetSlideInfo(show->GetSlideCurrent(), path, style);
    EXPECT_EQ(path, show->History().Entries()[1].path) << "forward again to the slide shown third";

    // A "go to" after going back drops what lay ahead.
    step(*show, &CSlideShow::GoToSlideShownBefore);
    EXPECT_EQ(show->History().Cursor(), 0);
    show->GoToSlide((show->GetSlideCurrent() + 1) % show->GetSlideCount());
    SettleShow(*show);
    EXPECT_EQ(show->History().Entries().size(), 2U);
    EXPECT_EQ(show->History().Cursor(), 1);
}

// Going back to the slide shown before publishes the canvas kept of it (the same bytes), as long
// as what it was made from still holds; otherwise it is composed anew.
TEST_F(ShowHistoryTest, PreviousPublishesTheCanvasKeptWhileItStillMatches)
{
    auto show = makeShow();
    for (const bool rewritten : {false, true}) {
        show->GoToSlide(1);
        SettleShow(*show);
        const QByteArray first = ReadFileBytes(GetSlideClonePath());
        step(*show, &CSlideShow::GoToSlideNext);
        ASSERT_EQ(show->GetSlideCurrent(), 2);
        EXPECT_EQ(ReadFileBytes(CShownBefore::KeptPath()), first) << "the slide shown before is kept";
        if (rewritten) {
            QImage red(41, 30, QImage::Format_RGB32);
            red.fill(qRgb(250, 0, 0));
            ASSERT_TRUE(red.save(m_pictures.path() + QStringLiteral("/p1.png")));
        }
        LogForTests::Reset();
        const qint64 logStart = QFileInfo(GetLogFilePath()).size();
        step(*show, &CSlideShow::GoToSlideShownBefore);
        ASSERT_EQ(show->GetSlideCurrent(), 1) << rewritten;
        const QByteArray log = ReadFileBytes(GetLogFilePath()).mid(logStart);
        EXPECT_EQ(log.contains("Slide shown before, kept"), !rewritten) << rewritten;
        EXPECT_EQ(ReadFileBytes(GetSlideClonePath()) == first, !rewritten) << rewritten;
    }
}

} // namespace
