#pragma once

#include "picture/DesktopGeometry.h"
#include "picture/SlideComposer.h"

#include <QByteArray>
#include <QString>

#include <vector>

class CActiveDesktop;
class CIniFile;

// What a slide change hands to the wallpaper.
struct ApplySlideInput
{
    QByteArray sourcePath;   // the slide's picture
    QString storedStyle;     // the slide's style, may be empty
    QString defaultStyle;    // "ImageLayout", as the composer's cache holds it (read on the caller's thread)
    QString clonePath;       // GetSlideClonePath()
    QString horizontalAlign; // "ImageHorizontalAlign" as read at show initialisation
    QString verticalAlign;   // "ImageVerticalAlign"
    DesktopRects desktop;    // GetDesktopRects()
    SlideShowPrefs prefs;    // read at show initialisation
    // This slide composed ahead (a file beside the clone, or the clone itself), or empty: published
    // in place of composing; should it be gone or unreadable, the slide is composed as usual.
    QString preparedPath;
    // Where this monitor lies in the root window; empty: the primary screen, as the route finds it.
    Rect inRoot;
    // The other monitors, each with its own slide, clone file and geometry (their `others` empty).
    std::vector<ApplySlideInput> others;

    // A single `ApplySlideInput` that makes a composition for `monitor` of the same slide.
    bool SameSlide(const ApplySlideInput& monitor) const;
};

struct ApplySlideOutcome
{
    bool composed = false;                // CloneWallpaper's result (not used to decide anything)
    bool published = false;               // the slide composed ahead became the clone
    bool writeFailed = false;             // the clone could not be written: the wallpaper was left alone
    QString writeProblem;                 // why, when it can be told (FolderWriteProblem)
    bool unreadable = false;              // the slide's picture cannot be read or decoded: nothing was set
    bool set = false;                     // SetDesktopWallpaper succeeded (a failure is logged, with its code)
    QByteArray file;                      // the file handed to the desktop
    int code = 0;                         // its style code
    unsigned long activeDesktopFlags = 0; // as read; no effect on this platform
    unsigned long systemFlags = 0;
};

// The composer's request for `input`'s slide, written to `clonePath`.
SlideCloneRequest CloneRequestFor(const ApplySlideInput& input, const QString& clonePath);

// Moves a slide composed ahead into the clone's place and reads its pixels back; a null image when
// it cannot (the clone is then untouched unless the move itself succeeded).
QImage PublishPreparedSlide(const QString& preparedPath, const QString& clonePath);

// Apply slide: in simple-styles mode the picture itself in the mapped system style, otherwise the
// composed clone, centred. A picture that cannot be read or decoded leaves the wallpaper as it is
// (`unreadable`): the show goes on to another slide. Every other monitor gets its own composition
// (the primary's canvas where monitor and slide are the same); a monitor whose own picture cannot
// be read shows the primary's slide, and one whose clone cannot be written stays black. A clone
// that was not written leaves the wallpaper as it is: the desktop is never handed an old clone
// file. Logs "ERROR: Failed slide: %s" when the slide did not become the wallpaper.
ApplySlideOutcome ApplySlide(
    const CIniFile& ini, const CSlideComposer& composer, CActiveDesktop& desktop, const ApplySlideInput& input);
