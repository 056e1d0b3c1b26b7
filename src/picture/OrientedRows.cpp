/*
 * Places stored rows into an upright image as they arrive. The caller alternates NextRow and
 * Commit, once per stored row: without a quarter turn the pointer leads straight into the image,
 * with one it leads into a strip that flushStrip spreads over the image's columns. m_row counts
 * the commits and drives both paths. Turned runs the same loop over a finished picture.
 */
#include "picture/OrientedRows.h"

#include "picture/PictureMemory.h"

#include <algorithm>
#include <cstring>

COrientedRows::COrientedRows(const QSize& stored, QImageIOHandler::Transformations transform, QImage::Format format)
    : m_stored(stored)
    , m_mirror(transform & QImageIOHandler::TransformationMirror)
    , m_flip(transform & QImageIOHandler::TransformationFlip)
    , m_turn(transform & QImageIOHandler::TransformationRotate90)
{
    m_image = PictureMemory::NewImage(m_turn ? stored.transposed() : stored, format);
    if (m_image.isNull())
        return;
    // Taken once: calling bits() again while a reader shares the image would detach it, and later
    // rows would land in a different copy.
    m_bits = m_image.bits();
    m_stride = m_image.bytesPerLine();
    if (m_turn)
        m_strip.resize(size_t(StripRows) * size_t(stored.width()));
}

uchar* COrientedRows::NextRow()
{
    if (m_turn)
        return reinterpret_cast<uchar*>(m_strip.data() + qsizetype(m_row - m_stripTop) * m_stored.width());
    const int shown = m_flip ? m_stored.height() - 1 - m_row : m_row;
    return m_bits + shown * m_stride;
}

void COrientedRows::Commit()
{
    if (m_turn) {
        ++m_row;
        // The last strip may hold fewer than 16 rows.
        if (m_row - m_stripTop == StripRows || m_row == m_stored.height())
            flushStrip();
        return;
    }
    if (m_mirror) {
        // m_row has not advanced yet, so this is the row just filled.
        auto* row = reinterpret_cast<quint32*>(NextRow());
        std::reverse(row, row + m_stored.width());
    }
    ++m_row;
}

// Stored pixel (x, y) lands, after mirror and flip make it (x', y'), at shown row x' and shown
// column height - 1 - y'. The strip's rows are consecutive y, so each stored column fills a run of
// consecutive shown columns: upwards in y without a flip, downwards with one.
void COrientedRows::flushStrip()
{
    const int rows = m_row - m_stripTop;
    const int width = m_stored.width(), height = m_stored.height();
    // With height 20 and no flip, rows 0..15 fill columns 4..19, then rows 16..19 fill columns
    // 0..3; with a flip they fill 0..15 and 16..19.
    const int firstColumn = m_flip ? m_stripTop : height - m_stripTop - rows;
    const quint32* strip = m_strip.data();
    for (int x = 0; x < width; ++x) {
        const int shownRow = m_mirror ? width - 1 - x : x;
        auto* out = reinterpret_cast<quint32*>(m_bits + shownRow * m_stride) + firstColumn;
        if (m_flip) {
            for (int k = 0; k < rows; ++k)
                out[k] = strip[qsizetype(k) * width + x];
        } else {
            for (int k = 0; k < rows; ++k)
                out[rows - 1 - k] = strip[qsizetype(k) * width + x];
        }
    }
    m_stripTop = m_row;
}

QImage COrientedRows::Turned(const QImage& stored, QImageIOHandler::Transformations transform)
{
    COrientedRows rows(stored.size(), transform, stored.format());
    if (rows.IsNull())
        return {};
    for (int y = 0; y < stored.height(); ++y) {
        std::memcpy(rows.NextRow(), stored.constScanLine(y), size_t(stored.width()) * 4);
        rows.Commit();
    }
    return rows.Take();
}
