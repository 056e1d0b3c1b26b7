#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// Modal message boxes go through this one door. The user interface installs the presenter that
// shows real boxes; a box nobody can see gets the safe answer, never a "Yes".
namespace MessageBox {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum Answer { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };

struct Request
{
    QObject* owner = nullptr;
    QString text;
    QString caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

// Shows the box and returns the answer, or nothing when no person can see a box here (no display,
// a platform without a screen).
using Presenter = std::function<std::optional<int>(const Request&)>;

void setPresenter(Presenter presenter);

// Shows a box that only tells (OK alone) and returns at once, leaving it to the person; false when
// no person can see a box here.
using NoticePresenter = std::function<bool(const Request&)>;
void setNoticePresenter(NoticePresenter presenter);

// The answer when the box cannot be shown: OK for an OK-only box, No for Yes/No, else Cancel.
int safeAnswer(Buttons buttons);
const char* answerName(int answer);

// For in-process unit tests only: answers for the next boxes, consumed in order in place of a
// person. Each box answered this way is logged.
void setNextAnswers(const QList<int>& answers);

int show(const Request& request);

// A box that tells something and does not wait: the program goes on while it is open (a failure
// said while a forwarded command line or the timer must go on). Where no box can be shown it is
// logged and said on stderr.
void notify(const Request& request);

} // namespace MessageBox
