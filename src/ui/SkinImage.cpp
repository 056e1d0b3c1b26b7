/*
 * Reads skin pictures through QImageReader, either as full pixels or as a size only. Both
 * functions report failure in the log and in their result.
 */
#include "ui/SkinImage.h"

#include "base/Log.h"

#include <QFile>
#include <QImageReader>

QImage LoadSkinImage(const QString& path)
{
    LOG_TRACE();
    if (path.isEmpty()) {
        LogMessage(LogLevel::Error, "ERROR Cannot load skin bitmap: no file");
        return QImage();
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        LogMessage(LogLevel::Error, "ERROR Cannot load skin bitmap %s: %s", QFile::encodeName(path).constData(),
            reader.errorString().toUtf8().constData());
        return QImage();
    }
    // Conversion makes each pixel 32 bits wide with 0xff in the top byte, so palette pictures and
    // pictures with alpha compare like opaque ones.
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

QSize GetSkinImageSize(const QString& path)
{
    LOG_TRACE();
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid()) {
        LogMessage(
            LogLevel::Warning, "WARN Cannot read the size of skin bitmap %s", QFile::encodeName(path).constData());
        return QSize(0, 0);
    }
    return size;
}
