/*
 * Fixes the size of top-level windows as their Show event passes through, and hands every event on
 * to its receiver.
 */
#include "ui/FixedWindowSizes.h"

#include <QEvent>
#include <QWidget>

bool CFixedWindowSizes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        const bool ownWindow = window->isWindow() && type != Qt::Popup && type != Qt::ToolTip
            && type != Qt::SplashScreen && type != Qt::Desktop;
        // Equal minimum and maximum mean the size is fixed already.
        if (ownWindow && window->minimumSize() != window->maximumSize())
            window->setFixedSize(window->size());
    }
    return QObject::eventFilter(watched, event);
}
