#include "core/RectLayout.h"

#include <cstdlib>
#include <ctime>

namespace {

// One source shared by all layouts; while it is empty, std::rand() supplies the numbers.
CRectLayout::RandomSource& randomSource()
{
    static CRectLayout::RandomSource source;
    return source;
}

} // namespace

void CRectLayout::SetRandomSourceForTests(RandomSource source)
{
    randomSource() = std::move(source);
}

void CRectLayout::Fit()
{
    const Rect& a = *m_area;
    Rect& i = *m_image;
    const int aW = a.width();
    const int aH = a.height();
    const int iW = i.width();
    const int iH = i.height();
    // Guards the divisions below; the image then stays unchanged.
    if (iW <= 0 || iH <= 0 || aH <= 0)
        return;
    const double p = iW * (1.0 / iH);
    const double q = static_cast<double>(aW) / aH;
    // The wider shape takes the full width, the narrower one the full height. In an area of
    // 0,0,1920,1080, a 2048x512 image becomes 0,300,1920,780 and a 512x512 image becomes
    // 420,0,1500,1080, so small images are enlarged too.
    if (p >= q) {
        const int h = static_cast<int>(aW * (static_cast<double>(iH) / iW));
        const int top = (aH - h) / 2;
        i = Rect {0, top, aW, top + h};
    } else {
        const int w = static_cast<int>((1.0 / iH) * iW * aH);
        const int left = (aW - w) / 2;
        i = Rect {left, 0, left + w, aH};
    }
}

void CRectLayout::Center()
{
    m_image->offset(m_area->centerX() - m_image->centerX(), m_area->centerY() - m_image->centerY());
}

void CRectLayout::RandomPosition()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    auto next = [] { return randomSource() ? randomSource()() : std::rand(); };
    const int rangeX = m_area->width() - m_image->width();
    const int rangeY = m_area->height() - m_image->height();
    // Both numbers are drawn whatever the ranges, so the sequence does not depend on the sizes.
    const int rx = next();
    const int ry = next();
    // A range of zero or less would break the remainder, so an image as wide as the area or wider
    // starts at 0. With a range of 100, a draw of 250 gives 50.
    const int x = rangeX > 0 ? rx % rangeX : 0;
    const int y = rangeY > 0 ? ry % rangeY : 0;
    m_image->offset(x - m_image->left, y - m_image->top);
}

// Each axis is handled separately, and an unknown word leaves its axis where it was.
void CRectLayout::Align(const QString& horizontal, const QString& vertical)
{
    const Rect& a = *m_area;
    Rect& i = *m_image;
    const int iW = i.width();
    const int iH = i.height();
    int left = i.left;
    int top = i.top;
    if (horizontal.compare(QLatin1String("LEFT"), Qt::CaseInsensitive) == 0)
        left = a.left;
    else if (horizontal.compare(QLatin1String("CENTER"), Qt::CaseInsensitive) == 0) {
        // Centres only an image that touches neither side edge; one that already shares an edge
        // with the area stays put. The vertical case works alike.
        if (i.left != a.left && i.right != a.right)
            left = (a.width() - iW) / 2;
    } else if (horizontal.compare(QLatin1String("RIGHT"), Qt::CaseInsensitive) == 0)
        left = a.right - iW;
    if (vertical.compare(QLatin1String("TOP"), Qt::CaseInsensitive) == 0)
        top = a.top;
    else if (vertical.compare(QLatin1String("CENTER"), Qt::CaseInsensitive) == 0) {
        if (i.top != a.top && i.bottom != a.bottom)
            top = (a.height() - iH) / 2;
    } else if (vertical.compare(QLatin1String("BOTTOM"), Qt::CaseInsensitive) == 0)
        top = a.bottom - iH;
    i = Rect {left, top, left + iW, top + iH};
}

// Takes over the area's exact rectangle, so unlike Fit() it does not keep the proportions.
void CRectLayout::Stretch()
{
    *m_image = *m_area;
}
