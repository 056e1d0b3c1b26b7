/*
 * Paints a pale left-to-right gradient with a darker line along the bottom edge.
 */
#include "config/WizardBanner.h"

#include <QLinearGradient>
#include <QPainter>

QImage DrawWizardBanner(const QSize& size)
{
    // An empty size is raised to 1 by 1, because a painter cannot draw on a null image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, image.width(), 0);
    sky.setColorAt(0, QColor(250, 250, 252));
    sky.setColorAt(1, QColor(214, 228, 244));
    painter.fillRect(image.rect(), sky);
    painter.setPen(QColor(190, 200, 214));
    painter.drawLine(0, image.height() - 1, image.width(), image.height() - 1);
    return image;
}
