/*
 * Brings one slide onto the desktop, from picture to wallpaper setting. ApplySlide builds a list
 * with one entry per monitor, the primary first, and hands it to a CWallpaperSetter; with simple
 * styles the entries name the pictures themselves, otherwise clones that composeFor publishes or
 * composes. Entries point into the canvases held by the local `composed` vector, which must
 * therefore neither move nor end before the setter has returned. If the primary's slide fails, the
 * function returns before the setter is reached, and the outcome tells why.
 */
#include "desktop/SlideApplier.h"

#include "base/Log.h"
#include "base/ReplacementFile.h"
#include "base/Settings.h"
#include "core/IniFile.h"
#include "core/WriteProblem.h"
#include "desktop/ActiveDesktop.h"
#include "desktop/WallpaperSetter.h"
#include "picture/BmpReader.h"
#include "picture/ImageFile.h"
#include "picture/SlideStyle.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Moves the prepared file over the clone and reads the clone back. A null image means that the
// caller has to compose; this can also happen after the move, when the old clone has already been
// replaced.
QImage PublishPreparedSlide(const QString& preparedPath, const QString& clonePath)
{
    const QByteArray from = QFile::encodeName(preparedPath);
    const QByteArray to = QFile::encodeName(clonePath);
    if (!MoveOverUnsynced(from.toStdString(), to.toStdString())) {
        LogMessage(LogLevel::Warning, "WARN: the slide composed ahead cannot be used: %s: %s", from.constData(),
            std::strerror(errno));
        return {};
    }
    QImage canvas = ReadSlideBitmap(clonePath);
    if (canvas.isNull())
        LogMessage(LogLevel::Warning, "WARN: the slide composed ahead cannot be read back: %s", to.constData());
    return canvas;
}

SlideCloneRequest CloneRequestFor(const ApplySlideInput& input, const QString& clonePath)
{
    SlideCloneRequest request;
    request.clonePath = clonePath;
    request.sourcePath = input.sourcePath;
    request.style = input.storedStyle;
    request.defaultStyle = input.defaultStyle;
    request.horizontalAlign = input.horizontalAlign;
    request.verticalAlign = input.verticalAlign;
    return request;
}

// Whether both monitors would get the same picture, so that one clone can serve both. Their places
// in the root window are not compared, because they only decide where the finished slide goes.
bool ApplySlideInput::SameSlide(const ApplySlideInput& monitor) const
{
    return monitor.sourcePath == sourcePath && monitor.storedStyle == storedStyle
        && monitor.desktop.screen == desktop.screen && monitor.desktop.visible == desktop.visible;
}

namespace {

// One monitor's result; its canvas is what the MonitorWallpaper entries point to.
struct MonitorSlide
{
    ComposedSlide composed;
    bool published = false; // the slide composed ahead became the clone
};

// One monitor's slide: the one composed ahead when it can be published, else composed now.
MonitorSlide composeFor(const CIniFile& ini, const CSlideComposer& composer, const ApplySlideInput& input)
{
    MonitorSlide slide;
    // The clone itself as the slide composed ahead: shown again as it is (a new session).
    if (input.preparedPath == input.clonePath) {
        // There is nothing to move here, since source and target are one file. A clone that cannot
        // be read gives a null image, whose size of 0x0 also fails the comparison for a real
        // screen.
        slide.composed.canvas = ReadSlideBitmap(input.clonePath);
        if (slide.composed.canvas.size() != QSize(input.desktop.screen.width(), input.desktop.screen.height()))
            slide.composed.canvas = QImage(); // made for another screen: composed anew
    } else if (!input.preparedPath.isEmpty())
        slide.composed.canvas = PublishPreparedSlide(input.preparedPath, input.clonePath);
    if (!slide.composed.canvas.isNull()) {
        LogMessage(LogLevel::Info,
            input.preparedPath == input.clonePath ? "Slide shown as it was: %s" : "Slide composed ahead: %s",
            qUtf8Printable(input.clonePath));
        // The composer has not run, so its results are filled in by hand; ApplySlide then treats
        // this slide like a freshly composed one.
        slide.composed.loaded = true;
        slide.composed.cloneFile = CSlideComposer::CloneFile::Written;
        slide.published = true;
        return slide;
    }
    slide.composed = composer.CloneWallpaper(CloneRequestFor(input, input.clonePath), ini, input.desktop, input.prefs);
    return slide;
}

} // namespace

