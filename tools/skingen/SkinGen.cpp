// Draws the bitmaps of the skins that ship with Backdrift: "default" (a dark control strip) and
// "daylight" (a light one with round buttons, which has only a main window and so relies on the
// default skin for the about box and the slides dialog).
//
// Usage: skingen <skin folder>   (normally resources/skin; the layout files are written by hand)
//
// The output depends on nothing but this file: no text (fonts differ between machines), no time,
// no randomness. Anti-aliased edges are flattened onto the colour the picture will sit on, so a
// colour key (magenta) can cut out everything else without pink fringes.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Has an alpha of 0xff, like the pixels of an RGB32 image, so it can be stored in a scanline as it
// is.
const QRgb kKey = qRgb(255, 0, 255);

using Glyph = std::function<void(QPainter&, const QColor& ink, const QColor& paper)>;

// ---- Glyphs, drawn in a 16 x 16 box -------------------------------------------------------------

QPen line(const QColor& ink, double width)
{
    // Round caps reach half the width past each end point, so glyph coordinates must leave room
    // for them. kHide runs from 4.2 to 11.8 with width 1.7 and so covers about 3.35 to 12.65.
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void triangle(QPainter& p, const QColor& ink, QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    // The outline also makes the shape 0.8 larger all round. In kFirst the tip at 6.2 therefore
    // reaches 5.4, which leaves a gap of 0.8 to the bar that ends at 4.6.
    p.setPen(line(ink, 1.6)); // rounds the corners
    p.setBrush(ink);
    p.drawPath(path);
}

void bar(QPainter& p, const QColor& ink, double x, double y, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A radius of half the width turns both ends into half circles, provided the bar is taller
    // than it is wide.
    p.drawRoundedRect(QRectF(x, y, w, h), w / 2, w / 2);
}

const Glyph kFirst = [](QPainter& p, const QColor& ink, const QColor&) {
    bar(p, ink, 2.2, 2.5, 2.4, 11);
    triangle(p, ink, {13.2, 2.8}, {6.2, 8}, {13.2, 13.2});
};
const Glyph kBack = [](QPainter& p, const QColor& ink, const QColor&) {
    triangle(p, ink, {11.8, 2.8}, {4.2, 8}, {11.8, 13.2});
};
const Glyph kNext = [](QPainter& p, const QColor& ink, const QColor&) {
    triangle(p, ink, {4.2, 2.8}, {11.8, 8}, {4.2, 13.2});
};
// The mirror image of kFirst about x = 8: 13.2 becomes 2.8, 6.2 becomes 9.8, and the bar's edge at
// 4.6 becomes 11.4. Change the two together.
const Glyph kLast = [](QPainter& p, const QColor& ink, const QColor&) {
    triangle(p, ink, {2.8, 2.8}, {9.8, 8}, {2.8, 13.2});
    bar(p, ink, 11.4, 2.5, 2.4, 11);
};
// The bars cover 3.6 to 6.8 and 9.2 to 12.4, which centres the pair on x = 8.
const Glyph kPause = [](QPainter& p, const QColor& ink, const QColor&) {
    bar(p, ink, 3.6, 2.5, 3.2, 11);
    bar(p, ink, 9.2, 2.5, 3.2, 11);
};
const Glyph kSlides = [](QPainter& p, const QColor& ink, const QColor& paper) {
    // A picture in front of another one.
    p.setBrush(Qt::NoBrush);
    p.setPen(line(ink, 1.4));
    p.drawRoundedRect(QRectF(5.2, 1.7, 9.6, 8.2), 1.6, 1.6);
    p.setPen(Qt::NoPen);
    // Paper is the colour the glyph lies on. This patch is 0.8 larger on each side than the front
    // picture, so it cuts a gap into the outline of the one behind.
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(0.4, 4.6, 11.6, 10.6), 2, 2);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(1.2, 5.4, 10, 9), 1.6, 1.6);
    QPainterPath hills;
    hills.moveTo(2.6, 13.2);
    hills.lineTo(5.6, 9.6);
    hills.lineTo(7.4, 11.6);
    hills.lineTo(8.4, 10.6);
    hills.lineTo(10, 13.2);
    hills.closeSubpath();
    // The hills and the sun are painted in paper too, so they look like holes in the front
    // picture.
    p.setBrush(paper);
    p.drawPath(hills);
    p.drawEllipse(QPointF(8.6, 7.6), 1.05, 1.05);
};
const Glyph kConfigure = [](QPainter& p, const QColor& ink, const QColor& paper) {
    // Three sliders.
    const double ys[] = {3.2, 8, 12.8};
    const double knobs[] = {5.2, 10.8, 7.2};
    for (int i = 0; i < 3; ++i) {
        p.setPen(line(ink, 1.5));
        p.drawLine(QPointF(1.6, ys[i]), QPointF(14.4, ys[i]));
        // The line has to be drawn first: the knob's paper filling then hides the part of it that
        // runs through the knob.
        p.setPen(QPen(ink, 1.5));
        p.setBrush(paper);
        p.drawEllipse(QPointF(knobs[i], ys[i]), 2.1, 2.1);
    }
};
const Glyph kHelp = [](QPainter& p, const QColor& ink, const QColor&) {
    // No filling, or the open curve of the question mark would be closed and painted as a solid
    // area.
    p.setBrush(Qt::NoBrush);
    p.setPen(line(ink, 1.5));
    p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
    QPainterPath q;
    q.moveTo(5.9, 6.3);
    q.cubicTo(5.9, 3.6, 10.3, 3.6, 10.3, 6.2);
    q.cubicTo(10.3, 7.9, 8, 7.9, 8, 9.7);
    p.drawPath(q);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(8, 12.1), 1.0, 1.0);
};
const Glyph kHide = [](QPainter& p, const QColor& ink, const QColor&) {
    p.setPen(line(ink, 1.7));
    p.drawLine(QPointF(4.2, 8.5), QPointF(11.8, 8.5));
};
const Glyph kClose = [](QPainter& p, const QColor& ink, const QColor&) {
    p.setPen(line(ink, 1.7));
    p.drawLine(QPointF(4.6, 4.6), QPointF(11.4, 11.4));
    p.drawLine(QPointF(11.4, 4.6), QPointF(4.6, 11.4));
};
const Glyph kAdd = [](QPainter& p, const QColor& ink, const QColor&) {
    p.setPen(line(ink, 1.9));
    p.drawLine(QPointF(8, 3), QPointF(8, 13));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
};
const Glyph kRemove = [](QPainter& p, const QColor& ink, const QColor&) {
    p.setPen(line(ink, 1.9));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
};
const Glyph kUp = [](QPainter& p, const QColor& ink, const QColor&) {
    p.setPen(line(ink, 1.8));
    p.drawLine(QPointF(8, 13.2), QPointF(8, 3.2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(3.6, 7.4), QPointF(8, 3), QPointF(12.4, 7.4)}));
};
const Glyph kDown = [](QPainter& p, const QColor& ink, const QColor&) {
    p.setPen(line(ink, 1.8));
    p.drawLine(QPointF(8, 2.8), QPointF(8, 12.8));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(3.6, 8.6), QPointF(8, 13), QPointF(12.4, 8.6)}));
};
const Glyph kOk = [](QPainter& p, const QColor& ink, const QColor&) {
    p.setPen(line(ink, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(2.8, 8.6), QPointF(6.4, 12.2), QPointF(13.2, 4.4)}));
};

