#include "SlideApplier.h"

#include "ActiveDesktop.h"
#include "IniFile.h"
#include "Log.h"
#include "Settings.h"
#include "SlideStyle.h"
#include "WallpaperSetter.h"

#include <QFile>

ApplySlideOutcome ApplySlide(
    const CIniFile& ini, CSlideComposer& composer, CActiveDesktop& desktop, const ApplySlideInput& input)
{
    LOG_TRACE();
    ApplySlideOutcome outcome;
    ComposedSlide composed;
    if (ini.Get(Settings::SimpleStyles)) {
        outcome.file = input.sourcePath;
        const QString style = input.storedStyle.isEmpty() ? composer.DefaultStyle(ini) : input.storedStyle;
        outcome.code = SlideStyle::SimpleStyleCode(style);
    } else {
        outcome.file = QFile::encodeName(input.clonePath);
        SlideCloneRequest request;
        request.clonePath = input.clonePath;
        request.sourcePath = input.sourcePath;
        request.style = input.storedStyle;
        request.defaultStyle = composer.DefaultStyle(ini);
        request.horizontalAlign = input.horizontalAlign;
        request.verticalAlign = input.verticalAlign;
        composed = composer.CloneWallpaper(request, ini, input.desktop, input.prefs);
        outcome.composed = composed.loaded;
        outcome.code = WallpaperCentered;
        if (composed.cloneFile != CSlideComposer::CloneFile::Written) {
            outcome.writeFailed = composed.cloneFile == CSlideComposer::CloneFile::WriteFailed;
            LogMessage("ERROR: Failed slide: %s (no slide clone %s; the wallpaper stays as it is)",
                input.sourcePath.constData(), qUtf8Printable(input.clonePath));
            return outcome;
        }
    }

    CWallpaperSetter setter;
    setter.m_pActiveDesktop = desktop.DesktopRoute();
    setter.m_bUseActiveDesktop = setter.m_pActiveDesktop != nullptr;
    setter.m_pSystemRoute = desktop.SystemRoute();
    if (ini.Exists(QLatin1String(Settings::WPRefreshFlagsIAD.name)))
        setter.m_dwActiveDesktopFlags = ini.GetFlags(QLatin1String(Settings::WPRefreshFlagsIAD.name), 0);
    if (ini.Exists(QLatin1String(Settings::WPRefreshFlagsSPI.name)))
        setter.m_dwSystemFlags = ini.GetFlags(QLatin1String(Settings::WPRefreshFlagsSPI.name), 0);

    outcome.activeDesktopFlags = setter.m_dwActiveDesktopFlags;
    outcome.systemFlags = setter.m_dwSystemFlags;
    outcome.set
        = setter.SetDesktopWallpaper(outcome.file, outcome.code, composed.canvas.isNull() ? nullptr : &composed.canvas);
    if (!outcome.set)
        LogMessage("ERROR: Failed slide: %s", input.sourcePath.constData());
    return outcome;
}
