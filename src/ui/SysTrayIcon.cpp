/*
 * Turns the activations of several QSystemTrayIcon objects into virtual mouse handlers for a
 * subclass to override. Each icon is a record in m_icons, found by its number. CreateIcon makes a
 * hidden record, ShowIcon puts it in the tray, HideIcon takes it out and DeleteIcon frees it.
 * Clicks arrive through each tray object's activated signal, wheel turns through an event filter
 * on the application.
 */
#include "ui/SysTrayIcon.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QWheelEvent>

#include <algorithm>

// The class's trace records are switched off by default: the tray is asked often and says little.
#define TRAY_TRACE()                                                                                                   \
    do {                                                                                                               \
        if (m_bTrace)                                                                                                  \
            LOG_TRACE();                                                                                               \
    } while (false)

namespace {

// The length counts UTF-16 units. In a 70-unit tip whose unit 62 is a high surrogate, a cut at 63
// would split the pair, so 62 units are kept.
QString CutTip(const QString& tip)
{
    if (tip.size() <= CSysTrayIcon::MaxTipLength)
        return tip;
    int length = CSysTrayIcon::MaxTipLength;
    // Never half a character: a surrogate pair stays whole or goes whole.
    if (tip.at(length - 1).isHighSurrogate())
        --length;
    return tip.left(length);
}

// The first record with that number, or nullptr.
template <typename Records> auto Find(Records& records, int number)
{
    // Generic over the container so that the const and the non-const lookup share it. The raw
    // pointer stays good while the record is in the list: growth of the vector moves the
    // unique_ptr, not the record.
    const auto it = std::find_if(
        records.begin(), records.end(), [number](const auto& record) { return record->number == number; });
    return it != records.end() ? it->get() : nullptr;
}

} // namespace

CSysTrayIcon::CSysTrayIcon(QObject* parent)
    : QObject(parent)
{
    TRAY_TRACE();
    // QSystemTrayIcon reports no wheel; in the X11 system tray its icon is a small window of Qt's
    // own, whose wheel events are seen here.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->installEventFilter(this);
}

CSysTrayIcon::~CSysTrayIcon()
{
    TRAY_TRACE();
    for (const auto& record : m_icons)
        Remove(*record);
    m_icons.clear();
}

bool CSysTrayIcon::CreateIcon(const QIcon& icon, int number, const QString& tip)
{
    TRAY_TRACE();
    // Tested before the null icon, so a taken number gives false whatever the icon.
    if (CheckIfIconIDExists(number))
        return false;
    // No record is made here, so ShowIcon gives false for this number until a real icon is created
    // under it.
    if (icon.isNull())
        return true;
    auto record = std::make_unique<IconRecord>();
    record->number = number;
    record->icon = icon;
    record->tip = CutTip(tip);
    record->tray = std::make_unique<QSystemTrayIcon>(icon);
    record->tray->setToolTip(record->tip);
    record->tray->setContextMenu(m_menu);
    // The lambda keeps the number, not the record's address, and the connection ends with the tray
    // object or with this object, whichever goes first.
    connect(record->tray.get(), &QSystemTrayIcon::activated, this,
        [this, number](QSystemTrayIcon::ActivationReason reason) { OnSysTrayMsg(number, reason); });
    m_icons.push_back(std::move(record));
    return true;
}

bool CSysTrayIcon::ShowIcon(int number)
{
    TRAY_TRACE();
    IconRecord* record = GetNotifyIconDataFromID(number);
    if (record == nullptr)
        return false;
    // Icon and tip are taken from the record each time, so a change made through
    // GetNotifyIconDataFromID reaches the tray on the next call.
    record->tray->setIcon(record->icon);
    record->tray->setToolTip(record->tip);
    if (!record->shown)
        record->tray->show();
    record->shown = true;
    return true;
}

bool CSysTrayIcon::HideIcon(int number)
{
    TRAY_TRACE();
    IconRecord* record = GetNotifyIconDataFromID(number);
    if (record == nullptr)
        return false;
    Remove(*record);
    return true;
}

void CSysTrayIcon::DeleteIcon(int number)
{
    TRAY_TRACE();
    DeleteNotifyIconDataFromList(GetNotifyIconDataFromID(number));
}

bool CSysTrayIcon::ShowMessage(const QString& title, const QString& text)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return false;
    for (const auto& record : m_icons) {
        // Takes the first icon in creation order that is both marked shown and visible to Qt, and
        // asks for 15000 ms on screen.
        if (record->shown && record->tray && record->tray->isVisible()) {
            record->tray->showMessage(title, text, QSystemTrayIcon::Warning, 15000);
            return true;
        }
    }
    return false;
}

CSysTrayIcon::IconRecord* CSysTrayIcon::GetNotifyIconDataFromID(int number)
{
    TRAY_TRACE();
    return Find(m_icons, number);
}

