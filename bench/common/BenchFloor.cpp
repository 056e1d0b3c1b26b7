/*
 * Turns JPEG bytes into a picture on the X11 root window and a BMP file, both from one canvas
 * buffer. A plan made first says which stored pixels to decode, what size to resample them to and
 * where they land. FloorChange then decodes, resamples, turns, composes, writes the file and hands
 * the same buffer to FloorSetRoot. The turn comes after the resample, so sizes before it are in
 * the stored orientation and swap for odd quarter turns. The canvas has 4 bytes per pixel and its
 * bottom row first, so composing and uploading both flip the row index.
 */
#include "bench/common/BenchFloor.h"

#include "desktop/XcbConnection.h"

#include <QFile>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>
#include <vector>

namespace {

struct JpegError
{
    // Must stay the first member: libjpeg hands the error callback the address of `mgr`, which is
    // cast back to the whole struct to reach `jump`.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// A rectangle of the turned picture in the stored picture's pixels (one clockwise turn: the shown
// x runs down the stored rows, the shown y along the stored columns from the right).
QRect toStored(const QRect& shown, QSize stored, int quarterTurns)
{
    if (quarterTurns % 2 == 0)
        return shown;
    // QRect::right() is the last column inside, hence the -1. With 400x300 stored, the shown part
    // at (10, 20) of size 50x60 has right 59 and becomes (20, 240) of size 60x50.
    return QRect(shown.top(), stored.height() - 1 - shown.right(), shown.height(), shown.width());
}

// Writes only the nonzero fields of the 54 bytes, so the buffer must arrive zeroed. The positive
// height marks the rows as bottom-up.
void writeBmpHeader(uchar* p, QSize screen, qint64 stride, qint64 total)
{
    auto put32 = [&](int at, quint32 v) { std::memcpy(p + at, &v, 4); };
    p[0] = 'B';
    p[1] = 'M';
    put32(2, quint32(total));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(screen.width()));
    put32(22, quint32(screen.height()));
    p[26] = 1;
    p[28] = 32;
    put32(34, quint32(stride * screen.height()));
}

// Copies `image` into the bottom-up canvas rows at `at`, clipped to the canvas.
void place(uchar* rows, QSize screen, qint64 stride, const QImage& image, QPoint at)
{
    // Clipping keeps the row index and both column offsets in range when the image starts outside
    // the canvas or runs past it. Without an overlap the loop does not run.
    const QRect target = QRect(at, image.size()).intersected(QRect(QPoint(0, 0), screen));
    for (int y = target.top(); y <= target.bottom(); ++y)
        std::memcpy(rows + (screen.height() - 1 - y) * stride + target.left() * 4,
            image.constScanLine(y - at.y()) + (target.left() - at.x()) * 4, size_t(target.width()) * 4);
}

} // namespace

