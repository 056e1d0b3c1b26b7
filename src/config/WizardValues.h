#pragma once

#include <QString>

// What the wizard's pages hand to the main window when the wizard is finished.

// One folder of the image source page (a line of the location file).
struct FolderRow
{
    QString folder;
    bool enabled = true;    // searched by the next indexing
    bool subfolders = true; // its subfolders too
    bool operator==(const FolderRow&) const = default;
};

// The layout page's values (settings keys ImageLayout, ImageHorizontalAlign, ImageVerticalAlign,
// TileSmallImages, RandomImagePosition, SmallImageThreshhold, LockScreenToo).
struct LayoutChoice
{
    QString layout;     // "AUTOFIT" ...
    QString horizontal; // "LEFT", "CENTER" or "RIGHT"
    QString vertical;   // "TOP", "CENTER" or "BOTTOM"
    bool tileSmall = false;
    bool randomPosition = false;
    int threshold = 0;
    bool lockScreenToo = false; // every change sets the lock screen's picture too
    bool operator==(const LayoutChoice&) const = default;
};

// The schedule page's values (ScheduleType, Interval).
struct ScheduleChoice
{
    QString type;
    int interval = 0;
    bool operator==(const ScheduleChoice&) const = default;
};
