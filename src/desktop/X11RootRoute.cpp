#include "desktop/X11RootRoute.h"

#include "base/Log.h"
#include "desktop/DesktopSource.h"
#include "desktop/XcbConnection.h"
#include "picture/ImageFile.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// How the server wants ZPixmap data of the root's depth.
struct PixelLayout
{
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    bool lsbFirst = true;
    quint32 red = 0, green = 0, blue = 0;
};

// None when the root's depth has no layout this route can write.
std::optional<PixelLayout> findLayout(const CXcbConnection& x)
{
    PixelLayout layout;
    const xcb_setup_t* setup = xcb_get_setup(x.get());
    const int depth = x.screen()->root_depth;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            layout.bitsPerPixel = it.data->bits_per_pixel;
            layout.scanlinePad = it.data->scanline_pad;
        }
    }
    layout.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto d = xcb_screen_allowed_depths_iterator(x.screen()); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == x.screen()->root_visual) {
                layout.red = v.data->red_mask;
                layout.green = v.data->green_mask;
                layout.blue = v.data->blue_mask;
            }
        }
    }
    if ((layout.bitsPerPixel == 32 || layout.bitsPerPixel == 16) && layout.red && layout.green && layout.blue)
        return layout;
    return std::nullopt;
}

quint32 pack(QRgb c, quint32 mask)
{
    // Scale the 8-bit channel to the mask's width and move it into place.
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    int width = 0;
    while ((mask >> (shift + width)) & 1)
        ++width;
    const quint32 v = width >= 8 ? quint32(c) << (width - 8) : quint32(c) >> (8 - width);
    return (v << shift) & mask;
}

// One row in the server's format. Format_RGB32 on a little-endian client already is the common
// 24/32-bit layout, so the row is used as it stands.
const uchar* convertRow(const QImage& image, int y, const PixelLayout& layout, std::vector<uchar>& buffer)
{
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const bool native = layout.bitsPerPixel == 32 && layout.lsbFirst && layout.red == 0xFF0000 && layout.green == 0xFF00
        && layout.blue == 0xFF && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (native)
        return reinterpret_cast<const uchar*>(in);
    const int bytes = layout.bitsPerPixel / 8;
    buffer.assign(size_t(image.width()) * size_t(bytes), 0);
    for (int x = 0; x < image.width(); ++x) {
        const quint32 v = pack(quint32(qRed(in[x])), layout.red) | pack(quint32(qGreen(in[x])), layout.green)
            | pack(quint32(qBlue(in[x])), layout.blue);
        for (int b = 0; b < bytes; ++b)
            buffer[size_t(x * bytes + b)] = uchar(v >> (8 * (layout.lsbFirst ? b : bytes - 1 - b)));
    }
    return buffer.data();
}

// Uploads `image` to `drawable` at (dx, dy), clipped to the drawable's `bounds`, in bands of
// whole rows that fit the maximum request length.
void upload(const CXcbConnection& x, xcb_drawable_t drawable, xcb_gcontext_t gc, const QImage& image, int dx, int dy,
    const QRect& bounds, const PixelLayout& layout)
{
    const QRect target = QRect(dx, dy, image.width(), image.height()).intersected(bounds);
    if (target.isEmpty())
        return;
    const QImage part = target.size() == image.size() ? image : image.copy(target.translated(-dx, -dy));
    const int rowBytes
        = ((part.width() * layout.bitsPerPixel + layout.scanlinePad - 1) / layout.scanlinePad) * layout.scanlinePad / 8;
    // Bands of about 256 KiB: the server reads each request into a buffer of its own, and a
    // request as large as the whole picture makes it allocate (and fault in) that much anew for
    // every change.
    const quint64 maxRequest = qMin<quint64>(quint64(xcb_get_maximum_request_length(x.get())) * 4, quint64(256) << 10);
    const int rowsPerBand = int(qBound<quint64>(1, (maxRequest - 64) / quint64(rowBytes), quint64(part.height())));
    const bool native = layout.bitsPerPixel == 32 && layout.lsbFirst && layout.red == 0xFF0000 && layout.green == 0xFF00
        && layout.blue == 0xFF && QSysInfo::ByteOrder == QSysInfo::LittleEndian && part.bytesPerLine() == rowBytes;
    std::vector<uchar> band;
    std::vector<uchar> row;
    for (int y = 0; y < part.height(); y += rowsPerBand) {
        const int rows = qMin(rowsPerBand, part.height() - y);
        const uchar* data = part.constScanLine(y); // the rows as they lie in memory
        if (!native) {
            band.assign(size_t(rowBytes) * size_t(rows), 0);
            for (int r = 0; r < rows; ++r) {
                const uchar* line = convertRow(part, y + r, layout, row);
                std::memcpy(band.data() + size_t(r) * size_t(rowBytes), line,
                    size_t(part.width()) * size_t(layout.bitsPerPixel / 8));
            }
            data = band.data();
        }
        xcb_put_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, uint16_t(part.width()), uint16_t(rows),
            int16_t(target.x()), int16_t(target.y() + y), 0, x.screen()->root_depth,
            uint32_t(size_t(rowBytes) * size_t(rows)), data);
    }
}

