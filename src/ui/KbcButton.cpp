#include "ui/KbcButton.h"

#include "base/Log.h"

#include <QPainter>

CKbcButton::CKbcButton(QWidget* parent)
    : QAbstractButton(parent)
{
    LOG_TRACE();
    // The pictures carry every state; a focus frame has no place on a skin, and keyboard focus
    // on a button would take Enter and Escape away from the window.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { emit command(m_id); });
}

void CKbcButton::SetControlId(int id)
{
    LOG_TRACE();
    m_id = id;
    setObjectName(QString::number(id));
}

bool CKbcButton::SetSkinBitmap(const QString& path, const QColor& transparent)
{
    LOG_TRACE();
    const bool loaded = m_bmp.Load(path);
    m_transparent = transparent;
    resize(m_bmp.GetPictureWidth(), m_bmp.GetHeight());
    update();
    return loaded;
}

void CKbcButton::SetToolTipText(const QString& text)
{
    LOG_TRACE();
    setToolTip(text);
    setAccessibleName(text);
}

int CKbcButton::GetPictureIndex() const
{
    if (isDown())
        return 2;
    return m_bHover ? 1 : 0;
}

QSize CKbcButton::sizeHint() const
{
    return QSize(m_bmp.GetPictureWidth(), m_bmp.GetHeight());
}

void CKbcButton::paintEvent(QPaintEvent*)
{
    // No background of its own: the parent has already painted what lies behind the button.
    QPainter painter(this);
    m_bmp.Draw(painter, GetPictureIndex(), 0, 0, m_transparent);
}

void CKbcButton::enterEvent(QEnterEvent* event)
{
    m_bHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CKbcButton::leaveEvent(QEvent* event)
{
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
