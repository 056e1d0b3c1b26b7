#pragma once

#include "picture/DesktopGeometry.h"
#include "picture/SlideCloneRequest.h"

#include <QImage>
#include <QString>

#include <optional>

class CIniFile;
struct ComposedSlide;

// The slide-show preferences the composer uses to pick a style for a slide that has none; read
// when the slide show is (re)initialised.
struct SlideShowPrefs
{
    bool tileSmallImages = true;
    int smallImageThreshold = 300;
    bool randomImagePosition = false;

    static SlideShowPrefs Read(const CIniFile& ini);
};

// Composes the slide clone: the slide's picture laid out in its style on a canvas of the screen's
// size, written as an uncompressed BMP. A composition touches nothing of the composer, so it may
// run on another thread than the one that keeps the default style.
class CSlideComposer
{
public:
    // What became of the clone file in a composition.
    enum class CloneFile {
        Written,           // the clone file holds the canvas
        NotMade,           // no canvas could be made (no screen size): nothing was written
        WriteFailed,       // the file could not be written (full disk, read-only folder): an old one stays
        PictureUnreadable, // the picture could not be read or decoded: nothing was written
    };

    // Lays out the slide's picture and writes the clone file. A picture that cannot be read or
    // decoded writes nothing (the show goes on to another slide rather than showing a blank one);
    // a picture laid out to nothing (a margin that takes the whole area) leaves a
    // background-coloured clone.
    ComposedSlide CloneWallpaper(const SlideCloneRequest& request, const CIniFile& ini, const DesktopRects& desktop,
        const SlideShowPrefs& prefs) const;

    // "ImageLayout" is read on first need and kept; the configuration wizard drops it when it
    // finishes. The caller hands it to a composition in SlideCloneRequest::defaultStyle.
    QString DefaultStyle(const CIniFile& ini);
    void ResetDefaultStyle() { m_defaultStyle.reset(); }

    static constexpr QRgb BackgroundColor = 0xFF000000;

private:
    std::optional<QString> m_defaultStyle;
};

// What a composition made.
struct ComposedSlide
{
    QImage canvas;       // what the clone file holds (null when none was written), so the wallpaper
                         // can be set without reading the file back
    QString style;       // the style chosen (before validation: a stored "autofit" stays as it is)
    QSize pictureSize;   // the picture's size, EXIF orientation applied (0 x 0 when it did not load)
    bool loaded = false; // the picture loaded, the canvas was made and the clone file written
    CSlideComposer::CloneFile cloneFile = CSlideComposer::CloneFile::NotMade;
};