FloorPlan FloorPlanFor(const QString& style, QSize stored, int quarterTurns, QSize screen)
{
    const QSize shown = quarterTurns % 2 ? stored.transposed() : stored;
    const QRect canvas(QPoint(0, 0), screen);
    FloorPlan plan;
    plan.quarterTurns = quarterTurns;
    QRect shownPart; // of the turned picture
    QSize shownDrawn;
    if (style == QLatin1String("TILE")) {
        // Nothing beyond one screenful of a large tile can be seen, so only that much is decoded.
        shownPart = QRect(QPoint(0, 0), shown.boundedTo(screen));
        shownDrawn = shownPart.size();
        plan.tiled = true;
    } else if (style == QLatin1String("CENTER")) {
        // A larger picture gets a negative offset: 2000 columns on a 1600 wide screen start at
        // -200, so columns 200 to 1799 are the visible ones.
        const QRect placed(QPoint((screen.width() - shown.width()) / 2, (screen.height() - shown.height()) / 2), shown);
        const QRect visible = placed.intersected(canvas);
        shownPart = visible.translated(-placed.topLeft());
        shownDrawn = shownPart.size();
        plan.at = visible.topLeft();
    } else {
        // AUTOFIT fits into the screen less a margin of 5; FULLBLEED covers the whole screen.
        const bool cover = style == QLatin1String("FULLBLEED");
        const QSize area = cover ? screen : screen - QSize(10, 10);
        const double scale = cover
            ? std::max(double(area.width()) / shown.width(), double(area.height()) / shown.height())
            : std::min(double(area.width()) / shown.width(), double(area.height()) / shown.height());
        const QSize full(int(shown.width() * scale), int(shown.height() * scale));
        const QRect placed(QPoint((screen.width() - full.width()) / 2, (screen.height() - full.height()) / 2), full);
        const QRect visible = placed.intersected(canvas);
        const QRect inFull = visible.translated(-placed.topLeft());
        // Back from drawn pixels to picture pixels, with the origin rounded down and the size up;
        // the clip catches what rounding pushes past the edge. FULLBLEED of 4000x3000 on 1920x1080
        // has scale 0.48 and cuts 180 drawn rows at the top, so the part starts near row 375 and
        // is about 2250 rows high.
        shownPart = QRect(int(inFull.left() / scale), int(inFull.top() / scale), int(std::ceil(inFull.width() / scale)),
            int(std::ceil(inFull.height() / scale)))
                        .intersected(QRect(QPoint(0, 0), shown));
        shownDrawn = visible.size();
        plan.at = visible.topLeft();
    }
    plan.source = toStored(shownPart, stored, quarterTurns);
    plan.drawn = quarterTurns % 2 ? shownDrawn.transposed() : shownDrawn;
    return plan;
}

QImage FloorDecoded::View() const
{
    if (image.isNull())
        return {};
    // Keeps the full row stride of `image`, so a narrower part needs no copy.
    return QImage(image.constScanLine(part.top()) + part.left() * 4, part.width(), part.height(), image.bytesPerLine(),
        image.format());
}

