/*
 * Carries one slide to the desktop by one of three paths: a clone composed ahead and renamed into
 * place, the source picture itself in simple-styles mode, or a clone composed now. Each path
 * settles the file, its style code and, for clones, the canvas in memory; the wallpaper setter
 * then receives all three. A prepared slide that cannot be used falls through to composing. The
 * composer's canvas is borrowed by pointer, so it is released only after the setter returns.
 */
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

// Renames the prepared file over the clone path and reads it back for its pixels. A null image
// means failure at either step; after a failed read the clone path already holds the unreadable
// file, and the composition that follows writes to that same path.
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
    const CIniFile& ini, CSlideComposer& composer, CActiveDesktop& desktop, const ApplySlideInput& input)
{
    LOG_TRACE();
    ApplySlideOutcome outcome;
    const QImage* canvas = nullptr;
    QImage published;
    // Simple styles show the source picture, so a prepared clone is left untouched in that mode.
    if (!input.preparedPath.isEmpty() && !ini.Get(Settings::SimpleStyles))
        published = PublishPreparedSlide(input.preparedPath, input.clonePath);
    if (!published.isNull()) {
        LogMessage("Slide composed ahead: %s", qUtf8Printable(input.clonePath));
        outcome.file = QFile::encodeName(input.clonePath);
        outcome.code = WallpaperCentered;
        outcome.composed = outcome.published = true;
        canvas = &published;
    } else if (ini.Get(Settings::SimpleStyles)) {
        outcome.file = input.sourcePath;
        const QString style = input.storedStyle.isEmpty() ? composer.DefaultStyle(ini) : input.storedStyle;
        outcome.code = SlideStyle::SimpleStyleCode(style);
    } else {
        outcome.file = QFile::encodeName(input.clonePath);
        SlideCloneRequest request;
        request.clonePath = input.clonePath;
        request.sourcePath = input.sourcePath;
        request.style = input.storedStyle;
        request.horizontalAlign = input.horizontalAlign;
        request.verticalAlign = input.verticalAlign;
        outcome.composed = composer.CloneWallpaper(request, ini, input.desktop, input.prefs);
        outcome.code = WallpaperCentered;
        // The file decides here, not `composed`: a picture that did not load still leaves a
        // written background clone, and that one goes on to the desktop.
        if (composer.LastCloneFile() != CSlideComposer::CloneFile::Written) {
            outcome.writeFailed = composer.LastCloneFile() == CSlideComposer::CloneFile::WriteFailed;
            composer.ReleaseCanvas();
            LogMessage("ERROR: Failed slide: %s (no slide clone %s; the wallpaper stays as it is)",
                input.sourcePath.constData(), qUtf8Printable(input.clonePath));
            return outcome;
        }
        canvas = &composer.Canvas();
    }

    CWallpaperSetter setter;
    setter.m_pActiveDesktop = desktop.DesktopRoute();
    setter.m_bUseActiveDesktop = setter.m_pActiveDesktop != nullptr;
    setter.m_pSystemRoute = desktop.SystemRoute();
    // The setter's own flag values stay in force unless the key exists in the settings.
    if (ini.Exists(QLatin1String(Settings::WPRefreshFlagsIAD.name)))
        setter.m_dwActiveDesktopFlags = ini.GetFlags(QLatin1String(Settings::WPRefreshFlagsIAD.name), 0);
    if (ini.Exists(QLatin1String(Settings::WPRefreshFlagsSPI.name)))
        setter.m_dwSystemFlags = ini.GetFlags(QLatin1String(Settings::WPRefreshFlagsSPI.name), 0);

    outcome.activeDesktopFlags = setter.m_dwActiveDesktopFlags;
    outcome.systemFlags = setter.m_dwSystemFlags;
    // `canvas` is null in simple-styles mode, so the route has only the file to go by.
    outcome.set = setter.SetDesktopWallpaper(outcome.file, outcome.code, canvas);
    composer.ReleaseCanvas();
    if (!outcome.set)
        LogMessage("ERROR: Failed slide: %s", input.sourcePath.constData());
    return outcome;
}