QRect primaryScreen(const CXcbConnection& x, const QRect& override)
{
    if (!override.isEmpty())
        return override;
    const Rect s = PrimaryScreenInRoot();
    if (s.isEmpty())
        return QRect(0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels);
    return QRect(s.left, s.top, s.width(), s.height());
}

// A picture and where it goes.
struct Placed
{
    QImage picture;
    QPoint at;
};

// The picture of one monitor (`screen`, in root coordinates), decoded only as far as it is shown,
// and where it goes on that monitor; none when the file cannot be read or decoded.
std::optional<Placed> monitorPicture(const MonitorWallpaper& monitor, int code, const QRect& screen, const QRect& root)
{
    QImage picture;
    QPoint at;
    if (monitor.canvas && !monitor.canvas->isNull() && code == WallpaperCentered) {
        picture = *monitor.canvas;
        at = QPoint((screen.width() - picture.width()) / 2, (screen.height() - picture.height()) / 2);
    } else {
        CImageFile file;
        DecodedPicture decoded;
        if (!file.Open(monitor.path))
            return std::nullopt;
        const QSize size = file.Size();
        bool ok = false;
        if (code == WallpaperStretched) {
            ok = file.Decode(screen.size(), QRect(), screen.size(), decoded);
            if (ok)
                decoded.image = decoded.image.scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else if (code == WallpaperTiled) {
            ok = file.Decode(QSize(), QRect(0, 0, qMin(size.width(), root.width()), qMin(size.height(), root.height())),
                screen.size(), decoded);
        } else {
            const QRect placed(
                QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size);
            ok = file.Decode(
                QSize(), QRect(QPoint(0, 0), screen.size()).translated(-placed.topLeft()), screen.size(), decoded);
            at = placed.topLeft() + decoded.region.topLeft();
        }
        if (!ok)
            return std::nullopt;
        picture = decoded.image.hasAlphaChannel() ? decoded.image.convertToFormat(QImage::Format_RGB32) : decoded.image;
    }
    if (picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    return Placed {std::move(picture), at};
}

} // namespace

RouteResult CX11RootRoute::SetWallpaper(const QByteArray& path, int code, const QImage* canvas)
{
    return SetMonitorWallpapers({MonitorWallpaper {path, canvas, Rect {}}}, code);
}

RouteResult CX11RootRoute::SetMonitorWallpapers(const std::vector<MonitorWallpaper>& monitors, int code)
{
    LOG_TRACE();
    CXcbConnection x;
    if (!x.IsOpen()) {
        LogMessage(LogLevel::Error, "ERROR: no X display to set the wallpaper on");
        return RouteResult::Failed(ENXIO);
    }
    const std::optional<PixelLayout> found = findLayout(x);
    if (!found) {
        LogMessage(LogLevel::Error, "ERROR: root window depth %d is not supported", int(x.screen()->root_depth));
        return RouteResult::Failed(ENOTSUP);
    }
    const PixelLayout& layout = *found;
    const QRect root(0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels);

    // Each monitor's picture, placed in root coordinates; a tiled picture covers the whole root, so
    // the primary's serves.
    std::vector<Placed> placed;
    for (const MonitorWallpaper& monitor : monitors) {
        const QRect screen = (monitor.inRoot.isEmpty()
                ? primaryScreen(x, m_primaryOverride)
                : QRect(monitor.inRoot.left, monitor.inRoot.top, monitor.inRoot.width(), monitor.inRoot.height()))
                                 .intersected(root);
        std::optional<Placed> one = monitorPicture(monitor, code, screen, root);
        if (!one)
            return RouteResult::Failed(EINVAL);
        one->at += screen.topLeft();
        placed.push_back(std::move(*one));
        if (code == WallpaperTiled)
            break;
    }
    const QImage& picture = placed.front().picture;

    xcb_connection_t* c = x.get();
    const xcb_window_t rootWindow = x.root();
    const uint8_t depth = x.screen()->root_depth;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (auto failure = MakeReply(xcb_request_check(c,
            xcb_create_pixmap_checked(
                c, depth, pixmap, rootWindow, uint16_t(root.width()), uint16_t(root.height()))))) {
        LogMessage(LogLevel::Error, "ERROR: cannot create a %d x %d root pixmap (X error %d)", root.width(),
            root.height(), int(failure->error_code));
        return RouteResult::Failed(failure->error_code);
    }
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t black = 0;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &black);
    const xcb_rectangle_t whole {0, 0, uint16_t(root.width()), uint16_t(root.height())};
    const bool covers
        = code != WallpaperTiled && placed.size() == 1 && picture.size() == root.size() && placed.front().at.isNull();
    if (!covers)
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &whole);

    if (code == WallpaperTiled) {
        // The server repeats the tile across the root.
        const xcb_pixmap_t tile = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, tile, rootWindow, uint16_t(picture.width()), uint16_t(picture.height()));
        upload(x, tile, gc, picture, 0, 0, picture.rect(), layout);
        const uint32_t values[] = {XCB_FILL_STYLE_TILED, tile};
        xcb_change_gc(c, gc, XCB_GC_FILL_STYLE | XCB_GC_TILE, values);
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &whole);
        xcb_free_pixmap(c, tile);
    } else {
        for (const Placed& one : placed)
            upload(x, pixmap, gc, one.picture, one.at.x(), one.at.y(), root, layout);
    }
    xcb_free_gc(c, gc);

    // Kill the previous setter's pixmap, but only when both atoms agree that it is one.
    const xcb_atom_t rootPmap = x.Atom("_XROOTPMAP_ID");
    const xcb_atom_t esetroot = x.Atom("ESETROOT_PMAP_ID");
    const std::vector<quint32> current = x.RootProperty32(rootPmap, XCB_ATOM_PIXMAP);
    const std::vector<quint32> retained = x.RootProperty32(esetroot, XCB_ATOM_PIXMAP);
    if (!current.empty() && !retained.empty() && current[0] == retained[0] && current[0] != 0)
        xcb_kill_client(c, current[0]);

    xcb_change_property(c, XCB_PROP_MODE_REPLACE, rootWindow, rootPmap, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, rootWindow, esetroot, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, rootWindow, x.Atom(OwnPixmapProperty), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_window_attributes(c, rootWindow, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, rootWindow, 0, 0, 0, 0);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);

    // Round trip, then look for any error the requests above produced.
    MakeReply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    bool ok = !xcb_connection_has_error(c);
    unsigned error = 0;
    while (auto event = MakeReply(xcb_poll_for_event(c))) {
        if (event->response_type == 0) {
            const auto* e = reinterpret_cast<const xcb_generic_error_t*>(event.get());
            // A BadPixmap/BadValue from the kill of an already vanished pixmap changes nothing.
            if (e->major_code != XCB_KILL_CLIENT) {
                LogMessage(LogLevel::Error, "ERROR: X error %d (request %d) while setting the root", int(e->error_code),
                    int(e->major_code));
                error = e->error_code;
                ok = false;
            }
        }
    }
    return ok ? RouteResult::Shown() : RouteResult::Failed(error);
}

bool CX11RootRoute::KeepsWallpaper() const
{
    const CXcbConnection x;
    if (!x.IsOpen())
        return true; // no root to look at: nothing to bring back there
    const xcb_atom_t own = x.Atom(OwnPixmapProperty, true);
    if (own == XCB_ATOM_NONE)
        return false; // never set on this X server
    const std::vector<quint32> ours = x.RootProperty32(own, XCB_ATOM_PIXMAP);
    const std::vector<quint32> shown = x.RootProperty32(x.Atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP);
    return !ours.empty() && !shown.empty() && ours[0] != 0 && ours[0] == shown[0];
}
