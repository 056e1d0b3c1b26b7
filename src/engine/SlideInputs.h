#pragma once

#include "picture/SlideComposer.h"

#include <QByteArray>
#include <QString>

#include <vector>

class CActiveDesktop;
class CIniFile;
class CSlidesDB;
struct ApplySlideInput;
struct LiveDesktop;
struct MonitorDesktop;

// What a change is made from, for each monitor the route shows: the slide's picture and style from
// the slide list, the monitor's rectangles, and the style settings as read at the start of the show.
class CSlideInputs
{
public:
    CSlideInputs(const CIniFile& ini, CSlideComposer& composer, const CActiveDesktop& desktop);

    // Reads the style settings anew (a start of the show).
    void ReadSettings();

    // How many of the live monitors get a slide composed for them: those the route shows one by one.
    int ComposedMonitors(const LiveDesktop& live) const;
    // How many of `composed` monitors show a slide of their own (1 unless "MonitorSlides" is "each").
    int OwnSlideMonitors(int composed) const;

    // A change to `positions` of `database`, one for each composed monitor of `live`, the primary's
    // first (reads the composer's "ImageLayout" cache).
    ApplySlideInput Make(const CSlidesDB* database, const std::vector<int>& positions, const LiveDesktop& live);

    // The picture and style of the slide at `index` of `database`; both empty outside it.
    static void SlideAt(const CSlidesDB* database, int index, QByteArray& sourcePath, QString& style);

private:
    ApplySlideInput monitorInput(
        const CSlidesDB* database, int position, const MonitorDesktop& monitor, const QString& clonePath);

    const CIniFile& m_ini;
    CSlideComposer& m_composer;
    const CActiveDesktop& m_desktop;
    SlideShowPrefs m_prefs;
    QString m_horizontalAlign;
    QString m_verticalAlign;
};
