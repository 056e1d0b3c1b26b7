#pragma once

#include "ui/KbcBmp.h"

#include <QAbstractButton>
#include <QColor>

// The skinned push button: paints one picture of its four-picture bitmap (pressed, else hover,
// else normal). Pixels of its see-through colour show the window's background behind it.
// A click emits command() with the button's control number.
class CKbcButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CKbcButton(QWidget* parent = nullptr);

    void SetControlId(int id);
    int GetControlId() const { return m_id; }

    // Loads the bitmap, keeps the colour and resizes the button, where it stands, to one picture:
    // a quarter of the bitmap's width by its height (0 x 0 when the bitmap cannot be loaded).
    bool SetSkinBitmap(const QString& path, const QColor& transparent);
    void SetToolTipText(const QString& text);

    bool IsHover() const { return m_bHover; }
    // The picture the button shows now: 2 pressed, 1 hover, 0 normal.
    int GetPictureIndex() const;
    const CKbcBmp& GetBmp() const { return m_bmp; }

    QSize sizeHint() const override;

signals:
    void command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CKbcBmp m_bmp;
    QColor m_transparent {255, 0, 255};
    bool m_bHover = false;
    int m_id = 0;
};
