#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The physical floor of one slide change, for benchmarks to set beside the program: libjpeg decodes
// only the needed part of the picture straight from the file bytes at the smallest M/8 scale that
// still covers the drawn size, one area-averaged resample, the BMP built in one buffer and written
// with one write(), and the X11 root set with one put_image per row.

// What the floor draws for one slide, all in the stored picture's orientation except `at`.
struct FloorPlan
{
    QRect source;                 // the part of the stored picture that is needed; empty: all of it
    QSize drawn;                  // the size that part is resampled to (the part's own size: no resample)
    int quarterTurns = 0;         // clockwise quarter turns after the resample (EXIF orientation 6: 1)
    QPoint at;                    // top-left of the turned, drawn part on the canvas
    bool tiled = false;           // repeat the drawn part from `at` over the canvas
    bool powersOfTwoOnly = false; // scales 1/1, 1/2, 1/4, 1/8 only
};

// The plan the program's layout gives for `style` (AUTOFIT, FULLBLEED, CENTER or TILE) with its
// default margins: a picture of `stored` pixels shown after `quarterTurns` on a `screen` without
// panels.
FloorPlan FloorPlanFor(const QString& style, QSize stored, int quarterTurns, QSize screen);

// A decoded part: `image` holds the rows of the part (widened to the JPEG's block columns);
// `part` is where the wanted pixels lie in it.
struct FloorDecoded
{
    QImage image;
    QRect part;
    // The wanted pixels, sharing the decoded memory (valid while `image` lives).
    QImage View() const;
};

// Decodes `source` (empty: all) of the JPEG at the smallest M/8 (or power of two) scale that covers
// `cover`. Null image on a decoding error.
FloorDecoded FloorDecode(const QByteArray& jpeg, const QRect& source, QSize cover, bool powersOfTwoOnly);

// Sets the root window from bottom-up BMP rows. False without a display.
bool FloorSetRoot(const uchar* rows, QSize size, int stride);

// One whole change: read `picture`, decode, resample, compose, write `clone` as BMP, set the root.
bool FloorChange(const QString& picture, const QString& clone, QSize screen, const FloorPlan& plan);
