#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QPainter;

// A button bitmap: four pictures of equal width side by side (normal, hover, pressed and a fourth
// one this program never shows).
class CKbcBmp
{
public:
    static constexpr int PictureCount = 4;

    // False when the file cannot be decoded; the bitmap is then empty (all sizes 0).
    bool Load(const QString& path);
    // Paints picture `index` at (x, y); pixels of the colour `key` leave what the painter's device
    // already shows there.
    void Draw(QPainter& painter, int index, int x, int y, const QColor& key) const;
    // Picture `index` with its key-coloured pixels fully transparent.
    QImage Picture(int index, const QColor& key) const;

    bool IsEmpty() const { return m_image.isNull(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetPictureWidth() const { return m_pictureWidth; }

private:
    const QImage& Keyed(const QColor& key) const;

    QImage m_image;
    int m_width = 0;
    int m_height = 0;
    int m_pictureWidth = 0;
    // The whole strip with the key pixels transparent, made once per key colour.
    mutable QImage m_keyed;
    mutable QRgb m_keyedFor = 0;
};
