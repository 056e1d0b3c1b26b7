#include "tests/app/TrayTestSupport.h"

#include <cstdlib>
#include <xcb/xcb.h>

QImage PixmapFromDBus(const QDBusArgument& pixmaps)
{
    // a(iiay): ARGB32 in network byte order; the largest one.
    QImage best;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> data;
        pixmaps.endStructure();
        // Skips a picture no wider than the best so far, or one whose data does not fit its size:
        // 22 x 22 needs 1936 bytes. As an empty image has width 0, the first valid picture is
        // taken.
        if (width <= best.width() || data.size() != width * height * 4)
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Four bytes per pixel in the order alpha, red, green, blue. At width 22, pixel
                // (3, 1) starts at byte (22 + 3) * 4 = 100. Reading single bytes gives the same
                // result on any host byte order.
                const auto* p = reinterpret_cast<const uchar*>(data.constData()) + (y * width + x) * 4;
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
        }
        best = image;
    }
    pixmaps.endArray();
    return best;
}

double Difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int j = 0; j < x.height(); ++j) {
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j);
            const QRgb q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    // The sum runs over four channels per pixel: if one channel is off by 4 everywhere, the result
    // is 1.0.
    return sum / (x.width() * x.height() * 4.0);
}

// The icons embedded in the X11 system tray: windows with _XEMBED_INFO inside the panel's window
// (Qt marks its other windows with _XEMBED_INFO too), in root coordinates.
std::vector<QRect> EmbeddedIcons()
{
    std::vector<QRect> found;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return found;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_XEMBED_INFO";
    // The 1 asks for the atom only if it exists already. If no client has created it there can be
    // no icons, and the loop below is not entered.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    const xcb_atom_t xembed = atom != nullptr ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(atom);
    // Without `containing`, any value at all is enough. Replies are allocated by xcb and must be
    // freed, on each path.
    auto hasProperty = [c](xcb_window_t w, xcb_atom_t property, const QByteArray& containing) {
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        bool has = reply != nullptr && reply->value_len > 0;
        if (has && !containing.isEmpty()) {
            const QByteArray value(
                static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
            has = value.contains(containing);
        }
        free(reply);
        return has;
    };
    std::vector<std::pair<xcb_window_t, bool>> pending {{root, false}}; // window, inside the panel's window
    while (xembed != XCB_ATOM_NONE && !pending.empty()) {
        const auto [parent, inPanel] = pending.back();
        pending.pop_back();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
        // A window can vanish between being listed and being asked about. Its reply is then null
        // and it is passed over.
        if (tree == nullptr)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            // The window manager frames the panel: look for its class at any depth.
            pending.emplace_back(w, inPanel || hasProperty(w, XCB_ATOM_WM_CLASS, "tint2"));
            // `inPanel` speaks of the parent, so the panel's own window is never taken for an
            // icon.
            if (!inPanel || !hasProperty(w, xembed, {}))
                continue;
            xcb_get_window_attributes_reply_t* attributes
                = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable)
                continue;
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            // A window's geometry is relative to its parent, so its origin is translated to the
            // root window.
            xcb_translate_coordinates_reply_t* at
                = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
            if (geometry != nullptr && at != nullptr)
                found.emplace_back(at->dst_x, at->dst_y, geometry->width, geometry->height);
            free(geometry);
            free(at);
        }
        free(tree);
    }
    xcb_disconnect(c);
    return found;
}

bool TrayOwned()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    bool owned = false;
    if (atom != nullptr) {
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        // A name that nobody owns gives XCB_WINDOW_NONE, which is the normal answer before a panel
        // has started.
        owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
        free(owner);
    }
    free(atom);
    xcb_disconnect(c);
    return owned;
}
