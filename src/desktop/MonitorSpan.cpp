/*
 * Paints the monitors' slides into one image as large as the box around all monitors, shifting
 * root coordinates so that the box's top-left corner becomes (0, 0).
 */
#include "desktop/MonitorSpan.h"

#include "base/Log.h"
#include "picture/BmpReader.h"

#include <QFile>
#include <QPainter>

QImage SpanMonitorPictures(const std::vector<MonitorWallpaper>& monitors)
{
    if (monitors.empty())
        return {};
    Rect box = monitors.front().inRoot;
    for (const MonitorWallpaper& monitor : monitors)
        box = box.united(monitor.inRoot);
    // An image without area would be null and could not be painted on.
    if (box.isEmpty())
        return {};
    QImage spanned(box.width(), box.height(), QImage::Format_RGB32);
    spanned.fill(Qt::black);
    QPainter painter(&spanned);
    for (const MonitorWallpaper& monitor : monitors) {
        const QImage picture = monitor.canvas && !monitor.canvas->isNull()
            ? *monitor.canvas
            : ReadSlideBitmap(QFile::decodeName(monitor.path));
        if (picture.isNull()) {
            LogMessage(LogLevel::Error, "ERROR: the slide of a monitor cannot be read: %s", monitor.path.constData());
            return {};
        }
        // Centred on its monitor, as the composed slide of that monitor's size fills it exactly.
        const QPoint at(monitor.inRoot.left - box.left + (monitor.inRoot.width() - picture.width()) / 2,
            monitor.inRoot.top - box.top + (monitor.inRoot.height() - picture.height()) / 2);
        // With two 1920x1080 monitors side by side from x = 0, the second one's full-size slide
        // lands at (1920, 0); a 1280x720 picture there would land at (1920 + 320, 180).
        painter.drawImage(at, picture);
    }
    return spanned;
}
