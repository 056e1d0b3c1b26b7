/*
 * Opens a picture through CImageFile and decodes it whole; the size query takes the same path with
 * a 1 x 1 target and keeps only the dimensions.
 */
#include "picture/ImageLoader.h"

#include "base/Log.h"
#include "picture/ImageFile.h"

QImage LoadImageFromFile(const QByteArray& path, int& width, int& height, const QSize& drawSize)
{
    LOG_TRACE();
    CImageFile file;
    if (!file.Open(path))
        return {};
    width = file.Size().width();
    height = file.Size().height();
    DecodedPicture picture;
    if (!file.Decode(drawSize, QRect(), QSize(), picture))
        return {};
    // A member is not moved implicitly on return.
    return std::move(picture.image);
}

QSize GetImageSize(const QByteArray& path)
{
    LOG_TRACE();
    int width = 0, height = 0;
    if (LoadImageFromFile(path, width, height, QSize(1, 1)).isNull())
        return QSize(0, 0);
    return QSize(width, height);
}
