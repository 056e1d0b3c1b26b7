#include "MainTrayIcon.h"

#include "Commands.h"
#include "Log.h"

#include <QPainter>
#include <QPixmap>

namespace {

// TEMPORARY stand-in for LoadAppIcon(200) and LoadAppIcon(210) (src/ui/AppIcons.h, drawn in
// parallel): a blue disc for the running show, a grey disc with pause bars for the paused one.
// Replace this function's callers with LoadAppIcon once it is on main.
QIcon StandInAppIcon(int resource)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(resource == 200 ? QColor(30, 110, 220) : QColor(150, 150, 150));
        painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
        if (resource == 210) {
            painter.setBrush(Qt::white);
            const qreal bar = size / 6.0;
            painter.drawRect(QRectF(size * 0.3, size * 0.25, bar, size * 0.5));
            painter.drawRect(QRectF(size * 0.7 - bar, size * 0.25, bar, size * 0.5));
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

CMainTrayIcon::CMainTrayIcon(std::function<void(int)> sendCommand, QObject* parent)
    : CSysTrayIcon(parent)
    , m_sendCommand(std::move(sendCommand))
{
    LOG_TRACE();
    BuildMenu();
    // StatusNotifierItem hosts show the menu themselves: it must be known before any icon shows.
    SetContextMenu(&m_menu);
}

CMainTrayIcon::~CMainTrayIcon()
{
    LOG_TRACE();
    // The icons go before the menu they offer.
    for (const int number : IconNumbers())
        DeleteIcon(number);
}

QIcon CMainTrayIcon::IconOf(int number)
{
    if (number == IconRunning)
        return StandInAppIcon(200);
    if (number == IconPaused)
        return StandInAppIcon(210);
    return {};
}

QString CMainTrayIcon::TipOf(int number)
{
    if (number == IconRunning)
        return QStringLiteral("Backdrift");
    if (number == IconPaused)
        return QStringLiteral("Backdrift - Paused");
    return {};
}

void CMainTrayIcon::CreateIcons()
{
    LOG_TRACE();
    for (const int number : {IconRunning, IconPaused}) {
        if (!CreateIcon(IconOf(number), number, TipOf(number)))
            LogMessage("WARN: tray icon %d exists already", number);
    }
}

void CMainTrayIcon::ShowPaused(bool paused)
{
    LOG_TRACE();
    HideIcon(paused ? IconRunning : IconPaused);
    ShowIcon(paused ? IconPaused : IconRunning);
}

void CMainTrayIcon::BuildMenu()
{
    const struct
    {
        const char* text; // nullptr: a separator
        int command;
    } items[] = {
        {"Show", Cmd::ShowMainWindow},
        {nullptr, 0},
        {"Slides", Cmd::ConfigSlides},
        {"Schedule", Cmd::ConfigSchedule},
        {"Style", Cmd::ConfigStyle},
        {nullptr, 0},
        {"About Backdrift", Cmd::About},
        {nullptr, 0},
        {"Shutdown Backdrift", Cmd::Shutdown},
    };
    m_menu.setAccessibleName(QStringLiteral("Backdrift"));
    for (const auto& item : items) {
        if (item.text == nullptr) {
            m_menu.addSeparator();
            continue;
        }
        // Screen readers name a menu item by its text.
        QAction* action = m_menu.addAction(QString::fromLatin1(item.text));
        action->setData(item.command);
        connect(action, &QAction::triggered, this, [this, command = item.command] { Send(command); });
    }
}

void CMainTrayIcon::Send(int command)
{
    LogMessage("DEBUG: tray command %d", command);
    QMetaObject::invokeMethod(
        this,
        [this, command] {
            if (m_sendCommand)
                m_sendCommand(command);
        },
        Qt::QueuedConnection);
}

void CMainTrayIcon::OnRButtonDown(int number, const QPoint& pos)
{
    LOG_TRACE();
    Q_UNUSED(number);
    OnContextMenu(m_menu, pos);
}

void CMainTrayIcon::OnLButtonDblClk(int number, const QPoint& pos)
{
    LOG_TRACE();
    Q_UNUSED(number);
    Q_UNUSED(pos);
    Send(Cmd::ShowMainWindow);
}
