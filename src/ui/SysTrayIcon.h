#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>
#include <vector>

class QMenu;

// Any number of status icons, each known by a small number, over QSystemTrayIcon (Qt picks
// StatusNotifierItem when the desktop runs a watcher, else the X11 system tray). The icons'
// mouse events become calls of the virtual handlers below.
class CSysTrayIcon : public QObject
{
    Q_OBJECT
public:
    // Longest tip the tray shows; longer tips are cut.
    static constexpr int MaxTipLength = 63;

    struct IconRecord
    {
        int number = 0;
        QIcon icon;
        QString tip;
        bool shown = false; // in the tray (ShowIcon) or not (created, or HideIcon)
        std::unique_ptr<QSystemTrayIcon> tray;
    };

    explicit CSysTrayIcon(QObject* parent = nullptr);
    // Removes every icon from the tray.
    ~CSysTrayIcon() override;

    // False when the number is taken (the first record stays); true and nothing added for a null
    // icon. The icon is not shown yet.
    bool CreateIcon(const QIcon& icon, int number, const QString& tip);
    // Adds the icon to the tray, or updates it there; false for an unknown number.
    bool ShowIcon(int number);
    // Removes the icon from the tray and keeps its record; false for an unknown number.
    bool HideIcon(int number);
    // Removes the icon from the tray and forgets it.
    void DeleteIcon(int number);
    // A message from the icon shown in the tray (a balloon, or the desktop's notification); false
    // when no icon is in a tray that can show one.
    bool ShowMessage(const QString& title, const QString& text);

    IconRecord* GetNotifyIconDataFromID(int number);
    const IconRecord* GetNotifyIconDataFromID(int number) const;
    bool CheckIfIconIDExists(int number) const;
    // True when the record was in the list; it is removed from the tray and freed.
    bool DeleteNotifyIconDataFromList(const IconRecord* record);
    // The icons' numbers in creation order.
    std::vector<int> IconNumbers() const;

    // Off (the default): this class writes no trace records.
    void SetTrace(bool on) { m_bTrace = on; }
    bool IsTrace() const { return m_bTrace; }

    // What a mouse event on icon `number` becomes (the pointer's position at that moment is passed
    // on). Qt reports no pointer moves over tray icons, so OnMouseMove is never called here.
    void OnSysTrayMsg(int number, QSystemTrayIcon::ActivationReason reason);

    // Opens `menu` at `pos` unless it is already open (the X11 tray opens the icons' own menu on
    // the right button before reporting the click).
    void OnContextMenu(QMenu& menu, const QPoint& pos);

protected:
    // The menu every icon offers its tray host (exported over D-Bus to StatusNotifierItem hosts,
    // which show it themselves); nullptr for none. The caller keeps it alive.
    void SetContextMenu(QMenu* menu);

    virtual void OnLButtonDown(int number, const QPoint& pos);
    virtual void OnRButtonDown(int number, const QPoint& pos);
    virtual void OnMButtonDown(int number, const QPoint& pos);
    virtual void OnLButtonUp(int number, const QPoint& pos);
    virtual void OnRButtonUp(int number, const QPoint& pos);
    virtual void OnMButtonUp(int number, const QPoint& pos);
    virtual void OnLButtonDblClk(int number, const QPoint& pos);
    virtual void OnRButtonDblClk(int number, const QPoint& pos);
    virtual void OnMButtonDblClk(int number, const QPoint& pos);
    virtual void OnMouseMove(int number, const QPoint& pos);
    // The wheel turned over the icon shown: `steps` up (> 0) or down (< 0), in notches. Only the X11
    // system tray reports it (a StatusNotifierItem host keeps its scrolling to itself here).
    virtual void OnMouseWheel(int number, int steps);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Remove(IconRecord& record);

    std::vector<std::unique_ptr<IconRecord>> m_icons;
    QMenu* m_menu = nullptr;
    bool m_bTrace = false;
    int m_wheelRest = 0; // eighths of a degree not yet a whole notch (a touchpad's small turns)
};
