#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

#include <vector>

// Receives the rows of a stored picture from top to bottom and places them in the picture as
// shown, its EXIF orientation applied as Qt applies it (mirror and flip, then a quarter turn
// clockwise). A decoder writes into it instead of turning the whole decoded picture afterwards,
// which would take a second buffer of the picture's size and a pass over both.
//
// Rows of a turned picture become columns: they gather in a strip of a few rows, which is then
// written a short run per shown row, so the writes stay in the cache lines they fill.
class COrientedRows
{
public:
    // `stored`: the size of what is decoded (stored orientation); `format` one of 32 bits a pixel.
    // The image is null when it could not be allocated.
    COrientedRows(
        const QSize& stored, QImageIOHandler::Transformations transform, QImage::Format format = QImage::Format_RGB32);

    bool IsNull() const { return m_image.isNull(); }
    // Where the next stored row goes: stored.width() pixels of 32 bits. Valid until Commit().
    uchar* NextRow();
    // The row from NextRow() is complete.
    void Commit();
    // The shown picture's memory, shared, for a reader that follows the rows.
    const QImage& Image() const { return m_image; }
    // The shown picture; complete once every stored row was committed.
    QImage Take() { return std::move(m_image); }

    // A whole picture of 32 bits a pixel shown with `transform`; null when the memory cannot be had.
    static QImage Turned(const QImage& stored, QImageIOHandler::Transformations transform);

private:
    void flushStrip();

    static constexpr int StripRows = 16;
    QImage m_image;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    QSize m_stored;
    bool m_mirror = false;
    bool m_flip = false;
    bool m_turn = false;
    int m_row = 0;      // stored rows committed
    int m_stripTop = 0; // the stored row at the strip's top
    std::vector<quint32> m_strip;
};
