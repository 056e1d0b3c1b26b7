#pragma once

#include <QString>

#include <functional>

class QObject;

// Modal message boxes go through this one door, so that tests can answer them without a person:
// in process with MessageBox::setNextAnswers, across processes with the environment variable
// BACKDRIFT_MESSAGEBOX_ANSWERS ("yes,no,ok"; one answer per box, in order).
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

using Presenter = std::function<int(const Request&)>;

// The user interface installs the presenter that shows real boxes. Without one (or without a
// display) a box answers with its first button.
void setPresenter(Presenter presenter);

// Answers for the next boxes, consumed in order; each box shown is logged.
void setNextAnswers(const QList<int>& answers);

int show(const Request& request);

} // namespace MessageBox
