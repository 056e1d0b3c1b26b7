/*
 * Reads the state of the X server for the tests. Each X query opens a connection of its own, so it
 * sees what any other client would see, and the ids it returns stay meaningful after that
 * connection closes because they are valid server-wide. Retained pixmaps are counted from the text
 * output of xrestop.
 */
#include "tests/desktop/X11TestSupport.h"

#include "desktop/XcbConnection.h"
#include "tests/common/ChildProcess.h"
#include "tests/picture/PictureTestSupport.h"

#include <QRegularExpression>

namespace X11Check {

namespace {

xcb_pixmap_t atomPixmap(const char* name)
{
    CXcbConnection x;
    const std::vector<quint32> v = x.RootProperty32(x.Atom(name, true), XCB_ATOM_PIXMAP);
    return v.empty() ? 0 : v[0];
}

} // namespace

xcb_pixmap_t RootPixmap()
{
    return atomPixmap("_XROOTPMAP_ID");
}

xcb_pixmap_t EsetrootPixmap()
{
    return atomPixmap("ESETROOT_PMAP_ID");
}

// An unreadable file or an absent root pixmap counts as not shown, so a caller can keep polling.
bool RootShowsFile(const QString& path)
{
    const QImage picture(path);
    const xcb_pixmap_t root = RootPixmap();
    if (picture.isNull() || root == 0)
        return false;
    return MaxChannelDifference(Grab(root, picture.rect()), picture.convertToFormat(QImage::Format_RGB32)) == 0;
}

xcb_window_t RootWindow()
{
    CXcbConnection x;
    return x.root();
}

QImage Grab(xcb_drawable_t drawable, const QRect& rect)
{
    CXcbConnection x;
    QImage image(rect.size(), QImage::Format_RGB32);
    // Row bands keep each reply moderate.
    for (int y = 0; y < rect.height(); y += 256) {
        // A height of 1080 gives four bands of 256 rows and a last one of 56.
        const int rows = qMin(256, rect.height() - y);
        auto reply = MakeReply(xcb_get_image_reply(x.get(),
            xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()), int16_t(rect.y() + y),
                uint16_t(rect.width()), uint16_t(rows), ~0u),
            nullptr));
        // One failed band discards the whole image, so a caller gets a null image rather than a
        // partly filled one.
        if (!reply)
            return {};
        const uint8_t* data = xcb_get_image_data(reply.get());
        // Taken from the reply's length, so any padding at the end of a row is included.
        const int stride = xcb_get_image_data_length(reply.get()) / rows;
        for (int r = 0; r < rows; ++r) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y + r));
            const auto* in = reinterpret_cast<const quint32*>(data + r * stride);
            for (int c = 0; c < rect.width(); ++c)
                line[c] = 0xFF000000u | (in[c] & 0xFFFFFFu);
        }
    }
    return image;
}

int RetainedPixmaps()
{
    const QString out = QString::fromLocal8Bit(
        RunTool(QStringLiteral("xrestop"), {QStringLiteral("-b"), QStringLiteral("-m"), QStringLiteral("1")}, {}, 20000)
            .output);
    int total = 0;
    bool unknown = false;
    static const QRegularExpression header(QStringLiteral("^\\d+ - (.*)\\("));
    static const QRegularExpression pixmaps(QStringLiteral("^\\s*pixmaps\\s*:\\s*(\\d+)"));
    // A header line decides whether the pixmaps line after it counts: "<unknown>" followed by
    // "pixmaps : 2" adds 2, while a named client adds nothing. Output without such a client gives
    // 0.
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const auto h = header.match(line);
        if (h.hasMatch())
            unknown = h.captured(1).trimmed() == QLatin1String("<unknown>");
        const auto m = pixmaps.match(line);
        if (m.hasMatch() && unknown)
            total += m.captured(1).toInt();
    }
    return total;
}

int Run(const QString& program, const QStringList& arguments)
{
    const ToolRun run = RunTool(program, arguments, {}, 30000);
    // Any negative exit code is reported as -1, so a check against 0 fails for it too.
    return run.exitCode >= 0 ? run.exitCode : -1;
}

} // namespace X11Check
