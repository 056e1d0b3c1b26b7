#pragma once

#include "DesktopGeometry.h"
#include "SlideCloneRequest.h"

#include <QImage>
#include <QString>

#include <optional>

class CIniFile;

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
// size, written as an uncompressed BMP.
class CSlideComposer
{
public:
    // What became of the clone file in the last composition.
    enum class CloneFile {
        Written,     // the clone file holds the canvas
        NotMade,     // no canvas could be made (no screen size): nothing was written
        WriteFailed, // the file could not be written (full disk, read-only folder): an old one stays
    };

    // True when the picture loaded, the canvas was made and the clone file written. A picture that
    // does not load still leaves a background-coloured clone behind (and false).
    bool CloneWallpaper(
        SlideCloneRequest& request, const CIniFile& ini, const DesktopRects& desktop, const SlideShowPrefs& prefs);

    // "ImageLayout" is read on first need and kept; the configuration wizard drops it when it finishes.
    QString DefaultStyle(const CIniFile& ini);
    void ResetDefaultStyle() { m_defaultStyle.reset(); }

    // The canvas of the last composition (what the clone file holds), so the wallpaper can be set
    // without reading the file back.
    const QImage& Canvas() const { return m_canvas; }
    CloneFile LastCloneFile() const { return m_cloneFile; }
    void ReleaseCanvas() { m_canvas = QImage(); }

    static constexpr QRgb BackgroundColor = 0xFF000000;

private:
    std::optional<QString> m_defaultStyle;
    QImage m_canvas;
    CloneFile m_cloneFile = CloneFile::NotMade;
};