// ---- Buttons ------------------------------------------------------------------------------------

// One picture of a button: what it looks like in one state.
struct Look
{
    QColor ink;
    QColor plate;       // Qt::transparent: no plate
    QColor plateBorder; // Qt::transparent: none
    double glyphDy = 0; // pressed glyphs sink a little
};

// Decides how buttonStrip draws the plate: a rounded rectangle uses plateRadius, while a circle
// ignores it and takes the largest diameter that fits.
enum class PlateShape { RoundedRect, Circle };

// One set of measures and colours shared by a group of buttons. The inset and the radius are in
// pixels of the finished picture, while glyphScale multiplies the 16 x 16 glyph box. `base` must
// be exactly the colour of the background under the button, because edges are blended onto it and
// untouched pixels are recognised by it.
struct ButtonStyle
{
    QColor base; // the window colour the button sits on
    PlateShape shape;
    double plateInset;
    double plateRadius;
    double glyphScale;
    Look looks[4]; // normal, hover, pressed, the fourth
};

// A four-picture strip. Pixels the drawing left untouched become the key colour.
QImage buttonStrip(const ButtonStyle& style, QSize picture, const Glyph& glyph)
{
    // The four states lie side by side in the order of `looks`, so a 40 x 36 button gives a strip
    // of 160 x 36.
    QImage strip(picture.width() * 4, picture.height(), QImage::Format_RGB32);
    for (int i = 0; i < 4; ++i) {
        const Look& look = style.looks[i];
        QImage pic(picture, QImage::Format_RGB32);
        // Starting from the base colour makes anti-aliased edges blend into the window instead of
        // into the key colour.
        pic.fill(style.base);
        {
            // The inner block ends the painter before the pixels are changed directly further
            // down.
            QPainter p(&pic);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF plate
                = QRectF(QPointF(0, 0), QSizeF(picture))
                      .adjusted(style.plateInset, style.plateInset, -style.plateInset, -style.plateInset);
            if (look.plate.alpha() > 0 || look.plateBorder.alpha() > 0) {
                p.setBrush(look.plate.alpha() > 0 ? QBrush(look.plate) : QBrush(Qt::NoBrush));
                p.setPen(look.plateBorder.alpha() > 0 ? QPen(look.plateBorder, 1.0) : QPen(Qt::NoPen));
                // A pen of width 1 is centred on its path, so half a pixel of inset keeps the
                // border inside the plate. A 36 x 36 picture with inset 3 has a plate from 3 to 33
                // and a circle of diameter 29.
                const QRectF r = look.plateBorder.alpha() > 0 ? plate.adjusted(0.5, 0.5, -0.5, -0.5) : plate;
                if (style.shape == PlateShape::Circle) {
                    const double d = std::min(r.width(), r.height());
                    p.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
                } else {
                    p.drawRoundedRect(r, style.plateRadius, style.plateRadius);
                }
            }
            const double size = 16 * style.glyphScale;
            // Centres the scaled glyph box: at scale 0.9 it measures 14.4, so a 22 x 20 picture
            // gets offsets of 3.8 and 2.8. Moving before scaling keeps glyphDy in whole picture
            // pixels.
            p.translate((picture.width() - size) / 2.0, (picture.height() - size) / 2.0 + look.glyphDy);
            p.scale(style.glyphScale, style.glyphScale);
            // Without a plate the glyph lies on the window itself, so its paper is the base
            // colour, and the parts painted with it are cut out below along with the untouched
            // ones.
            glyph(p, look.ink, look.plate.alpha() > 0 ? look.plate : style.base);
        }
        const QRgb base = style.base.rgb();
        for (int y = 0; y < pic.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(pic.scanLine(y));
            for (int x = 0; x < pic.width(); ++x) {
                // An exact match, with no regard to who painted the pixel. A plate or ink of the
                // same colour as `base` would therefore be cut out as well.
                if (row[x] == base)
                    row[x] = kKey;
            }
        }
        QPainter(&strip).drawImage(i * picture.width(), 0, pic);
    }
    return strip;
}

