#pragma once

#include "ui/SysTrayIcon.h"

#include <QMenu>

#include <functional>

// The main window's tray icons: the application icon while the slide show runs, the paused icon
// while it is paused (one at a time), the program's menu on the right button and the main window
// on a double click. Every choice is a command number for the main window's dispatcher.
class CMainTrayIcon : public CSysTrayIcon
{
    Q_OBJECT
public:
    static constexpr int IconRunning = 1;
    static constexpr int IconPaused = 2;

    // `sendCommand` receives each command after the event that chose it has been handled (a menu
    // choice or a click never runs the main window's work inside the menu's own event handling).
    explicit CMainTrayIcon(std::function<void(int)> sendCommand, QObject* parent = nullptr);
    ~CMainTrayIcon() override;

    // Icons 1 and 2 with their tips; neither is shown yet.
    void CreateIcons();
    // Pausing hides icon 1 and shows icon 2; resuming the reverse.
    void ShowPaused(bool paused);

    // The icon shown for icon number 1 or 2 (a null icon for any other number).
    static QIcon IconOf(int number);
    static QString TipOf(int number);

    QMenu& Menu() { return m_menu; }

protected:
    void OnRButtonDown(int number, const QPoint& pos) override;
    void OnLButtonDown(int number, const QPoint& pos) override;
    void OnLButtonDblClk(int number, const QPoint& pos) override;
    // Middle button: Pause or Resume.
    void OnMButtonDown(int number, const QPoint& pos) override;
    // Wheel down: Next; up: Previous (one change per notch turned at once).
    void OnMouseWheel(int number, int steps) override;

private:
    void BuildMenu();
    void Send(int command);

    std::function<void(int)> m_sendCommand;
    QMenu m_menu;
    QAction* m_pause = nullptr; // "Pause", or "Resume" while paused
};
