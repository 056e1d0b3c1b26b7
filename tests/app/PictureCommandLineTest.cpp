// The options on the picture on the screen and -previous, each as a run of its own that ends
// ("-quit") and handed to a running instance by a later start: exit status 0 when done, 1 with a
// line on stderr when not; "-trash" where nobody can be asked removes nothing unless "-yes" came.
#include "core/IniFile.h"
#include "tests/app/PictureActionsFixture.h"

using namespace std::chrono_literals;

namespace {

class PictureCommandLineTest : public PictureActionsFixture
{
protected:
    void expectDone(const ProgramRun& run, const char* what) const
    {
        EXPECT_EQ(run.exitCode, 0) << what << ": " << run.errors.constData();
        EXPECT_TRUE(OwnStderrLines(run.errors).isEmpty()) << what << ": " << run.errors.constData();
    }

    // A favorites folder that cannot be made: below a plain file.
    void breakFavorites() const
    {
        WriteFileBytes(m_env.root() + QStringLiteral("/plain"), "a file");
        CIniFile ini;
        ini.Init(m_env.userFolder() + QStringLiteral("/backdrift.ini"), QStringLiteral("General"));
        ASSERT_TRUE(
            ini.SetString(QStringLiteral("FavoritesFolder"), m_env.root() + QStringLiteral("/plain/favorites")));
    }
};

TEST_F(PictureCommandLineTest, EachOptionInARunOfItsOwn)
{
    // -next, then -previous in a later run: the history outlives the process.
    const int first = lastSlide();
    expectDone(run({QStringLiteral("-next"), QStringLiteral("-quit")}), "-next -quit");
    const int next = lastSlide();
    ASSERT_NE(next, first);
    expectDone(run({QStringLiteral("-previous"), QStringLiteral("-quit")}), "-previous -quit");
    EXPECT_EQ(lastSlide(), first);
    EXPECT_EQ(shown(), first) << "the root shows the slide shown before";
    expectDone(run({QStringLiteral("-pause"), QStringLiteral("-quit")}), "-pause -quit");
    expectDone(run({QStringLiteral("-resume"), QStringLiteral("-quit")}), "-resume -quit");

    const QString path = picture(first);
    const QByteArray bytes = ReadFileBytes(path);
    expectDone(run({QStringLiteral("-favorite"), QStringLiteral("-quit")}), "-favorite -quit");
    EXPECT_EQ(ReadFileBytes(favorites() + QLatin1Char('/') + QFileInfo(path).fileName()), bytes);
    expectDone(run({QStringLiteral("-open"), QStringLiteral("-quit")}), "-open -quit");
    EXPECT_TRUE(viewedFiles().contains(path)) << "the viewer had the picture before the program ended";

    // Nobody to ask: No, and nothing goes; with -yes nobody is asked.
    const QStringList offscreen
        = WithoutVariables(environment(),
              {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")})
        + QStringList {QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    const ProgramRun unasked = run({QStringLiteral("-trash"), QStringLiteral("-quit")}, offscreen);
    EXPECT_EQ(unasked.exitCode, 0) << unasked.errors.constData();
    EXPECT_EQ(OwnStderrLines(unasked.errors),
        QList<QByteArray> {"backdrift: no message box can be shown: \"Move to Trash\" answered No"});
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_EQ(slides().size(), 4);
    expectDone(run({QStringLiteral("-trash"), QStringLiteral("-quit"), QStringLiteral("-yes")}, offscreen),
        "-trash -quit -yes, offscreen");
    expectTrashed(path, bytes);
    EXPECT_EQ(slides().size(), 3);

    // A failure: status 1 and one line that says what.
    breakFavorites();
    const ProgramRun failed = run({QStringLiteral("-favorite"), QStringLiteral("-quit")});
    EXPECT_EQ(failed.exitCode, 1);
    const QList<QByteArray> lines = OwnStderrLines(failed.errors);
    ASSERT_EQ(lines.size(), 1) << failed.errors.constData();
    EXPECT_TRUE(lines.front().contains("could not be copied to the favorites folder")) << lines.front().constData();
}

TEST_F(PictureCommandLineTest, EachOptionHandedToTheRunningInstance)
{
    startFirst();
    const int first = lastSlide();
    expectDone(run({QStringLiteral("-next")}), "-next");
    const int next = lastSlide();
    ASSERT_NE(next, first);
    expectDone(run({QStringLiteral("-previous")}), "-previous");
    EXPECT_EQ(lastSlide(), first);
    EXPECT_TRUE(WaitForEvents([&] { return shown() == first; })) << "the root shows the slide shown before";

    // Paused, -next changes nothing; resumed, it does (forward through the history first).
    expectDone(run({QStringLiteral("-pause")}), "-pause");
    expectDone(run({QStringLiteral("-next")}), "-next while paused");
    EXPECT_EQ(lastSlide(), first);
    expectDone(run({QStringLiteral("-resume")}), "-resume");
    expectDone(run({QStringLiteral("-next")}), "-next resumed");
    EXPECT_EQ(lastSlide(), next);
    expectDone(run({QStringLiteral("-previous")}), "-previous");

    const QString path = picture(first);
    const QByteArray bytes = ReadFileBytes(path);
    expectDone(run({QStringLiteral("-favorite")}), "-favorite");
    EXPECT_EQ(ReadFileBytes(favorites() + QLatin1Char('/') + QFileInfo(path).fileName()), bytes);
    expectDone(run({QStringLiteral("-open")}), "-open");
    EXPECT_TRUE(WaitForEvents([&] { return viewedFiles().contains(path); }));
    expectDone(run({QStringLiteral("-yes"), QStringLiteral("-trash")}), "-yes -trash");
    expectTrashed(path, bytes);
    EXPECT_TRUE(WaitForEvents([&] { return shown() >= 0 && shown() != first; })) << "the next slide is shown";

    breakFavorites();
    expectDone(run({QStringLiteral("-reload")}), "-reload");
    const ProgramRun failed = run({QStringLiteral("-favorite")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(OwnStderrLines(failed.errors).size(), 1) << failed.errors.constData();
    expectDone(run({QStringLiteral("-quit")}), "-quit");
}

} // namespace