// ---- Window backgrounds -------------------------------------------------------------------------

// A rounded window: drawn with anti-aliasing, then every pixel at least half covered is made
// opaque and the rest becomes the key colour (a colour key cannot blend, so the edge is cut at the
// half-coverage line instead of fading into magenta).
QImage windowShape(QSize size, double radius, const QColor& fill, const QColor& border,
    const std::function<void(QPainter&, const QPainterPath& inside)>& details)
{
    // Needs an alpha channel while drawing, because the alpha left at the rim is the measure of
    // coverage for the cut below.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer(0, 0, size.width(), size.height());
        QPainterPath shape;
        shape.addRoundedRect(outer, radius, radius);
        // The whole shape is filled with the border colour and then covered by one that is a pixel
        // smaller on each side, which leaves a border one pixel wide.
        p.fillPath(shape, border);
        QPainterPath inner;
        inner.addRoundedRect(outer.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        p.fillPath(inner, fill);
        // Runs before the edge is cut and without clipping, so `details` must itself stay within
        // the path it is given.
        details(p, inner);
    }
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb c = in[x];
            const int a = qAlpha(c);
            // Alpha 127 becomes the key colour, 128 to 254 the plain border colour, and 255 keeps
            // what was drawn.
            if (a < 128) {
                row[x] = kKey;
            } else if (a == 255) {
                row[x] = c | 0xff000000;
            } else {
                // Edge pixel: the border colour (what it was blended from), fully opaque.
                row[x] = border.rgb();
            }
        }
    }
    return out;
}

