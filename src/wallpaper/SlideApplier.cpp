#include "SlideApplier.h"

#include "ActiveDesktop.h"
#include "BmpReader.h"
#include "IniFile.h"
#include "Log.h"
#include "Settings.h"
#include "SlideStyle.h"
#include "WallpaperSetter.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

QImage PublishPreparedSlide(const QString& preparedPath, const QString& clonePath)
{
    const QByteArray from = QFile::encodeName(preparedPath);
    const QByteArray to = QFile::encodeName(clonePath);
    if (std::rename(from.constData(), to.constData()) != 0) {
        LogMessage("WARN: the slide composed ahead cannot be used: %s: %s", from.constData(), std::strerror(errno));
        return {};
    }
    QImage canvas = ReadSlideBitmap(clonePath);
    if (canvas.isNull())
        LogMessage("WARN: the slide composed ahead cannot be read back: %s", to.constData());
    return canvas;
}

ApplySlideOutcome ApplySlide(
    const CIniFile& ini, const CSlideComposer& composer, CActiveDesktop& desktop, const ApplySlideInput& input)
{
    LOG_TRACE();
    ApplySlideOutcome outcome;
    ComposedSlide composed;
    if (!input.preparedPath.isEmpty() && !ini.Get(Settings::SimpleStyles))
        composed.canvas = PublishPreparedSlide(input.preparedPath, input.clonePath);
    if (!composed.canvas.isNull()) {
        LogMessage("Slide composed ahead: %s", qUtf8Printable(input.clonePath));
        outcome.file = QFile::encodeName(input.clonePath);
        outcome.code = WallpaperCentered;
        outcome.composed = outcome.published = true;
    } else if (ini.Get(Settings::SimpleStyles)) {
        outcome.file = input.sourcePath;
        const QString style = input.storedStyle.isEmpty() ? input.defaultStyle : input.storedStyle;
        outcome.code = SlideStyle::SimpleStyleCode(style);
    } else {
        outcome.file = QFile::encodeName(input.clonePath);
        SlideCloneRequest request;
        request.clonePath = input.clonePath;
        request.sourcePath = input.sourcePath;
        request.style = input.storedStyle;
        request.defaultStyle = input.defaultStyle;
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
