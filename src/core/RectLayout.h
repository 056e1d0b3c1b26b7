#pragma once

#include "core/Rect.h"

#include <QString>

#include <functional>

// Places an image rectangle within an area. The operations change the image rectangle in place
// and never the area. Used by the slide composer and by the skin reader.
class CRectLayout
{
public:
    CRectLayout(const Rect& area, Rect& image)
        : m_area(&area)
        , m_image(&image)
    {
    }
    void Set(const Rect& area, Rect& image)
    {
        m_area = &area;
        m_image = &image;
    }

    // Scales the image to fit the area with its aspect ratio kept; the result lies at the origin
    // (Center moves it into place).
    void Fit();
    // Moves the image so that its centre is the area's centre; the size stays.
    void Center();
    // Puts the image at a random position within the first width x height pixels from the origin;
    // a direction in which the image is as large as the area or larger gets position 0.
    void RandomPosition();
    // "LEFT"/"CENTER"/"RIGHT" and "TOP"/"CENTER"/"BOTTOM" in any case; other words leave that
    // direction alone.
    void Align(const QString& horizontal, const QString& vertical);
    void Stretch();

    // The random source used by RandomPosition: seeded with the time in seconds at every call, as
    // the C library's srand/rand. Tests may replace it.
    using RandomSource = std::function<int()>;
    static void SetRandomSourceForTests(RandomSource source);

private:
    const Rect* m_area;
    Rect* m_image;
};
