#include "ui/MainTrayIcon.h"

#include <QGuiApplication>

#include "base/Log.h"
#include "core/Commands.h"
#include "core/Strings.h"
#include "ui/AppIcons.h"
#include "ui/PictureMenu.h"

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
    // m_menu is destroyed before the base class destructor runs, so removing the icons cannot be
    // left to that destructor.
    LOG_TRACE();
    // The icons go before the menu they offer.
    for (const int number : IconNumbers())
        DeleteIcon(number);
}

QIcon CMainTrayIcon::IconOf(int number)
{
    if (number == IconRunning)
        return LoadAppIcon(Icon::App);
    if (number == IconPaused)
        return LoadAppIcon(Icon::Paused);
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
            LogMessage(LogLevel::Warning, "WARN: tray icon %d exists already", number);
    }
}

void CMainTrayIcon::ShowPaused(bool paused)
{
    LOG_TRACE();
    HideIcon(paused ? IconRunning : IconPaused);
    ShowIcon(paused ? IconPaused : IconRunning);
    m_pause->setText(LoadString(paused ? Str::ResumeItem : Str::PauseItem));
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
    // An entry pressed through the accessibility bus leaves the menu open (its own handling closes
    // it only for the mouse and the keys): close it with the choice.
    connect(&m_menu, &QMenu::triggered, &m_menu, &QMenu::close);
    const auto add = [this](const QString& text, int command) {
        // Screen readers name a menu item by its text.
        QAction* action = m_menu.addAction(text);
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { Send(command); });
        return action;
    };
    // The picture on the screen first: what a person reaches for most.
    add(LoadString(Str::NextItem), Cmd::Next);
    add(LoadString(Str::PreviousItem), Cmd::Previous);
    m_pause = add(LoadString(Str::PauseItem), Cmd::Pause);
    QMenu* picture = AddCurrentPictureMenu(m_menu);
    connect(picture, &QMenu::triggered, this, [this](QAction* action) { Send(action->data().toInt()); });
    connect(picture, &QMenu::triggered, &m_menu, &QMenu::close);
    m_menu.addSeparator();
    for (const auto& item : items) {
        if (item.text == nullptr)
            m_menu.addSeparator();
        else
            add(QString::fromLatin1(item.text), item.command);
    }
}

void CMainTrayIcon::Send(int command)
{
    LogMessage(LogLevel::Info, "DEBUG: tray command %d", command);
    QMetaObject::invokeMethod(
        this,
        [this, command] {
            if (m_sendCommand)
                m_sendCommand(command);
        },
        Qt::QueuedConnection);
}

namespace {

// A Wayland client cannot place a menu of its own beside the panel's icon: hosts that show menus
// (waybar, KDE, newer swaybar) draw the exported one themselves; where one asks us instead (the
// swaybar of Debian 12), the main window offers every command of the menu.
bool menusFromTheIcon()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

void CMainTrayIcon::OnRButtonDown(int number, const QPoint& pos)
{
    LOG_TRACE();
    Q_UNUSED(number);
    if (menusFromTheIcon())
        OnContextMenu(m_menu, pos);
    else
        Send(Cmd::ShowMainWindow);
}

void CMainTrayIcon::OnLButtonDown(int number, const QPoint& pos)
{
    LOG_TRACE();
    Q_UNUSED(number);
    Q_UNUSED(pos);
    // A host that reports one activation for a click (StatusNotifierItem on Wayland) never sends a
    // double click.
    if (!menusFromTheIcon())
        Send(Cmd::ShowMainWindow);
}

void CMainTrayIcon::OnMButtonDown(int number, const QPoint& pos)
{
    LOG_TRACE();
    Q_UNUSED(number);
    Q_UNUSED(pos);
    Send(Cmd::Pause);
}

void CMainTrayIcon::OnMouseWheel(int number, int steps)
{
    LOG_TRACE();
    Q_UNUSED(number);
    // A quick spin is one change: the slides would otherwise pile up behind each other.
    Send(steps < 0 ? Cmd::Next : Cmd::Previous);
}

void CMainTrayIcon::OnLButtonDblClk(int number, const QPoint& pos)
{
    LOG_TRACE();
    Q_UNUSED(number);
    Q_UNUSED(pos);
    Send(Cmd::ShowMainWindow);
}
