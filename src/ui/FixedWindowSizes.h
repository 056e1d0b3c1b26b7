#pragma once

#include <QObject>

// On a tiling Wayland compositor (sway, river, niri) a window that may be resized is tiled: the
// main window's skin or a wizard page would be stretched over the screen. Installed on the
// application there, this gives every window of the program (not its menus or tool tips) its own
// size as a fixed size just before it shows, so the compositor floats it at that size.
class CFixedWindowSizes : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
