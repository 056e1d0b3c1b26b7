#include "core/MessageBox.h"

#include "base/Log.h"

#include <QMutex>

#include <cstdio>

namespace {

struct State
{
    QMutex mutex;
    MessageBox::Presenter presenter;
    MessageBox::NoticePresenter noticePresenter;
    QList<int> answers;
};

State& state()
{
    // Built on first use, so it is ready even for a call made during static initialization.
    static State s;
    return s;
}

} // namespace

namespace MessageBox {

void setPresenter(Presenter presenter)
{
    QMutexLocker lock(&state().mutex);
    state().presenter = std::move(presenter);
}

void setNoticePresenter(NoticePresenter presenter)
{
    QMutexLocker lock(&state().mutex);
    state().noticePresenter = std::move(presenter);
}

void setNextAnswers(const QList<int>& answers)
{
    QMutexLocker lock(&state().mutex);
    state().answers = answers;
}

int safeAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return IdOk;
    case Buttons::YesNo:
        return IdNo;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
        break;
    }
    // Also reached by a value outside the enumeration.
    return IdCancel;
}

const char* answerName(int answer)
{
    switch (answer) {
    case IdOk:
        return "OK";
    case IdCancel:
        return "Cancel";
    case IdYes:
        return "Yes";
    case IdNo:
        return "No";
    default:
        return "?";
    }
}

int show(const Request& request)
{
    LogMessage(
        LogLevel::Info, "DEBUG: MessageBox \"%s\": %s", qUtf8Printable(request.caption), qUtf8Printable(request.text));
    Presenter presenter;
    {
        QMutexLocker lock(&state().mutex);
        State& s = state();
        if (!s.answers.isEmpty()) {
            const int answer = s.answers.takeFirst();
            LogMessage(LogLevel::Info, "DEBUG: MessageBox answered %s by the test", answerName(answer));
            return answer;
        }
        presenter = s.presenter;
    }
    // Shown outside the lock: the box runs an event loop, and a box may open another.
    if (const std::optional<int> answer = presenter ? presenter(request) : std::nullopt) {
        LogMessage(LogLevel::Info, "DEBUG: MessageBox answered %s", answerName(*answer));
        return *answer;
    }
    const int answer = safeAnswer(request.buttons);
    LogMessage(LogLevel::Warning, "WARN: no message box can be shown: \"%s\" answered %s",
        qUtf8Printable(request.caption), answerName(answer));
    // A person at a terminal learns why nothing happened.
    std::fprintf(stderr, "backdrift: no message box can be shown: \"%s\" answered %s\n",
        qUtf8Printable(request.caption), answerName(answer));
    return answer;
}

void notify(const Request& request)
{
    LogMessage(LogLevel::Info, "DEBUG: MessageBox \"%s\" (not waited for): %s", qUtf8Printable(request.caption),
        qUtf8Printable(request.text));
    NoticePresenter presenter;
    {
        QMutexLocker lock(&state().mutex);
        presenter = state().noticePresenter;
    }
    if (presenter && presenter(request))
        return;
    LogMessage(LogLevel::Warning, "WARN: no message box can be shown: \"%s\"", qUtf8Printable(request.caption));
    std::fprintf(stderr, "backdrift: %s\n", qUtf8Printable(request.text));
}

} // namespace MessageBox