const CSysTrayIcon::IconRecord* CSysTrayIcon::GetNotifyIconDataFromID(int number) const
{
    TRAY_TRACE();
    return Find(m_icons, number);
}

bool CSysTrayIcon::CheckIfIconIDExists(int number) const
{
    TRAY_TRACE();
    return GetNotifyIconDataFromID(number) != nullptr;
}

bool CSysTrayIcon::DeleteNotifyIconDataFromList(const IconRecord* record)
{
    TRAY_TRACE();
    const auto it = std::find_if(
        m_icons.begin(), m_icons.end(), [record](const auto& candidate) { return candidate.get() == record; });
    // A null or unknown pointer is only compared, never dereferenced, which lets DeleteIcon pass
    // on the result of a failed lookup.
    if (record == nullptr || it == m_icons.end())
        return false;
    // The erase destroys the record and its tray object, so pointers to it from
    // GetNotifyIconDataFromID are dead afterwards.
    Remove(**it);
    m_icons.erase(it);
    return true;
}

std::vector<int> CSysTrayIcon::IconNumbers() const
{
    std::vector<int> numbers;
    for (const auto& record : m_icons)
        numbers.push_back(record->number);
    return numbers;
}

void CSysTrayIcon::Remove(IconRecord& record)
{
    // The tray object stays, merely hidden; clearing the flag makes the next ShowIcon call show()
    // again.
    record.shown = false;
    record.tray->hide();
}

void CSysTrayIcon::SetContextMenu(QMenu* menu)
{
    TRAY_TRACE();
    // Kept for icons created later; the loop serves those that exist already.
    m_menu = menu;
    for (const auto& record : m_icons)
        record->tray->setContextMenu(menu);
}

void CSysTrayIcon::OnSysTrayMsg(int number, QSystemTrayIcon::ActivationReason reason)
{
    TRAY_TRACE();
    const QPoint pos = QCursor::pos();
    // Qt reports a click as one event: the button's down and up handlers run in turn.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        OnLButtonDown(number, pos);
        LogMessage(LogLevel::Info, "CSysTrayWnd::OnSysTrayMsg() WM_LBUTTONUP");
        OnLButtonUp(number, pos);
        break;
    case QSystemTrayIcon::DoubleClick:
        OnLButtonDblClk(number, pos);
        break;
    case QSystemTrayIcon::Context:
        OnRButtonDown(number, pos);
        OnRButtonUp(number, pos);
        break;
    case QSystemTrayIcon::MiddleClick:
        OnMButtonDown(number, pos);
        LogMessage(LogLevel::Info, "CSysTrayWnd::OnSysTrayMsg() WM_MBUTTONUP");
        OnMButtonUp(number, pos);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void CSysTrayIcon::OnContextMenu(QMenu& menu, const QPoint& pos)
{
    TRAY_TRACE();
    if (!menu.isVisible())
        menu.popup(pos);
}

bool CSysTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees events of the whole application, so the cheap type test comes first.
    // QSystemTrayIconSys is internal to Qt, so it is recognised by its class name.
    if (event->type() == QEvent::Wheel && watched->isWidgetType()
        && qstrcmp(watched->metaObject()->className(), "QSystemTrayIconSys") == 0) {
        // Turns add up until they make a notch of 120. Three turns of 50 leave 50, then 100, then
        // give one step with 30 left over. Division and remainder round toward zero, so -150 gives
        // -1 step and leaves -30.
        m_wheelRest += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int steps = m_wheelRest / QWheelEvent::DefaultDeltasPerStep;
        m_wheelRest %= QWheelEvent::DefaultDeltasPerStep;
        if (steps != 0) {
            for (const auto& record : m_icons) {
                if (record->shown) {
                    OnMouseWheel(record->number, steps);
                    break;
                }
            }
        }
        // Part notches are consumed as well, since they are already counted.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CSysTrayIcon::OnMouseWheel(int, int) { }
void CSysTrayIcon::OnLButtonDown(int, const QPoint&) { }
void CSysTrayIcon::OnRButtonDown(int, const QPoint&) { }
void CSysTrayIcon::OnMButtonDown(int, const QPoint&) { }
void CSysTrayIcon::OnLButtonUp(int, const QPoint&) { }
void CSysTrayIcon::OnRButtonUp(int, const QPoint&) { }
void CSysTrayIcon::OnMButtonUp(int, const QPoint&) { }
void CSysTrayIcon::OnLButtonDblClk(int, const QPoint&) { }
void CSysTrayIcon::OnRButtonDblClk(int, const QPoint&) { }
void CSysTrayIcon::OnMButtonDblClk(int, const QPoint&) { }
void CSysTrayIcon::OnMouseMove(int, const QPoint&) { }
