/*
 * Keeps the slide shown before the current one as files, so that a change back to it can reuse
 * them. Keep runs before a change and Changed after it: the input's keys wait in m_pending, become
 * m_shown when the change succeeds, and pass to m_kept at the next Keep. Showing A, B, then A
 * again finds A's keys in m_kept and hands its files over as prepared pictures, while B's clones
 * are kept in their place.
 */
#include "engine/ShownBefore.h"

#include "base/Log.h"
#include "base/ReplacementFile.h"
#include "base/Settings.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "desktop/SlideApplier.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QString monitorFile(const char* stem, int monitor)
{
    // The first monitor's file has no number and the others count from 2: monitor 1 with the stem
    // `slide-previous` gives `slide-previous-2.bmp`.
    const QString name = monitor <= 0 ? QStringLiteral("/%1.bmp").arg(QLatin1String(stem))
                                      : QStringLiteral("/%1-%2.bmp").arg(QLatin1String(stem)).arg(monitor + 1);
    return GetUserFolder(true) + name;
}

// The kept canvas on its way into the clone's place: the change moves it from here.
QString publishedPath(int monitor)
{
    return monitorFile("slide-back", monitor);
}

ApplySlideInput& monitorInput(ApplySlideInput& input, size_t monitor)
{
    return monitor == 0 ? input : input.others[monitor - 1];
}

} // namespace

CShownBefore::CShownBefore(const CIniFile& ini)
    : m_ini(ini)
{
}

QString CShownBefore::KeptPath(int monitor)
{
    return monitorFile("slide-previous", monitor);
}

CShownBefore::Canvas CShownBefore::canvasOf(const ApplySlideInput& input) const
{
    Canvas canvas {{MakeSlideSourceKey(input, m_ini.GetFilePath())}, {input.clonePath}};
    for (const ApplySlideInput& other : input.others) {
        canvas.keys.push_back(MakeSlideSourceKey(other, m_ini.GetFilePath()));
        // A monitor with the same slide as the first gets an empty entry, so that keys and clones
        // keep the monitor's number as their index.
        canvas.clones.push_back(input.SameSlide(other) ? QString() : other.clonePath);
    }
    return canvas;
}

bool CShownBefore::link(const Canvas& canvas)
{
    for (size_t i = 0; i < canvas.clones.size(); ++i) {
        if (canvas.clones[i].isEmpty())
            continue;
        const std::string kept = QFile::encodeName(KeptPath(int(i))).toStdString();
        const std::string temporary = WriterTemp::RandomName(kept);
        // link fails on a name that exists, so the hard link is made under a temporary name and
        // rename puts it over the old kept file in one step.
        if (::link(QFile::encodeName(canvas.clones[i]).constData(), temporary.c_str()) != 0
            || ::rename(temporary.c_str(), kept.c_str()) != 0) {
            LogMessage(LogLevel::Warning, "WARN: the slide shown cannot be kept as %s: %s", kept.c_str(),
                std::strerror(errno));
            ::unlink(temporary.c_str());
            return false;
        }
    }
    return true;
}

ApplySlideInput CShownBefore::Keep(ApplySlideInput input)
{
    m_pending.reset();
    // Simple styles hand the desktop the picture itself: the clone files are not what it shows.
    if (m_ini.Get(Settings::SimpleStyles)) {
        Drop();
        return input;
    }
    Canvas wanted = canvasOf(input);
    if (m_kept && input.preparedPath.isEmpty() && m_kept->keys == wanted.keys) {
        for (size_t i = 0; i < m_kept->clones.size(); ++i) {
            const QString published = publishedPath(int(i));
            // A kept file that is gone leaves that monitor's slide to be composed.
            if (!m_kept->clones[i].isEmpty()
                && std::rename(
                       QFile::encodeName(KeptPath(int(i))).constData(), QFile::encodeName(published).constData())
                    == 0)
                monitorInput(input, i).preparedPath = published;
        }
        LogMessage(LogLevel::Info, "Slide shown before, kept: %s", input.sourcePath.constData());
    }
    // Linking comes after the moves above, as it writes to the same kept paths and would replace
    // the files about to be used.
    m_kept = m_shown && link(*m_shown) ? m_shown : std::nullopt;
    m_pending = std::move(wanted);
    return input;
}

void CShownBefore::Changed(const ApplySlideOutcome& outcome)
{
    // A picture that could not be read, or a clone that could not be written, left the clones alone.
    if (m_pending && !outcome.unreadable && !outcome.writeFailed)
        m_shown = std::move(m_pending);
    m_pending.reset();
}

void CShownBefore::Drop()
{
    m_shown.reset();
    m_kept.reset();
    m_pending.reset();
}
