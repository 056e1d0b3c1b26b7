/*
 * Turns a slide's picture into a screen-sized canvas and saves it as the clone file.
 * CloneWallpaper opens the picture for its size, picks a style, lays it out, decodes only what the
 * layout needs, paints background and picture, then saves. Layout comes before decoding because it
 * supplies the draw size or the region to decode. The canvas and the file state are kept as
 * members for the caller, and the canvas is kept only when the save succeeded, so it matches the
 * file.
 */
#include "SlideComposer.h"

#include "BmpWriter.h"
#include "ImageFile.h"
#include "IniFile.h"
#include "Log.h"
#include "Settings.h"
#include "SlideLayout.h"
#include "SlideStyle.h"

#include <QPainter>

#include <cerrno>

namespace {

void logBanner(const char* text)
{
    LogMessage("#############################################");
    LogMessage("%s", text);
    LogMessage("#############################################");
}

// Rect's right and bottom lie one past the last pixel, while QRect::right() and bottom() name the
// last pixel itself; passing width and height keeps the two apart.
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
    // Four strips surround the covered part: full-width ones above and below, then left and right
    // beside it. With a 1920x1080 canvas and a 1440x1080 picture at x 240, c.right() is 1679, so
    // the side strips are 240 and 1920 - 1679 - 1 = 240 wide, and the top and bottom ones have no
    // height.
    painter.fillRect(QRect(0, 0, canvas.width(), c.top()), background);
    painter.fillRect(QRect(0, c.bottom() + 1, canvas.width(), canvas.height() - c.bottom() - 1), background);
    painter.fillRect(QRect(0, c.top(), c.left(), c.height()), background);
    painter.fillRect(QRect(c.right() + 1, c.top(), canvas.width() - c.right() - 1, c.height()), background);
}

