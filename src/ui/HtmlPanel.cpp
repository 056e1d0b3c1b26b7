/*
 * Paints a filled, framed panel beneath QLabel's own rich-text rendering. The colour setters store
 * a value and ask for a repaint, or go through the palette that QLabel paints its text with. The
 * HTML is also kept as it was given, because the label receives it with a link-colour rule in
 * front.
 */
#include "ui/HtmlPanel.h"

#include "base/Log.h"
#include "ui/DesktopOpener.h"

#include <QPainter>

CHtmlPanel::CHtmlPanel(QWidget* parent)
    : QLabel(parent)
{
    LOG_TRACE();
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Links open through the desktop's handler, which reports a failure the user can see (Qt's
    // own route counts a started xdg-open as success); the panel keeps showing.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this,
        [this](const QString& link) { CDesktopOpener::Open(QUrl(link), window()); });
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPointSize(10);
    setFont(font);
    SetMargins(5, 5);
    SetTextColor(QColor(255, 255, 255));
}

void CHtmlPanel::setText(const QString& html)
{
    LOG_TRACE();
    m_html = html;
    if (html.isEmpty()) {
        QLabel::setText(html);
        return;
    }
    QLabel::setText(QStringLiteral("<style>a { color: %1; }</style>").arg(LinkColor.name()) + html);
}

void CHtmlPanel::SetBackgroundColor(const QColor& color)
{
    LOG_TRACE();
    m_background = color;
    update();
}

void CHtmlPanel::SetTextColor(const QColor& color)
{
    LOG_TRACE();
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QColor CHtmlPanel::GetTextColor() const
{
    return palette().color(QPalette::WindowText);
}

void CHtmlPanel::SetFrameColor(const QColor& color)
{
    LOG_TRACE();
    m_frame = color;
    update();
}

void CHtmlPanel::SetMargins(int horizontal, int vertical)
{
    LOG_TRACE();
    setMargin(0);
    setContentsMargins(FrameWidth + horizontal, FrameWidth + vertical, FrameWidth + horizontal, FrameWidth + vertical);
}

void CHtmlPanel::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel::paintEvent opens its own: a widget can
        // have only one active painter at a time.
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        painter.setPen(QPen(m_frame, FrameWidth));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards centres the one-pixel pen on the edge pixels: in a panel 100 wide
        // the frame runs from 0.5 to 99.5 and covers columns 0 and 99.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QLabel::paintEvent(event);
}
