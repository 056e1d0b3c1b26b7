#pragma once

#include "DesktopGeometry.h"
#include "SlideComposer.h"

#include <QByteArray>
#include <QString>

class CActiveDesktop;
class CIniFile;

// What a slide change hands to the wallpaper.
struct ApplySlideInput
{
    QByteArray sourcePath;   // the slide's picture
    QString storedStyle;     // the slide's style, may be empty
    QString clonePath;       // GetSlideClonePath()
    QString horizontalAlign; // "ImageHorizontalAlign" as read at show initialisation
    QString verticalAlign;   // "ImageVerticalAlign"
    DesktopRects desktop;    // GetDesktopRects()
    SlideShowPrefs prefs;    // read at show initialisation
};

struct ApplySlideOutcome
{
    bool composed = false;                // CloneWallpaper's result (not used to decide anything)
    bool set = false;                     // SetDesktopWallpaper's result
    QByteArray file;                      // the file handed to the desktop
    int code = 0;                         // its style code
    unsigned long activeDesktopFlags = 0; // as read; no effect on this platform
    unsigned long systemFlags = 0;
};

// Apply slide: in simple-styles mode the picture itself in the mapped system style, otherwise the
// composed clone, centred. Logs "ERROR: Failed slide: %s" when the desktop refused it.
ApplySlideOutcome ApplySlide(
    const CIniFile& ini, CSlideComposer& composer, CActiveDesktop& desktop, const ApplySlideInput& input);