void drawAt(QImage& canvas, const QImage& image, const QPoint& at)
{
    // A picture with alpha is blended over the background already painted; an opaque one simply
    // replaces the pixels.
    QPainter painter(&canvas);
    painter.setCompositionMode(
        image.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    painter.drawImage(at, image);
}

// The part of the picture (in its own coordinates) that lands on the canvas at natural size.
QRect neededRegion(const SlideGeometry& g, const QSize& canvas, const QSize& picture)
{
    // Tiles are drawn from the picture's top-left corner, so nothing beyond the size of the tiled
    // area is needed.
    if (g.tiled)
        return QRect(
            0, 0, qMin(picture.width(), qMax(1, g.area.width())), qMin(picture.height(), qMax(1, g.area.height())));
    // A 3000x2000 picture placed at -540,-460 on a 1920x1080 canvas covers it all; moved back by
    // the same offset, the needed region is 1920x1080 at 540,460.
    QRect onCanvas = toQRect(g.image).intersected(QRect(QPoint(0, 0), canvas));
    return onCanvas.translated(-g.image.left, -g.image.top);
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

bool CSlideComposer::CloneWallpaper(
    SlideCloneRequest& request, const CIniFile& ini, const DesktopRects& desktop, const SlideShowPrefs& prefs)
{
    LOG_TRACE();
    logBanner("Begin image clone job");
    LogMessage("Loading source image...");
    request.width = request.height = 0;
    CImageFile file;
    bool loaded = file.Open(request.sourcePath);
    if (loaded) {
        request.width = file.Size().width();
        request.height = file.Size().height();
    }
    LogMessage("Source image demensions: %d x %d", request.width, request.height);

    // The style, decided from the picture's size; run again should the decode fail later.
    const QString storedStyle = request.style;
    // Starts from the saved stored style because request.style is overwritten on each run. The
    // second run, after a failed decode, sees a 0 x 0 picture and so ends in the micro-image case.
    auto chooseStyle = [&]() {
        QString style = storedStyle;
        const int w = request.width, h = request.height;
        if (!style.isEmpty()) {
            LogMessage("Slide style: %s", qPrintable(style));
        } else {
            if (prefs.tileSmallImages && w < prefs.smallImageThreshold)
                style = SlideStyle::Tile;
            else if (prefs.randomImagePosition && w < prefs.smallImageThreshold)
                style = SlideStyle::RandomPosition;
            else
                style = DefaultStyle(ini);
            LogMessage("Slide style (computed): %s", qPrintable(style));
        }
        // Both a short side and a small area are required: 10x20 has 200 pixels and is stretched,
        // while 10x30 has 300 and keeps its style. The 64-bit product cannot overflow.
        if ((w < 16 || h < 16) && qint64(w) * h < 256) {
            style = SlideStyle::Stretch;
            LogMessage("Forcing style %s due to micro image", qPrintable(style));
        }
        // The caller gets the chosen style even when it is no known keyword; the layout gets the
        // default style in that case.
        request.style = style;
        return SlideStyle::IsKeyword(style) ? style : DefaultStyle(ini);
    };
    QString style = chooseStyle();

    const QSize canvasSize(qMax(0, desktop.screen.width()), qMax(0, desktop.screen.height()));
    // The old canvas is dropped before the new one is allocated, so the composer does not hold
    // two, and the state is reset so that the early return below reports NotMade.
    m_canvas = QImage();
    m_cloneFile = CloneFile::NotMade;
    QImage canvas;
    if (!canvasSize.isEmpty())
        canvas = QImage(canvasSize, QImage::Format_RGB32);
    if (canvas.isNull()) {
        LogMessage("Could not save clone (%s), since compatible bmp not created", qPrintable(request.clonePath));
        logBanner("End image clone job");
        return false;
    }

    SlideGeometry geometry;
    DecodedPicture picture;
    if (loaded) {
        geometry = LayoutSlide(style, request.width, request.height, desktop,
            LayoutSettings::Read(ini, style, request.horizontalAlign, request.verticalAlign));
        // A default QSize is invalid rather than empty. It marks natural size, which the check
        // below tells apart from a scaled picture with a side of zero.
        const QSize drawSize = geometry.scaled ? QSize(geometry.image.width(), geometry.image.height()) : QSize();
        const QRect region = geometry.scaled ? QRect() : neededRegion(geometry, canvasSize, file.Size());
        if (drawSize.isValid() && drawSize.isEmpty()) {
            // Nothing of the picture is drawn (a margin took the whole area): no need to decode it.
            picture.size = file.Size();
        } else if (!file.Decode(drawSize, region, canvasSize, picture)) {
            // From here on a failed decode is handled like a file that did not open.
            loaded = false;
            request.width = request.height = 0;
            style = chooseStyle();
        } else if (picture.size != file.Size()) {
            // The picture only fitted in memory at screen width: lay it out at that size.
            request.width = picture.size.width();
            request.height = picture.size.height();
            // Only the layout is redone; the style stays the one chosen from the file's full size.
            geometry = LayoutSlide(style, request.width, request.height, desktop,
                LayoutSettings::Read(ini, style, request.horizontalAlign, request.verticalAlign));
        }
    }

    bool result = true;
    // An opaque picture lets the background be skipped beneath it. Those pixels of the new canvas
    // are uninitialised until the picture is drawn, so the rectangle given to fillAround must
    // match what is drawn later.
    const bool opaque = loaded && !picture.image.isNull() && !picture.image.hasAlphaChannel();
    if (opaque && geometry.scaled)
        fillAround(canvas, toQRect(geometry.image));
    else if (opaque && !geometry.tiled)
        fillAround(canvas,
            QRect(geometry.image.left + picture.region.left(), geometry.image.top + picture.region.top(),
                picture.image.width(), picture.image.height()));
    else
        canvas.fill(BackgroundColor);
    if (loaded && !picture.image.isNull()) {
        const QImage& source = picture.image;
        if (geometry.tiled) {
            QPainter painter(&canvas);
            painter.setCompositionMode(
                source.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
            const Rect& a = geometry.area;
            // A side of at least 1 keeps both loops moving forward.
            const int tileW = qMax(1, request.width), tileH = qMax(1, request.height);
            for (int y = a.top; y < a.bottom && y < canvasSize.height();) {
                const int h = qMin(tileH, a.bottom - y);
                for (int x = a.left; x < a.right && x < canvasSize.width();) {
                    // The last tile is cropped at the area's edge: an area 1000 wide with tiles of
                    // 300 gets 300, 300, 300 and 100. The crop also keeps the source rectangle
                    // within the decoded region.
                    const int w = qMin(tileW, a.right - x);
                    painter.drawImage(QPoint(x, y), source, QRect(0, 0, w, h));
                    x += w;
                }
                y += h;
            }
        } else if (geometry.scaled) {
            // Drawing is refused only above both limits, 16 canvas areas and 2^26 (67,108,864)
            // pixels. On 1920x1080 sixteen areas are 33,177,600 pixels, so the second limit
            // decides; on 3840x2160 they are 132,710,400 and the first does.
            const QSize target(geometry.image.width(), geometry.image.height());
            // A hand-typed negative margin can blow the picture up far beyond the screen.
            if (qint64(target.width()) * target.height() > qint64(16) * canvasSize.width() * canvasSize.height()
                && qint64(target.width()) * target.height() > (qint64(1) << 26)) {
                LogMessage("WARN: picture not drawn: scaled to %d x %d", target.width(), target.height());
                // The whole canvas is filled again because fillAround left the part under the
                // picture unpainted.
                canvas.fill(BackgroundColor);
            } else {
                // Area-averaged in both directions; never nearest-pixel.
                const QImage scaledImage = source.size() == target
                    ? source
                    : source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                drawAt(canvas, scaledImage, QPoint(geometry.image.left, geometry.image.top));
            }
        } else {
            // The decoded image starts at the region's corner, so its offset is added back: a
            // picture at -540 with a region starting at 540 is drawn at 0.
            drawAt(canvas, source,
                QPoint(geometry.image.left + picture.region.left(), geometry.image.top + picture.region.top()));
        }
    } else if (loaded) {
        // Laid out to nothing: the background alone.
    } else {
        LogMessage("ERROR: hMainBitmap is NULL --> Load of original image FAILED. Error: %u", unsigned(ENOENT));
        // The canvas, all background here, is still saved below, so the result is false while the
        // file state becomes Written.
        result = false;
        // These rectangles serve only the log lines below.
        geometry.screen = desktop.screen;
        geometry.visible = desktop.visible;
        geometry.margin = ini.Get(Settings::StyleMargin);
    }
    // Frees the decoded pixels before the save, which needs only the canvas.
    picture = DecodedPicture();

    const Rect& s = geometry.screen;
    const Rect& v = geometry.visible;
    const Rect& i = geometry.image;
    const Rect& m = geometry.margin;
    LogMessage("x,y,cx,cy");
    LogMessage("rectScreen: %d,%d %d,%d", s.left, s.top, s.width(), s.height());
    LogMessage("rectVisible: %d,%d  %d,%d", v.left, v.top, v.width(), v.height());
    LogMessage("rectImage: %d,%d  %d,%d", i.left, i.top, i.width(), i.height());
    LogMessage("style.margin: %d,%d,%d,%d", m.left, m.top, m.right, m.bottom);

    LogMessage("Saving clone: %s", qPrintable(request.clonePath));
    if (!SaveBitmapFile(canvas, request.clonePath)) {
        // The canvas is not what the file holds: neither may reach the desktop.
        LogMessage("ERROR: Could not save clone: %s", qPrintable(request.clonePath));
        // m_canvas was emptied at the start and stays null, so Canvas() offers nothing the file
        // lacks.
        m_cloneFile = CloneFile::WriteFailed;
        logBanner("End image clone job");
        return false;
    }
    m_cloneFile = CloneFile::Written;
    m_canvas = std::move(canvas);
    logBanner("End image clone job");
    return result;
}
