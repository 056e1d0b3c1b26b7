#pragma once

class QWidget;

// Where the windows that belong to the main window (the wizard's pages, the slides dialog) are
// placed: beside it, inside the visible desktop.
class IChildPlacement
{
public:
    virtual ~IChildPlacement() = default;
    // Places `child` beside the main window; nothing happens without a child, nor where the
    // compositor places every window (Wayland).
    virtual void AlignChildWindow(QWidget* child, bool noVerticalPlacement) = 0;
};
