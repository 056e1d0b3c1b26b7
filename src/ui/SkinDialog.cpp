#include "ui/SkinDialog.h"

#include "base/Log.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <vector>

namespace {

// On Wayland a window's mask clips only its input, not what it shows; the see-through colour is
// made see-through by drawing nothing there on a window with an alpha channel instead.
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

CSkinDialog::CSkinDialog(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    LOG_TRACE();
    Init();
    if (onWayland())
        setAttribute(Qt::WA_TranslucentBackground);
}

CSkinDialog::~CSkinDialog()
{
    LOG_TRACE();
    FreeResources();
}

void CSkinDialog::Init()
{
    LOG_TRACE();
    m_bEasyMove = true;
    m_bitmap = QImage();
    m_nStyle = StyleTopLeft;
    m_transparent = QColor(0, 0, 0);
    m_bTransparent = false;
    m_keyRegion = QRegion();
}

bool CSkinDialog::SetTransparentColor(const QColor& color, bool on)
{
    LOG_TRACE();
    m_transparent = color;
    m_bTransparent = on;
    UpdateKeyRegion();
    UpdateMask();
    update();
    return true;
}

void CSkinDialog::EnableEasyMove(bool on)
{
    LOG_TRACE();
    m_bEasyMove = on;
}

void CSkinDialog::SetStyle(int style)
{
    LOG_TRACE();
    m_nStyle = style;
    if (style == StyleResizeToBitmap && !m_bitmap.isNull()) {
        resize(m_bitmap.size());
        // A tiling compositor (sway) would stretch the skin over the screen; a window of one fixed
        // size floats there at its own size.
        if (onWayland())
            setFixedSize(m_bitmap.size());
        // A hidden widget gets its resize event only when shown; the mask must fit now.
        UpdateMask();
        if (isVisible())
            raise();
    }
}

bool CSkinDialog::SetBitmap(const QImage& bitmap)
{
    LOG_TRACE();
    // RGB32 gives UpdateKeyRegion one 32-bit value per pixel to compare with the key. A null image
    // is stored as it is and so removes the old bitmap.
    m_bitmap = bitmap.isNull() || bitmap.format() == QImage::Format_RGB32
        ? bitmap
        : bitmap.convertToFormat(QImage::Format_RGB32);
    UpdateKeyRegion();
    UpdateMask();
    update();
    return !m_bitmap.isNull();
}

void CSkinDialog::FreeResources()
{
    LOG_TRACE();
    m_bitmap = QImage();
    m_keyRegion = QRegion();
}

// One rectangle per run of key-coloured pixels in a row, added band by band in the y-x order
// QRegion::setRects expects.
void CSkinDialog::UpdateKeyRegion()
{
    m_keyRegion = QRegion();
    if (!m_bTransparent || m_bitmap.isNull())
        return;
    const QRgb key = m_transparent.rgb();
    std::vector<QRect> runs;
    for (int y = 0; y < m_bitmap.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(m_bitmap.constScanLine(y));
        // With K for a key pixel, the row K K a K gives two rectangles: x 0 with width 2, and x 3
        // with width 1.
        for (int x = 0; x < m_bitmap.width();) {
            if (line[x] != key) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m_bitmap.width() && line[x] == key)
                ++x;
            runs.emplace_back(start, y, x - start, 1);
        }
    }
    if (!runs.empty())
        m_keyRegion.setRects(runs.data(), static_cast<int>(runs.size()));
}

void CSkinDialog::UpdateMask()
{
    if (m_keyRegion.isEmpty())
        clearMask();
    else
        setMask(QRegion(rect()) - m_keyRegion);
}

void CSkinDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (testAttribute(Qt::WA_TranslucentBackground) && !m_keyRegion.isEmpty())
        painter.setClipRegion(QRegion(rect()) - m_keyRegion);
    painter.fillRect(rect(), palette().window());
    if (!m_bitmap.isNull())
        painter.drawImage(0, 0, m_bitmap);
}

void CSkinDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateMask();
    if (!m_bitmap.isNull())
        update();
}

void CSkinDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_bEasyMove) {
        LOG_TRACE();
        QWindow* handle = windowHandle();
        if (handle != nullptr && handle->startSystemMove()) {
            event->accept();
            return;
        }
        m_bDragging = true;
        // The grip point within the window: pointer (510, 320) and window corner (500, 300) give
        // (10, 20). A move of the pointer to (530, 330) then puts the corner at (520, 310).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bDragging && event->button() == Qt::LeftButton) {
        m_bDragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
