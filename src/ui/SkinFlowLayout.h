#pragma once

#include "core/Rect.h"

#include <QString>

// Places the controls of a layout file in file order: a normal flow that runs left to right and
// wraps at the content rectangle's right edge, and a system row at the top of the window.
// A pure computation, so layouts can be checked without a display.
class CSkinFlowLayout
{
public:
    struct Item
    {
        // Natural size: the bitmap's pixel size (a button's width already divided by 4), 0 x 0
        // without a bitmap.
        int naturalWidth = 0;
        int naturalHeight = 0;
        // The layout file's x, y, width and height; each is used only when greater than 0.
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        QString halign; // "LEFT", "CENTER", "RIGHT" in any case; anything else leaves x alone
        QString valign; // "TOP", "CENTER", "BOTTOM" in any case
        bool system = false;
    };

    // The client rectangle moved in by the window's margins. All zeros until a background sets it.
    void SetContent(const Rect& content) { m_content = content; }
    Rect GetContent() const { return m_content; }
    Rect GetNormalFlow() const { return m_normal; }
    Rect GetSystemFlow() const { return m_system; }

    // The rectangle of the next control; advances the flow it belongs to.
    Rect Place(const Item& item);

    // Top of every control of the system row.
    static constexpr int SystemRowTop = 3;

private:
    Rect m_content;
    Rect m_normal;
    Rect m_system;
};
