#include "picture/SlideComposer.h"

#include "base/Log.h"
#include "base/Settings.h"
#include "core/IniFile.h"
#include "picture/AreaResampler.h"
#include "picture/BmpWriter.h"
#include "picture/DecodeProgress.h"
#include "picture/ImageFile.h"
#include "picture/PictureMemory.h"
#include "picture/SlideLayout.h"
#include "picture/SlideStyle.h"

#include <QPainter>

#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>

namespace {

void logBanner(const char* text)
{
    LogMessage(LogLevel::Info, "#############################################");
    LogMessage(LogLevel::Info, "%s", text);
    LogMessage(LogLevel::Info, "#############################################");
}

QRect toQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

// Paints the background only where an opaque picture will not cover it.
void fillAround(QImage& canvas, const QRect& covered)
{
    const QRect c = covered.intersected(canvas.rect());
    if (c.isEmpty()) {
        canvas.fill(CSlideComposer::BackgroundColor);
        return;
    }
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QColor background = QColor::fromRgb(CSlideComposer::BackgroundColor);
    painter.fillRect(QRect(0, 0, canvas.width(), c.top()), background);
    painter.fillRect(QRect(0, c.bottom() + 1, canvas.width(), canvas.height() - c.bottom() - 1), background);
    painter.fillRect(QRect(0, c.top(), c.left(), c.height()), background);
    painter.fillRect(QRect(c.right() + 1, c.top(), canvas.width() - c.right() - 1, c.height()), background);
}

void drawAt(QImage& canvas, const QImage& image, const QPoint& at)
{
    QPainter painter(&canvas);
    painter.setCompositionMode(
        image.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    painter.drawImage(at, image);
}

// The part of the picture (in its own coordinates) that lands on the canvas at natural size.
QRect neededRegion(const SlideGeometry& g, const QSize& canvas, const QSize& picture)
{
    if (g.tiled)
        return QRect(
            0, 0, qMin(picture.width(), qMax(1, g.area.width())), qMin(picture.height(), qMax(1, g.area.height())));
    QRect onCanvas = toQRect(g.image).intersected(QRect(QPoint(0, 0), canvas));
    return onCanvas.translated(-g.image.left, -g.image.top);
}

void drawTiled(QImage& canvas, const Rect& a, const QImage& source, const QSize& size)
{
    QPainter painter(&canvas);
    painter.setCompositionMode(
        source.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    const int tileW = qMax(1, size.width()), tileH = qMax(1, size.height());
    for (int y = a.top; y < a.bottom && y < canvas.height();) {
        const int h = qMin(tileH, a.bottom - y);
        for (int x = a.left; x < a.right && x < canvas.width();) {
            const int w = qMin(tileW, a.right - x);
            painter.drawImage(QPoint(x, y), source, QRect(0, 0, w, h));
            x += w;
        }
        y += h;
    }
}

// A hand-typed negative margin can blow the picture up far beyond the screen.
bool tooLargeToDraw(const QRect& target, const QSize& canvas)
{
    const qint64 pixels = qint64(target.width()) * target.height();
    return pixels > qint64(16) * canvas.width() * canvas.height() && pixels > (qint64(1) << 26);
}

// The picture drawn at `target`: only the part on the canvas is resampled, straight into it.
void drawScaled(QImage& canvas, const QRect& target, const DecodedPicture& picture)
{
    if (tooLargeToDraw(target, canvas.size())) {
        LogMessage(LogLevel::Warning, "WARN: picture not drawn: scaled to %d x %d", target.width(), target.height());
        canvas.fill(CSlideComposer::BackgroundColor);
        return;
    }
    const QRect onCanvas = target.intersected(canvas.rect());
    const QRect part = onCanvas.translated(-target.topLeft());
    bool drawn = false;
    if (!picture.image.hasAlphaChannel()) {
        drawn = AreaResampler::Resample(picture.image, picture.region.topLeft(), picture.scaledSize, target.size(),
            part, canvas, onCanvas.topLeft());
    } else {
        QImage layer(part.size(), QImage::Format_ARGB32_Premultiplied);
        drawn = !layer.isNull()
            && AreaResampler::Resample(
                picture.image, picture.region.topLeft(), picture.scaledSize, target.size(), part, layer, QPoint(0, 0));
        if (drawn)
            drawAt(canvas, layer, onCanvas.topLeft());
    }
    if (!drawn) {
        LogMessage(LogLevel::Warning, "WARN: picture not drawn: %d x %d part of %d x %d", part.width(), part.height(),
            picture.scaledSize.width(), picture.scaledSize.height());
        fillAround(canvas, QRect());
    }
}

// Draws a scaled picture on a thread of its own while the picture is decoded: the rows already
// decoded are resampled onto the canvas beside the decode of the next ones.
class CFollowingDraw
{
public:
    CFollowingDraw(QImage& canvas, const QRect& target)
    {
        try {
            m_thread = std::thread([this, &canvas, target] { m_drawn = draw(canvas, target); });
        } catch (const std::system_error&) {
            // No thread to be had: the picture is drawn after its decode.
        }
    }
    CFollowingDraw(const CFollowingDraw&) = delete;
    CFollowingDraw& operator=(const CFollowingDraw&) = delete;
    ~CFollowingDraw() { Finish(); }

    CDecodeProgress* Progress() { return m_thread.joinable() ? &m_progress : nullptr; }
    // Once the decode has returned: whether the whole picture was drawn.
    bool Finish()
    {
        m_progress.End();
        if (m_thread.joinable())
            m_thread.join();
        return m_drawn;
    }

private:
    bool draw(QImage& canvas, const QRect& target)
    {
        const std::optional<CDecodeProgress::Picture> picture = m_progress.WaitBegun();
        if (!picture || picture->image.hasAlphaChannel() || tooLargeToDraw(target, canvas.size()))
            return false;
        fillAround(canvas, target);
        const QRect onCanvas = target.intersected(canvas.rect());
        const QRect part = onCanvas.translated(-target.topLeft());
        return AreaResampler::Resample(picture->image, picture->region.topLeft(), picture->scaledSize, target.size(),
            part, canvas, onCanvas.topLeft(), &m_progress);
    }

    CDecodeProgress m_progress;
    std::thread m_thread;
    bool m_drawn = false;
};

struct Decoded
{
    bool ok = false;
    bool drawn = false; // on the canvas already
    DecodedPicture picture;
};

// Decodes the picture for `canvas`; a scaled one (drawn at `target`) is drawn onto the canvas while
// it decodes where the decode allows.
Decoded decodeAndDraw(CImageFile& file, QImage& canvas, const SlideGeometry& geometry, const QRect& target,
    const QRect& region, const QRect& drawnPart)
{
    Decoded result;
    std::optional<CFollowingDraw> following;
    if (geometry.scaled)
        following.emplace(canvas, target);
    const QSize drawSize = geometry.scaled ? target.size() : QSize();
    result.ok = file.Decode(
        drawSize, region, canvas.size(), result.picture, drawnPart, following ? following->Progress() : nullptr);
    result.drawn = following && following->Finish() && result.ok;
    return result;
}

// The background, and the picture (of `size` as laid out) on it: the background only where an
// opaque picture leaves it showing. A picture laid out to nothing leaves the background alone.
void paintSlide(QImage& canvas, const SlideGeometry& geometry, const DecodedPicture& picture, const QSize& size)
{
    const QImage& image = picture.image;
    const bool opaque = !image.isNull() && !image.hasAlphaChannel();
    const QPoint naturalAt(geometry.image.left + picture.region.left(), geometry.image.top + picture.region.top());
    // A picture decoded as exactly the canvas (a large picture centred or tiled on a screen
    // without margins) is the canvas: copying it would only cost a pass over both.
    const bool fromOrigin
        = geometry.tiled ? toQRect(geometry.area) == canvas.rect() : !geometry.scaled && naturalAt.isNull();
    if (opaque && fromOrigin && image.size() == canvas.size() && image.format() == canvas.format()) {
        canvas = image;
        return;
    }
    if (opaque && geometry.scaled)
        fillAround(canvas, toQRect(geometry.image));
    else if (opaque && !geometry.tiled)
        fillAround(canvas, QRect(naturalAt, image.size()));
    else
        canvas.fill(CSlideComposer::BackgroundColor);
    if (image.isNull())
        return;
    if (geometry.tiled)
        drawTiled(canvas, geometry.area, image, size);
    else if (geometry.scaled)
        drawScaled(canvas, toQRect(geometry.image), picture);
    else
        drawAt(canvas, image, naturalAt);
}

void logGeometry(const SlideGeometry& geometry)
{
    const Rect& s = geometry.screen;
    const Rect& v = geometry.visible;
    const Rect& i = geometry.image;
    const Rect& m = geometry.margin;
    LogMessage(LogLevel::Info, "x,y,cx,cy");
    LogMessage(LogLevel::Info, "rectScreen: %d,%d %d,%d", s.left, s.top, s.width(), s.height());
    LogMessage(LogLevel::Info, "rectVisible: %d,%d  %d,%d", v.left, v.top, v.width(), v.height());
    LogMessage(LogLevel::Info, "rectImage: %d,%d  %d,%d", i.left, i.top, i.width(), i.height());
    LogMessage(LogLevel::Info, "style.margin: %d,%d,%d,%d", m.left, m.top, m.right, m.bottom);
}

// The style, decided from the picture's size (`chosen` receives it before validation); an unknown
// one becomes the default style.
QString chooseStyle(const SlideCloneRequest& request, const SlideShowPrefs& prefs, const QSize& size, QString& chosen)
{
    QString style = request.style;
    const int w = size.width(), h = size.height();
    if (!style.isEmpty()) {
        LogMessage(LogLevel::Info, "Slide style: %s", qPrintable(style));
    } else {
        if (prefs.tileSmallImages && w < prefs.smallImageThreshold)
            style = SlideStyle::Tile;
        else if (prefs.randomImagePosition && w < prefs.smallImageThreshold)
            style = SlideStyle::RandomPosition;
        else
            style = request.defaultStyle;
        LogMessage(LogLevel::Info, "Slide style (computed): %s", qPrintable(style));
    }
    if ((w < 16 || h < 16) && qint64(w) * h < 256) {
        style = SlideStyle::Stretch;
        LogMessage(LogLevel::Info, "Forcing style %s due to micro image", qPrintable(style));
    }
    chosen = style;
    return SlideStyle::IsKeyword(style) ? style : request.defaultStyle;
}

// Nothing is written for a picture that cannot be shown: the show goes on to another slide.
ComposedSlide unreadablePicture(ComposedSlide result)
{
    LogMessage(
        LogLevel::Error, "ERROR: hMainBitmap is NULL --> Load of original image FAILED. Error: %u", unsigned(ENOENT));
    result.pictureSize = QSize(0, 0);
    result.cloneFile = CSlideComposer::CloneFile::PictureUnreadable;
    logBanner("End image clone job");
    return result;
}

} // namespace

SlideShowPrefs SlideShowPrefs::Read(const CIniFile& ini)
{
    LOG_TRACE();
    SlideShowPrefs prefs;
    prefs.tileSmallImages = ini.Get(Settings::TileSmallImages);
    prefs.smallImageThreshold = ini.Get(Settings::SmallImageThreshhold);
    prefs.randomImagePosition = ini.Get(Settings::RandomImagePosition);
    return prefs;
}

QString CSlideComposer::DefaultStyle(const CIniFile& ini)
{
    if (!m_defaultStyle)
        m_defaultStyle = ini.Get(Settings::ImageLayout);
    return *m_defaultStyle;
}

ComposedSlide CSlideComposer::CloneWallpaper(const SlideCloneRequest& request, const CIniFile& ini,
    const DesktopRects& desktop, const SlideShowPrefs& prefs) const
{
    LOG_TRACE();
    logBanner("Begin image clone job");
    LogMessage(LogLevel::Info, "Loading source image...");
    ComposedSlide result;
    CImageFile file;
    const bool loaded = file.Open(request.sourcePath);
    QSize size = loaded ? file.Size() : QSize(0, 0);
    LogMessage(LogLevel::Info, "Source image demensions: %d x %d", size.width(), size.height());
    QString style = chooseStyle(request, prefs, size, result.style);
    if (!loaded)
        return unreadablePicture(std::move(result));

    const QSize canvasSize(qMax(0, desktop.screen.width()), qMax(0, desktop.screen.height()));
    QImage canvas;
    if (!canvasSize.isEmpty())
        canvas = PictureMemory::NewImage(canvasSize, QImage::Format_RGB32);
    if (canvas.isNull()) {
        LogMessage(LogLevel::Info, "Could not save clone (%s), since compatible bmp not created",
            qPrintable(request.clonePath));
        logBanner("End image clone job");
        result.pictureSize = size;
        return result;
    }

    SlideGeometry geometry;
    DecodedPicture picture;
    bool drawnWhileDecoding = false;
    auto layout = [&] {
        return LayoutSlide(style, size.width(), size.height(), desktop,
            LayoutSettings::Read(ini, style, request.horizontalAlign, request.verticalAlign));
    };
    geometry = layout();
    const QRect target = toQRect(geometry.image);
    const QSize drawSize = geometry.scaled ? target.size() : QSize();
    // Only the part of a scaled picture that lands on the canvas is decoded and resampled.
    const QRect drawnPart = geometry.scaled ? DrawnPart(geometry, canvasSize) : QRect();
    const QRect region = geometry.scaled ? QRect() : neededRegion(geometry, canvasSize, file.Size());
    if (drawSize.isValid() && (drawSize.isEmpty() || drawnPart.isEmpty())) {
        // Nothing of the picture is drawn (a margin took the whole area): no need to decode it.
        picture.size = file.Size();
    } else {
        Decoded decoded = decodeAndDraw(file, canvas, geometry, target, region, drawnPart);
        if (!decoded.ok)
            return unreadablePicture(std::move(result));
        picture = std::move(decoded.picture);
        drawnWhileDecoding = decoded.drawn;
        if (picture.size != file.Size()) {
            // The picture only fitted in memory at screen width: lay it out at that size.
            size = picture.size;
            geometry = layout();
        }
    }

    if (!drawnWhileDecoding)
        paintSlide(canvas, geometry, picture, size);
    picture = DecodedPicture();
    logGeometry(geometry);

    result.pictureSize = size;
    LogMessage(LogLevel::Info, "Saving clone: %s", qPrintable(request.clonePath));
    if (!SaveBitmapFile(canvas, request.clonePath)) {
        // The canvas is not what the file holds: neither may reach the desktop.
        LogMessage(LogLevel::Error, "ERROR: Could not save clone: %s", qPrintable(request.clonePath));
        result.cloneFile = CloneFile::WriteFailed;
        logBanner("End image clone job");
        return result;
    }
    result.cloneFile = CloneFile::Written;
    result.canvas = std::move(canvas);
    result.loaded = true;
    logBanner("End image clone job");
    return result;
}
