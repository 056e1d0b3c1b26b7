#pragma once

#include "engine/SlideSourceKey.h"

#include <QString>

#include <optional>
#include <vector>

class CIniFile;
struct ApplySlideInput;
struct ApplySlideOutcome;

// The canvas shown before the current one. When a change is about to replace the clone files, what
// they hold is kept beside them as "slide-previous.bmp" (one for each monitor with a slide of its
// own; a hard link, so nothing is copied) with the key of what it was made from. A change back to
// that slide, as long as the key still holds, only publishes the file, as it does the slide composed
// ahead: "previous" costs what a prepared "next" costs.
class CShownBefore
{
public:
    explicit CShownBefore(const CIniFile& ini);

    // Where the canvas is kept, for each monitor (0: the primary).
    static QString KeptPath(int monitor = 0);

    // Before a change replaces the clones: `input` set to publish the canvas kept where that was
    // made from what the change is made from now (unless it publishes the slide composed ahead);
    // then what the clones hold is kept in its place.
    ApplySlideInput Keep(ApplySlideInput input);
    // The change ended: with `outcome` the clones hold its slide, or still what they held.
    void Changed(const ApplySlideOutcome& outcome);
    // A new start of the show: what the clone files hold is not known.
    void Drop();

private:
    struct Canvas
    {
        std::vector<SlideSourceKey> keys; // the primary's first, then the other monitors'
        std::vector<QString> clones;      // the files written for it, by monitor (empty: none of its own)
    };
    Canvas canvasOf(const ApplySlideInput& input) const;
    // Hard links of the clones under the kept names; false when one cannot be made.
    static bool link(const Canvas& canvas);

    const CIniFile& m_ini;
    std::optional<Canvas> m_shown;   // what the clone files hold
    std::optional<Canvas> m_kept;    // what the kept files hold
    std::optional<Canvas> m_pending; // what the change under way writes
};
