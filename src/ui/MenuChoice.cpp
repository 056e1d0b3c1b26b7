#include "ui/MenuChoice.h"

#include <QMenu>
#include <QPointer>

namespace {

// Every menu below `menu`, `menu` first.
void collectMenus(QMenu& menu, QList<QMenu*>& menus)
{
    menus.append(&menu);
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu(); sub != nullptr && !menus.contains(sub))
            collectMenus(*sub, menus);
    }
}

} // namespace

QAction* ExecMenu(QMenu& menu, const QPoint& at)
{
    QPointer<QAction> triggered;
    QList<QMenu*> menus;
    collectMenus(menu, menus);
    QList<QMetaObject::Connection> connections;
    for (QMenu* each : menus) {
        // An action pressed from outside the menu's own event handling leaves the menu open and
        // exec() without a result: close it with the choice.
        connections.append(QObject::connect(each, &QMenu::triggered, &menu, [&menu, &triggered](QAction* action) {
            triggered = action;
            menu.close();
        }));
    }
    QAction* chosen = menu.exec(at);
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    return chosen != nullptr ? chosen : triggered.data();
}
