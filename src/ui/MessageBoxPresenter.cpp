#include "ui/MessageBoxPresenter.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

bool CanShowBoxes()
{
    // Widgets exist only in a QApplication, and only on its thread.
    const QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<const QApplication*>(app) == nullptr || QThread::currentThread() != app->thread())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QMessageBox::Icon ToIcon(MessageBox::Icon icon)
{
    switch (icon) {
    case MessageBox::Icon::None:
        break;
    case MessageBox::Icon::Information:
        return QMessageBox::Information;
    case MessageBox::Icon::Warning:
        return QMessageBox::Warning;
    case MessageBox::Icon::Error:
        return QMessageBox::Critical;
    case MessageBox::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToButtons(MessageBox::Buttons buttons)
{
    switch (buttons) {
    case MessageBox::Buttons::Ok:
        break;
    case MessageBox::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageBox::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageBox::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton ToStandardButton(int answer)
{
    switch (answer) {
    case MessageBox::IdYes:
        return QMessageBox::Yes;
    case MessageBox::IdNo:
        return QMessageBox::No;
    case MessageBox::IdCancel:
        return QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

int ToAnswer(int button, MessageBox::Buttons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageBox::IdOk;
    case QMessageBox::Cancel:
        return MessageBox::IdCancel;
    case QMessageBox::Yes:
        return MessageBox::IdYes;
    case QMessageBox::No:
        return MessageBox::IdNo;
    default:
        return MessageBox::safeAnswer(buttons);
    }
}

} // namespace

std::optional<int> PresentMessageBox(const MessageBox::Request& request)
{
    if (!CanShowBoxes())
        return std::nullopt;
    // A hidden owner (a start with -hide) would take the box out of sight with it: then the box
    // stands alone, modal for the whole program.
    auto* owner = qobject_cast<QWidget*>(request.owner);
    QWidget* parent = owner != nullptr && owner->isVisible() ? owner->window() : nullptr;
    QMessageBox box(ToIcon(request.icon), request.caption, request.text, ToButtons(request.buttons), parent);
    box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box.setAccessibleName(request.caption);
    box.setAccessibleDescription(request.text);
    // Enter and Escape both give the safe answer: a key pressed by chance never removes anything.
    const QMessageBox::StandardButton safe = ToStandardButton(MessageBox::safeAnswer(request.buttons));
    box.setDefaultButton(safe);
    box.setEscapeButton(safe);
    for (QAbstractButton* button : box.buttons())
        button->setAccessibleName(QString(button->text()).remove(QLatin1Char('&')));
    // Nobody may have touched the program yet (a forwarded "-help"): ask for the front explicitly.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    return ToAnswer(box.exec(), request.buttons);
}

bool PresentNotice(const MessageBox::Request& request)
{
    if (!CanShowBoxes())
        return false;
    // One notice per caption at a time: a failure that comes back while its box is still open
    // brings that box to the front with the new text instead of stacking another.
    static QHash<QString, QPointer<QMessageBox>> openNotices;
    if (QMessageBox* shown = openNotices.value(request.caption)) {
        shown->setText(request.text);
        shown->setAccessibleDescription(request.text);
        shown->raise();
        return true;
    }
    auto* owner = qobject_cast<QWidget*>(request.owner);
    QWidget* parent = owner != nullptr && owner->isVisible() ? owner->window() : nullptr;
    QPointer<QMessageBox> box
        = new QMessageBox(ToIcon(request.icon), request.caption, request.text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setAccessibleName(request.caption);
    box->setAccessibleDescription(request.text);
    for (QAbstractButton* button : box->buttons())
        button->setAccessibleName(QString(button->text()).remove(QLatin1Char('&')));
    // A box standing alone goes with the window it speaks for.
    if (parent == nullptr && owner != nullptr)
        QObject::connect(owner, &QObject::destroyed, box, [box] { delete box.data(); });
    openNotices.insert(request.caption, box);
    box->show();
    box->raise();
    box->activateWindow();
    return true;
}

void InstallMessageBoxPresenter()
{
    MessageBox::setPresenter(&PresentMessageBox);
    MessageBox::setNoticePresenter(&PresentNotice);
}
