#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>

// Base of every skinned window: a frameless window whose background is a bitmap, whose pixels of
// one colour are see-through (and click-through) on the desktop, and which can be dragged by any
// point of its surface. Skin buttons report their clicks through command().
class CSkinDialog : public QWidget
{
    Q_OBJECT
public:
    // 0: the bitmap is drawn at the top-left corner; 4: the same, and the window takes the
    // bitmap's size.
    static constexpr int StyleTopLeft = 0;
    static constexpr int StyleResizeToBitmap = 4;

    explicit CSkinDialog(QWidget* parent = nullptr);
    ~CSkinDialog() override;

    // Members back to their initial values: easy move on, no bitmap, style 0, no see-through colour.
    void Init();

    // On: every pixel of the background bitmap equal to `color` is cut out of the window (X11
    // SHAPE; on Wayland the mask still clips drawing and input). Off: the whole window shows.
    bool SetTransparentColor(const QColor& color, bool on);
    void EnableEasyMove(bool on);
    void SetStyle(int style);
    // The window keeps its own copy; false (and no bitmap) for a null image.
    bool SetBitmap(const QImage& bitmap);
    void FreeResources();

    bool IsEasyMove() const { return m_bEasyMove; }
    int GetStyle() const { return m_nStyle; }
    const QImage& GetBitmap() const { return m_bitmap; }
    QColor GetTransparentColor() const { return m_transparent; }
    bool IsTransparent() const { return m_bTransparent; }
    // The pixels cut out by the see-through colour (empty when it is off).
    QRegion GetSeeThroughRegion() const { return m_bTransparent ? m_keyRegion : QRegion(); }

signals:
    void command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateKeyRegion();
    void UpdateMask();

    bool m_bEasyMove = true;
    QImage m_bitmap;
    int m_nStyle = StyleTopLeft;
    QColor m_transparent {0, 0, 0};
    bool m_bTransparent = false;
    QRegion m_keyRegion;
    // Where the platform cannot move the window itself, the window follows the pointer.
    bool m_bDragging = false;
    QPoint m_dragOffset;
};