// The program's mark: a picture with hills and a sun on a blue tile.
void logo(QPainter& p, QPointF at, double size, const QColor& tile, const QColor& mark)
{
    // Saved and restored so that the shift and scale do not affect what the caller draws next. The
    // mark is designed on a 16 x 16 grid; at size 14 the factor is 0.875.
    p.save();
    p.translate(at);
    p.scale(size / 16.0, size / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0, 0, 16, 16), 4, 4);
    QPainterPath hills;
    hills.moveTo(2.5, 12.5);
    hills.lineTo(6.5, 7);
    hills.lineTo(9, 10);
    hills.lineTo(10.5, 8.5);
    hills.lineTo(13.5, 12.5);
    hills.closeSubpath();
    p.setBrush(mark);
    p.drawPath(hills);
    p.drawEllipse(QPointF(11, 5), 1.6, 1.6);
    p.restore();
}

// ---- The skins ----------------------------------------------------------------------------------

bool save(const QImage& image, const QString& path)
{
    // Creates the skin's subfolders on first use. If that fails, saving the picture fails as well
    // and is reported there.
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    if (!image.convertToFormat(QImage::Format_RGB32).save(path, "BMP")) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Pairs the file name, without its folder and extension, with a glyph. The pointer owns nothing
// and refers to the constants above, which last as long as the program.
struct Named
{
    const char* name;
    const Glyph* glyph;
};

// Draws three window backgrounds and the button strips that go with them. Results are gathered
// with &=, so one picture that cannot be written does not keep the others from being tried, and
// the caller still learns of it.
bool defaultSkin(const QString& folder)
{
    // Graphite with a blue accent.
    const QColor base(30, 34, 40);
    const QColor border(62, 68, 79);
    const QColor header(36, 41, 48);
    const QColor divider(46, 52, 61);
    const QColor accent(47, 129, 247);
    const QColor accentDark(31, 99, 214);
    bool ok = true;

    auto header26 = [&](int width) {
        // Captures by value, because this function is called after header26 has returned and its
        // `width` is gone.
        return [=](QPainter& p, const QPainterPath& inside) {
            QPainterPath band;
            band.addRect(QRectF(0, 0, width, 26));
            // Intersecting with the inner shape keeps the band out of the rounded corners and off
            // the border.
            p.fillPath(inside.intersected(band), header);
            // One row directly below the band, starting and ending a pixel short of the edges so
            // that the side borders stay whole.
            p.fillRect(QRectF(1, 26, width - 2, 1), divider);
            // At y = 6 and size 14 the mark is centred in the band of 26 pixels, with 6 above and
            // 6 below.
            logo(p, QPointF(12, 6), 14, accent, QColor(235, 242, 255));
        };
    };
    ok &= save(windowShape(QSize(344, 176), 12, base, border, header26(344)), folder + "/background/main.bmp");
    ok &= save(windowShape(QSize(320, 200), 12, base, border, header26(320)), folder + "/background/about.bmp");
    ok &= save(windowShape(QSize(420, 304), 12, base, border, header26(420)), folder + "/background/slides.bmp");

    // At rest only the glyph shows; hover and pressed add a plate, and pressed also lowers the
    // glyph by one pixel. The fourth look has dimmer ink and no plate.
    const ButtonStyle control {base, PlateShape::RoundedRect, 3, 7, 1.0,
        {{QColor(174, 183, 194), Qt::transparent, Qt::transparent},
            {QColor(255, 255, 255), QColor(48, 55, 65), Qt::transparent},
            {QColor(255, 255, 255), accentDark, Qt::transparent, 1},
            {QColor(78, 86, 97), Qt::transparent, Qt::transparent}}};
    const Named controls[] = {{"first", &kFirst}, {"back", &kBack}, {"next", &kNext}, {"last", &kLast},
        {"pause", &kPause}, {"slides", &kSlides}, {"configure", &kConfigure}, {"help", &kHelp}, {"add", &kAdd},
        {"remove", &kRemove}, {"up", &kUp}, {"down", &kDown}};
    for (const Named& c : controls)
        ok &= save(buttonStrip(control, QSize(40, 36), *c.glyph), folder + "/button/" + c.name + ".bmp");

    // Window buttons in the header, on the header colour.
    const ButtonStyle system {header, PlateShape::RoundedRect, 1, 5, 0.9,
        {{QColor(139, 148, 158), Qt::transparent, Qt::transparent},
            {QColor(255, 255, 255), QColor(56, 63, 74), Qt::transparent},
            {QColor(255, 255, 255), QColor(200, 55, 60), Qt::transparent},
            {QColor(78, 86, 97), Qt::transparent, Qt::transparent}}};
    // These sit on the header band, so their style uses the header colour as its base. With the
    // window colour their edges would show a rim, and the untouched pixels are found by the same
    // colour.
    ok &= save(buttonStrip(system, QSize(22, 20), kHide), folder + "/button/hide.bmp");
    ok &= save(buttonStrip(system, QSize(22, 20), kClose), folder + "/button/close.bmp");

    // The slides dialog's OK: an accent button at rest.
    const ButtonStyle primary {base, PlateShape::RoundedRect, 3, 7, 1.0,
        {{QColor(255, 255, 255), accent, Qt::transparent},
            {QColor(255, 255, 255), QColor(78, 150, 250), Qt::transparent},
            {QColor(235, 242, 255), accentDark, Qt::transparent, 1},
            {QColor(120, 128, 138), QColor(48, 55, 65), Qt::transparent}}};
    // Wider than the other buttons, yet the glyph keeps its size: only the plate follows the
    // picture, while the glyph is centred at scale 1.0.
    ok &= save(buttonStrip(primary, QSize(56, 36), kOk), folder + "/button/ok.bmp");
    return ok;
}

// Works like defaultSkin but draws a single background, and one button style serves all its
// strips, hide and close-free controls alike, since they share the same band colour.
bool daylightSkin(const QString& folder)
{
    // Warm paper with round buttons and an orange accent.
    const QColor base(250, 247, 242);
    const QColor border(214, 204, 190);
    const QColor accent(232, 89, 12);
    bool ok = true;
    ok &= save(windowShape(QSize(352, 160), 24, base, border,
                   [&](QPainter& p, const QPainterPath&) {
                       // A soft band behind the buttons.
                       p.setPen(Qt::NoPen);
                       p.setBrush(QColor(243, 238, 230));
                       // The radius of 22 is half the height of 44, so the band ends in half
                       // circles. It leaves 8 pixels to the left, right and top of the 352 pixel
                       // wide window.
                       p.drawRoundedRect(QRectF(8, 8, 336, 44), 22, 22);
                   }),
        folder + "/background/main.bmp");

    // Must stay equal to the brush of the band painted above, because the round buttons blend
    // their edges onto this colour.
    const QColor band(243, 238, 230);
    // The radius of 0 has no effect on a circle. Unlike the default skin's styles, every look here
    // has both a plate and a border.
    const ButtonStyle round {band, PlateShape::Circle, 3, 0, 0.95,
        {{QColor(96, 84, 72), QColor(255, 255, 255), QColor(226, 216, 202)},
            {accent, QColor(255, 244, 235), QColor(240, 170, 130)}, {QColor(255, 255, 255), accent, accent, 1},
            {QColor(190, 180, 168), QColor(250, 247, 242), QColor(232, 224, 214)}}};
    const Named controls[] = {{"first", &kFirst}, {"back", &kBack}, {"next", &kNext}, {"last", &kLast},
        {"pause", &kPause}, {"slides", &kSlides}, {"configure", &kConfigure}, {"help", &kHelp}, {"hide", &kHide}};
    // A height of 36 leaves 8 of the band's 44 pixels free, so a centred button has 4 above and 4
    // below.
    for (const Named& c : controls)
        ok &= save(buttonStrip(round, QSize(36, 36), *c.glyph), folder + "/button/" + c.name + ".bmp");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The core application is enough: the drawing goes to QImage and uses no text or windows, so
    // no display is needed.
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen <skin folder, e.g. resources/skin>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // The second skin is drawn only if the first was written in full; a failure in either gives
    // exit code 1.
    const bool ok = defaultSkin(root + "/default") && daylightSkin(root + "/daylight");
    return ok ? 0 : 1;
}
