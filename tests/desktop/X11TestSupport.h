#pragma once

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

// Reading back what the X server shows, for the root-window tests.
namespace X11Check {

// The pixmaps named by _XROOTPMAP_ID and ESETROOT_PMAP_ID (0 when absent).
xcb_pixmap_t RootPixmap();
xcb_pixmap_t EsetrootPixmap();
// The pixels of a drawable (the root window or a pixmap) as Format_RGB32.
QImage Grab(xcb_drawable_t drawable, const QRect& rect);
// Whether the root pixmap shows the picture file `path` at its top-left corner, pixel for pixel.
// A change records itself before it shows, so tests wait for this rather than for the record.
bool RootShowsFile(const QString& path);
xcb_window_t RootWindow();
// Pixmaps held by clients that have gone (retained resources and the server's own), from xrestop.
int RetainedPixmaps();
// Runs a program with arguments and waits for it; its exit status.
int Run(const QString& program, const QStringList& arguments);

} // namespace X11Check
