#pragma once

// A rectangle as the program keeps it: signed left, top, right, bottom in pixels, right and bottom
// exclusive (width = right - left).
struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    // Centre with each halving truncated toward zero.
    int centerX() const { return (left + right) / 2; }
    int centerY() const { return (top + bottom) / 2; }
    void offset(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void deflate(const Rect& margin)
    {
        left += margin.left;
        top += margin.top;
        right -= margin.right;
        bottom -= margin.bottom;
    }
    // The common part (empty when they do not meet) and the smallest rectangle holding both.
    Rect intersected(const Rect& o) const
    {
        return {left > o.left ? left : o.left, top > o.top ? top : o.top, right < o.right ? right : o.right,
            bottom < o.bottom ? bottom : o.bottom};
    }
    Rect united(const Rect& o) const
    {
        return {left < o.left ? left : o.left, top < o.top ? top : o.top, right > o.right ? right : o.right,
            bottom > o.bottom ? bottom : o.bottom};
    }
    bool operator==(const Rect&) const = default;
};