FloorDecoded FloorDecode(const QByteArray& jpeg, const QRect& source, QSize cover, bool powersOfTwoOnly)
{
    jpeg_decompress_struct cinfo {};
    JpegError err {};
    cinfo.err = jpeg_std_error(&err.mgr);
    // The library's default handler ends the process; the jump turns a broken file into a null
    // result instead.
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    FloorDecoded out;
    // Set before the decompressor is created, as every later library call may jump here. The
    // zeroed `cinfo` can be destroyed even if creation failed.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(
        &cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    const QRect whole(0, 0, int(cinfo.image_width), int(cinfo.image_height));
    const QRect need = source.isEmpty() ? whole : source.intersected(whole);
    // Full size is the fallback when no smaller scale covers. A 4000x3000 part for 1920x1080 fails
    // at 3/8 (1500 wide) and stops at 4/8 (2000x1500).
    int num = 8;
    for (int m = 1; m <= 8; ++m) {
        // Nonzero unless m is a power of two, which leaves 1, 2, 4 and 8.
        if (powersOfTwoOnly && (m & (m - 1)))
            continue;
        if (long(need.width()) * m / 8 >= cover.width() && long(need.height()) * m / 8 >= cover.height()) {
            num = m;
            break;
        }
    }
    cinfo.scale_num = unsigned(num);
    cinfo.scale_denom = 8;
    // Four bytes per pixel in the order Format_RGB32 has on little-endian machines, so rows decode
    // straight into the QImage.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    // The part in output pixels; the decoder widens the columns to whole blocks.
    const auto outX = [&](int x) { return int(std::min<long>(long(x) * num / 8, long(cinfo.output_width))); };
    const auto outY = [&](int y) { return int(std::min<long>(long(y) * num / 8, long(cinfo.output_height))); };
    // At least one row and one column remain, since a thin part can scale to nothing: 5 columns at
    // 1/8 give 0.
    const int top = outY(need.top()), bottom = std::max(top + 1, outY(need.top() + need.height()));
    const int left = outX(need.left()), right = std::max(left + 1, outX(need.left() + need.width()));
    JDIMENSION xoffset = JDIMENSION(left), width = JDIMENSION(right - left);
    // Allowed only between the start of decompression and the first row read. It moves `xoffset`
    // left to a block boundary and changes output_width, so the image is allocated afterwards. If
    // 100 moves to 96, the wanted part begins at column 4.
    if (width < cinfo.output_width)
        jpeg_crop_scanline(&cinfo, &xoffset, &width);
    else
        xoffset = 0;
    out.image = QImage(int(cinfo.output_width), bottom - top, QImage::Format_RGB32);
    out.part = QRect(left - int(xoffset), 0, right - left, bottom - top);
    if (top > 0)
        jpeg_skip_scanlines(&cinfo, JDIMENSION(top));
    for (int y = 0; y < bottom - top; ++y) {
        JSAMPROW rows[1] = {out.image.scanLine(y)};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    // Rows below the part may still be unread, which jpeg_finish_decompress would treat as an
    // error; aborting accepts that.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

bool FloorSetRoot(const uchar* rows, QSize size, int stride)
{
    CXcbConnection x;
    if (!x.IsOpen())
        return false;
    xcb_connection_t* c = x.get();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, x.screen()->root_depth, pixmap, x.root(), uint16_t(size.width()), uint16_t(size.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    for (int y = 0; y < size.height(); ++y)
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(size.width()), 1, 0, int16_t(y), 0,
            x.screen()->root_depth, uint32_t(stride), rows + qint64(size.height() - 1 - y) * stride);
    xcb_free_gc(c, gc);
    const xcb_atom_t rootPmap = x.Atom("_XROOTPMAP_ID"), esetroot = x.Atom("ESETROOT_PMAP_ID");
    const std::vector<quint32> a = x.RootProperty32(rootPmap, XCB_ATOM_PIXMAP);
    const std::vector<quint32> b = x.RootProperty32(esetroot, XCB_ATOM_PIXMAP);
    // Both properties naming one pixmap is the convention for a background kept by a departed
    // client. Killing that client frees the pixmap, which would otherwise stay in the server after
    // each change.
    if (!a.empty() && !b.empty() && a[0] == b[0])
        xcb_kill_client(c, a[0]);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), rootPmap, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), esetroot, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_window_attributes(c, x.root(), XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, x.root(), 0, 0, 0, 0);
    // Without this the server would free the new pixmap when the connection closes, leaving both
    // properties naming a dead one.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // A round trip: the reply comes only after the server has handled the requests before it, so a
    // timed change includes their work.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return !xcb_connection_has_error(c);
}

bool FloorChange(const QString& picture, const QString& clone, QSize screen, const FloorPlan& plan)
{
    QFile in(picture);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    const FloorDecoded decoded = FloorDecode(data, plan.source, plan.drawn, plan.powersOfTwoOnly);
    if (decoded.image.isNull())
        return false;
    const QImage part = decoded.View();
    QImage drawn
        = part.size() == plan.drawn ? part : part.scaled(plan.drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (plan.quarterTurns % 4)
        drawn = drawn.transformed(QTransform().rotate(90.0 * (plan.quarterTurns % 4)));

    const qint64 stride = qint64(screen.width()) * 4;
    QByteArray bmp(int(54 + stride * screen.height()), '\0'); // black around the picture
    auto* p = reinterpret_cast<uchar*>(bmp.data());
    writeBmpHeader(p, screen, stride, bmp.size());
    if (plan.tiled) {
        // The minimum step of 1 keeps both loops moving if `drawn` is empty.
        for (int y = plan.at.y(); y < screen.height(); y += std::max(1, drawn.height()))
            for (int x = plan.at.x(); x < screen.width(); x += std::max(1, drawn.width()))
                place(p + 54, screen, stride, drawn, QPoint(x, y));
    } else {
        place(p + 54, screen, stride, drawn, plan.at);
    }
    // A new file each time: truncating one whose pages are still dirty makes ext4 start writing
    // them back (auto_da_alloc), which a floor need not pay.
    const QByteArray path = QFile::encodeName(clone);
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bmp.constData(), size_t(bmp.size())) == bmp.size();
    ::close(fd);
    // The root is set only after the whole file was written in one call; the offset skips the
    // header.
    return written && FloorSetRoot(p + 54, screen, int(stride));
}
