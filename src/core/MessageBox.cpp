#include "MessageBox.h"

#include "Log.h"

#include <QList>
#include <QMutex>

namespace {

struct State
{
    QMutex mutex;
    MessageBox::Presenter presenter;
    QList<int> answers;
    bool environmentRead = false;
};

State& state()
{
    static State s;
    return s;
}

int parseAnswer(const QByteArray& word)
{
    const QByteArray w = word.trimmed().toLower();
    if (w == "yes")
        return MessageBox::IdYes;
    if (w == "no")
        return MessageBox::IdNo;
    if (w == "cancel")
        return MessageBox::IdCancel;
    return MessageBox::IdOk;
}

int firstButton(MessageBox::Buttons buttons)
{
    return buttons == MessageBox::Buttons::YesNo || buttons == MessageBox::Buttons::YesNoCancel ? MessageBox::IdYes
                                                                                                : MessageBox::IdOk;
}

} // namespace

namespace MessageBox {

void setPresenter(Presenter presenter)
{
    QMutexLocker lock(&state().mutex);
    state().presenter = std::move(presenter);
}

void setNextAnswers(const QList<int>& answers)
{
    QMutexLocker lock(&state().mutex);
    state().answers = answers;
    state().environmentRead = true;
}

int show(const Request& request)
{
    LogMessage("DEBUG: MessageBox \"%s\": %s", qUtf8Printable(request.caption), qUtf8Printable(request.text));
    Presenter presenter;
    {
        QMutexLocker lock(&state().mutex);
        State& s = state();
        if (!s.environmentRead) {
            s.environmentRead = true;
            const QByteArray preset = qgetenv("BACKDRIFT_MESSAGEBOX_ANSWERS");
            if (!preset.isEmpty()) {
                for (const QByteArray& word : preset.split(','))
                    s.answers.append(parseAnswer(word));
            }
        }
        if (!s.answers.isEmpty()) {
            const int answer = s.answers.takeFirst();
            LogMessage("DEBUG: MessageBox answered %d", answer);
            return answer;
        }
        presenter = s.presenter;
    }
    return presenter ? presenter(request) : firstButton(request.buttons);
}

} // namespace MessageBox
