/*
 * Turns slide positions into an ApplySlideInput: the first position fills the input itself, each
 * further one an entry of its `others`. Alignment and preferences come from members that
 * ReadSettings fills, so it has to run before Make, and a later edit of those settings takes
 * effect at its next run. SlideAt needs no instance and also serves the slide history.
 */
#include "engine/SlideInputs.h"

#include "core/IniFile.h"
#include "core/Paths.h"
#include "desktop/ActiveDesktop.h"
#include "desktop/DesktopSource.h"
#include "desktop/SlideApplier.h"
#include "engine/MonitorSlides.h"
#include "store/SlidesDB.h"

CSlideInputs::CSlideInputs(const CIniFile& ini, CSlideComposer& composer, const CActiveDesktop& desktop)
    : m_ini(ini)
    , m_composer(composer)
    , m_desktop(desktop)
{
}

void CSlideInputs::ReadSettings()
{
    // The return value is dropped here; monitorInput asks for the default style again for each
    // input.
    m_composer.DefaultStyle(m_ini);
    m_prefs = SlideShowPrefs::Read(m_ini);
    m_horizontalAlign = m_ini.Get(Settings::ImageHorizontalAlign);
    m_verticalAlign = m_ini.Get(Settings::ImageVerticalAlign);
}

int CSlideInputs::ComposedMonitors(const LiveDesktop& live) const
{
    return MonitorSlides::ComposedMonitors(
        m_desktop.Monitors(), MonitorSlides::EachMonitor(m_ini), int(live.monitors.size()));
}

int CSlideInputs::OwnSlideMonitors(int composed) const
{
    return MonitorSlides::OwnSlideMonitors(composed, MonitorSlides::EachMonitor(m_ini));
}

ApplySlideInput CSlideInputs::Make(
    const CSlidesDB* database, const std::vector<int>& positions, const LiveDesktop& live)
{
    // `positions` must not be empty, and `live` needs at least as many monitors, since one index
    // picks the position, the rectangles and the clone file alike.
    ApplySlideInput input = monitorInput(database, positions.front(), live.monitors.front(), GetSlideClonePath());
    for (size_t i = 1; i < positions.size(); ++i)
        input.others.push_back(
            monitorInput(database, positions[i], live.monitors[i], GetMonitorSlideClonePath(int(i))));
    return input;
}

void CSlideInputs::SlideAt(const CSlidesDB* database, int index, QByteArray& sourcePath, QString& style)
{
    sourcePath.clear();
    style.clear();
    if (!database)
        return;
    const CSqliteTable& table = database->Table();
    if (index < 0 || index > table.GetRowCount() - 1)
        return;
    const int folder = table.ColumnIndex("folderpath");
    const int name = table.ColumnIndex("filename");
    const int styleColumn = table.ColumnIndex("style");
    // The path stays in bytes, because a file name need not be valid UTF-8; only the style is
    // decoded.
    sourcePath = table.Value(index, folder) + '/' + table.Value(index, name);
    style = QString::fromUtf8(table.Value(index, styleColumn));
}

ApplySlideInput CSlideInputs::monitorInput(
    const CSlidesDB* database, int position, const MonitorDesktop& monitor, const QString& clonePath)
{
    ApplySlideInput input;
    SlideAt(database, position, input.sourcePath, input.storedStyle);
    input.clonePath = clonePath;
    input.horizontalAlign = m_horizontalAlign;
    input.verticalAlign = m_verticalAlign;
    input.desktop = monitor.rects;
    input.inRoot = monitor.inRoot;
    input.prefs = m_prefs;
    input.defaultStyle = m_composer.DefaultStyle(m_ini);
    return input;
}
