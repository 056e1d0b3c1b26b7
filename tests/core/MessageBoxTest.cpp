// A box nobody can see gets the safe answer and says so in the log; a test answers in place of a
// person only through setNextAnswers.
#include "core/MessageBox.h"
#include "base/Log.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "tests/common/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Presenter, waiting answers and log state are shared by the whole process, so the fixture clears
// them after each test. Level 1 is the lowest that writes the warnings the tests look for.
class MessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(GetLogFilePath());
        CIniFile ini;
        ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
        ASSERT_TRUE(ini.SetInt(QStringLiteral("loglevel"), 1));
        LogForTests::Reset();
    }
    void TearDown() override
    {
        // A presenter may refer to a test's local variables, as the one with the list of captions
        // does, so it must not outlive the test.
        MessageBox::setPresenter({});
        MessageBox::setNextAnswers({});
        LogForTests::Reset();
    }
    static QByteArray log() { return ReadFileBytes(GetLogFilePath()); }
};

// The expected answer is the one that agrees to nothing: Cancel where there is one, otherwise No,
// and OK for a box that has no other button.
TEST_F(MessageBoxTest, ABoxNobodyCanSeeGetsTheSafeAnswerAndIsLogged)
{
    const struct
    {
        MessageBox::Buttons buttons;
        int answer;
        const char* name;
    } cases[] = {
        {MessageBox::Buttons::Ok, MessageBox::IdOk, "OK"},
        {MessageBox::Buttons::OkCancel, MessageBox::IdCancel, "Cancel"},
        {MessageBox::Buttons::YesNo, MessageBox::IdNo, "No"},
        {MessageBox::Buttons::YesNoCancel, MessageBox::IdCancel, "Cancel"},
    };
    // Without a presenter (a process without a user interface), and with one that declines (no
    // screen anybody can see).
    for (const bool declining : {false, true}) {
        // The presenter stays installed once set, so the pass without one has to come first. An
        // empty optional means that it declines to answer.
        if (declining)
            MessageBox::setPresenter([](const MessageBox::Request&) { return std::optional<int>(); });
        for (int i = 0; i < 4; ++i) {
            const auto& c = cases[i];
            // The log is not emptied between the boxes. A caption of its own for each box lets the
            // count of 1 below prove that it was logged exactly once.
            const QString caption = QStringLiteral("Box %1 %2").arg(declining).arg(i);
            EXPECT_EQ(MessageBox::show({nullptr, QStringLiteral("Remove everything?"), caption, c.buttons}), c.answer)
                << qPrintable(caption);
            const QByteArray line
                = "WARN: no message box can be shown: \"" + caption.toUtf8() + "\" answered " + c.name + "\r\n";
            EXPECT_EQ(log().count(line), 1) << line.constData() << log().constData();
        }
    }
}

// Waiting answers are used in their order, one for each call, and the presenter is not asked while
// one is left. The third call finds none and reaches the presenter.
TEST_F(MessageBoxTest, ThePresenterAnswersUnlessATestAnswersFirst)
{
    QStringList shown;
    MessageBox::setPresenter([&shown](const MessageBox::Request& request) {
        shown << request.caption;
        // Yes differs from both waiting answers, so the result tells which source gave it.
        return std::optional<int>(MessageBox::IdYes);
    });
    MessageBox::setNextAnswers({MessageBox::IdNo, MessageBox::IdCancel});
    const MessageBox::Request request {
        nullptr, QStringLiteral("text"), QStringLiteral("Q"), MessageBox::Buttons::YesNoCancel};
    EXPECT_EQ(MessageBox::show(request), MessageBox::IdNo);
    EXPECT_EQ(MessageBox::show(request), MessageBox::IdCancel);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(MessageBox::show(request), MessageBox::IdYes) << "the answers are used up";
    EXPECT_EQ(shown, QStringList {QStringLiteral("Q")});
    // The warning is for boxes without an answer; neither a waiting answer nor the presenter's may
    // cause it.
    EXPECT_FALSE(log().contains("no message box can be shown"));
}

} // namespace
