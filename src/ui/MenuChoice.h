#pragma once

class QAction;
class QMenu;
class QPoint;

// Runs `menu` at `at` (global position) and returns the entry chosen, whichever way it was chosen:
// the mouse, the keys, or an accessibility client pressing the entry's action (a screen reader),
// which QMenu::exec alone does not report. An entry of a sub-menu counts too. Null when the menu
// was closed without a choice.
QAction* ExecMenu(QMenu& menu, const QPoint& at);
