/*
 * Cuts a button strip into equal pictures and clears the key colour. The keyed copy is made at the
 * first draw and reused until the key or the file changes.
 */
#include "ui/KbcBmp.h"

#include "base/Log.h"
#include "ui/SkinImage.h"

#include <QPainter>

bool CKbcBmp::Load(const QString& path)
{
    LOG_TRACE();
    m_image = LoadSkinImage(path);
    // Without this reset, Keyed would return the previous file's pixels for an unchanged key.
    m_keyed = QImage();
    m_width = m_image.width();
    m_height = m_image.height();
    // Integer division: a strip 403 wide gives pictures of 100, and the last 3 columns are not
    // used.
    m_pictureWidth = m_width / PictureCount;
    return !m_image.isNull();
}

const QImage& CKbcBmp::Keyed(const QColor& key) const
{
    const QRgb k = key.rgb();
    if (!m_keyed.isNull() && m_keyedFor == k)
        return m_keyed;
    m_keyed = m_image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < m_keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_keyed.scanLine(y));
        for (int x = 0; x < m_keyed.width(); ++x) {
            // The key carries alpha 255, so only fully opaque pixels of exactly this colour match.
            if (line[x] == k)
                line[x] = 0;
        }
    }
    m_keyedFor = k;
    return m_keyed;
}

QImage CKbcBmp::Picture(int index, const QColor& key) const
{
    LOG_TRACE();
    if (m_image.isNull() || index < 0 || index >= PictureCount || m_pictureWidth <= 0)
        return QImage();
    return Keyed(key).copy(index * m_pictureWidth, 0, m_pictureWidth, m_height);
}

void CKbcBmp::Draw(QPainter& painter, int index, int x, int y, const QColor& key) const
{
    LOG_TRACE();
    if (m_image.isNull() || index < 0 || index >= PictureCount || m_pictureWidth <= 0)
        return;
    painter.drawImage(x, y, Keyed(key), index * m_pictureWidth, 0, m_pictureWidth, m_height);
}