ApplySlideOutcome ApplySlide(
    const CIniFile& ini, const CSlideComposer& composer, CActiveDesktop& desktop, const ApplySlideInput& input)
{
    LOG_TRACE();
    ApplySlideOutcome outcome;
    std::vector<MonitorWallpaper> monitors;
    // The canvases the routes are handed; reserved up front so that the pointers stay valid.
    std::vector<MonitorSlide> composed;
    // One place for the primary and at most one for each other monitor, so push_back never has to
    // reallocate. The retry further down replaces the last element and adds none.
    composed.reserve(input.others.size() + 1);
    if (ini.Get(Settings::SimpleStyles)) {
        // The desktop is handed the picture itself: one it cannot show must not reach it.
        if (!CImageFile().Open(input.sourcePath)) {
            outcome.unreadable = true;
            LogMessage(LogLevel::Error,
                "ERROR: Failed slide: %s (the picture cannot be read; the wallpaper stays as it is)",
                input.sourcePath.constData());
            return outcome;
        }
        outcome.file = input.sourcePath;
        // The picture's own style goes before the default one.
        const QString style = input.storedStyle.isEmpty() ? input.defaultStyle : input.storedStyle;
        outcome.code = SlideStyle::SimpleStyleCode(style);
        // There is no canvas in this mode, so the routes get the file's name alone.
        monitors.push_back({outcome.file, nullptr, input.inRoot});
        for (const ApplySlideInput& other : input.others)
            monitors.push_back({other.sourcePath, nullptr, other.inRoot});
    } else {
        outcome.file = QFile::encodeName(input.clonePath);
        outcome.code = WallpaperCentered;
        composed.push_back(composeFor(ini, composer, input));
        const ComposedSlide& primary = composed.back().composed;
        outcome.composed = primary.loaded;
        outcome.published = composed.back().published;
        // Without the primary's clone nothing is set at all, whereas a failure on another monitor
        // below only leaves that monitor out.
        if (primary.cloneFile != CSlideComposer::CloneFile::Written) {
            outcome.writeFailed = primary.cloneFile == CSlideComposer::CloneFile::WriteFailed;
            if (outcome.writeFailed) {
                // The room the clone needs: four bytes per pixel and 54 more, so 1920 x 1080 x 4 +
                // 54 = 8,294,454. The cast comes first so that the whole product is worked out in
                // 64 bits.
                const qint64 bytes = qint64(input.desktop.screen.width()) * input.desktop.screen.height() * 4 + 54;
                outcome.writeProblem = FolderWriteProblem(QFileInfo(input.clonePath).path(), bytes);
            }
            outcome.unreadable = primary.cloneFile == CSlideComposer::CloneFile::PictureUnreadable;
            LogMessage(LogLevel::Error, "ERROR: Failed slide: %s (no slide clone %s; the wallpaper stays as it is)",
                input.sourcePath.constData(), qUtf8Printable(input.clonePath));
            return outcome;
        }
        monitors.push_back({outcome.file, &primary.canvas, input.inRoot});
        for (const ApplySlideInput& other : input.others) {
            // The primary's file and canvas are used again, and the other monitor's own clone is
            // not written.
            if (input.SameSlide(other)) {
                monitors.push_back({outcome.file, &primary.canvas, other.inRoot});
                continue;
            }
            composed.push_back(composeFor(ini, composer, other));
            if (composed.back().composed.cloneFile == CSlideComposer::CloneFile::PictureUnreadable) {
                LogMessage(LogLevel::Warning, "WARN: the picture of another monitor cannot be read: %s; it shows %s",
                    other.sourcePath.constData(), input.sourcePath.constData());
                // Second try with the primary's picture and style, but still with this monitor's
                // size and clone path. The prepared path is cleared so that composeFor goes
                // straight to composing from the new source.
                ApplySlideInput instead = other;
                instead.sourcePath = input.sourcePath;
                instead.storedStyle = input.storedStyle;
                instead.preparedPath.clear();
                composed.back() = composeFor(ini, composer, instead);
            }
            const ComposedSlide& slide = composed.back().composed;
            if (slide.cloneFile != CSlideComposer::CloneFile::Written) {
                LogMessage(LogLevel::Error, "ERROR: Failed slide: %s (no slide clone %s; that monitor stays black)",
                    other.sourcePath.constData(), qUtf8Printable(other.clonePath));
                // The monitor gets no entry in the list; the others are still set.
                continue;
            }
            monitors.push_back({QFile::encodeName(other.clonePath), &slide.canvas, other.inRoot});
        }
    }

    CWallpaperSetter setter;
    setter.m_pActiveDesktop = desktop.DesktopRoute();
    setter.m_bUseActiveDesktop = setter.m_pActiveDesktop != nullptr;
    setter.m_pSystemRoute = desktop.SystemRoute();
    // The setter's own flags stay in force unless the settings file has the key, so a key that is
    // absent differs from one set to 0.
    if (ini.Exists(QLatin1String(Settings::WPRefreshFlagsIAD.name)))
        setter.m_dwActiveDesktopFlags = ini.GetFlags(QLatin1String(Settings::WPRefreshFlagsIAD.name), 0);
    if (ini.Exists(QLatin1String(Settings::WPRefreshFlagsSPI.name)))
        setter.m_dwSystemFlags = ini.GetFlags(QLatin1String(Settings::WPRefreshFlagsSPI.name), 0);

    // Recorded before the attempt, so the outcome shows the flags used even when setting fails.
    outcome.activeDesktopFlags = setter.m_dwActiveDesktopFlags;
    outcome.systemFlags = setter.m_dwSystemFlags;
    // `composed` is still alive here, which keeps the canvas pointers in `monitors` valid during
    // the call.
    outcome.set = static_cast<bool>(setter.SetDesktopWallpaper(monitors, outcome.code));
    if (!outcome.set)
        LogMessage(LogLevel::Error, "ERROR: Failed slide: %s", input.sourcePath.constData());
    return outcome;
}
