/*
 * Composes the slides of a coming change into files on a worker thread, and later points the
 * change at those files. Compose() notes the keys of the sources first, and its completion sets
 * m_prepared only if every needed file was written. Use() works the keys out again and hands over
 * the paths only if they are equal. m_prepared and m_again are touched on the owning thread alone;
 * the worker reports through a shared flag.
 */
#include "engine/ComposedAhead.h"

#include "base/Log.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "desktop/SlideApplier.h"
#include "engine/MemoryPolicy.h"
#include "picture/SlideComposer.h"

#include <memory>

CComposedAhead::CComposedAhead(
    CSlideComposer& composer, const CIniFile& ini, CMemoryPolicy& memory, std::function<void()> composeAgain)
    : m_composer(composer)
    , m_ini(ini)
    , m_memory(memory)
    , m_composeAgain(std::move(composeAgain))
{
}

void CComposedAhead::Stop()
{
    // Switched off before the wait, because Finish() runs the completion, which may call
    // m_composeAgain; that can then see IsEnabled() as false.
    m_enabled = false;
    m_task.Finish();
}

std::optional<int> CComposedAhead::PreparedPosition() const
{
    return m_prepared ? std::optional<int>(m_prepared->position) : std::nullopt;
}

QString CComposedAhead::PreparedSlidePath(int monitor)
{
    if (monitor <= 0)
        return GetUserFolder(true) + QStringLiteral("/slide-next.bmp");
    // The names count from 1 while the monitors count from 0: monitor 1 gets slide-next-2.bmp.
    return GetUserFolder(true) + QStringLiteral("/slide-next-%1.bmp").arg(monitor + 1);
}

bool CComposedAhead::DeferWhileComposing()
{
    if (!m_task.IsRunning())
        return false;
    m_again = true;
    return true;
}

std::vector<SlideSourceKey> CComposedAhead::keysOf(const ApplySlideInput& input) const
{
    std::vector<SlideSourceKey> keys {MakeSlideSourceKey(input, m_ini.GetFilePath())};
    for (const ApplySlideInput& other : input.others)
        keys.push_back(MakeSlideSourceKey(other, m_ini.GetFilePath()));
    return keys;
}

void CComposedAhead::Compose(int position, const ApplySlideInput& input)
{
    // Taken before the work starts: a source that changes during it leaves an outdated key here,
    // and Use() then turns the result down.
    std::vector<SlideSourceKey> keys = keysOf(input);
    if (m_prepared && m_prepared->position == position && m_prepared->keys == keys)
        return;
    // Dropped before the worker overwrites the files, so that a half-written slide is not offered
    // as ready.
    m_prepared.reset();

    auto written = std::make_shared<bool>(false);
    m_task.Run(
        [this, input, written] {
            const auto compose = [this](const ApplySlideInput& monitor, const QString& path) {
                return m_composer.CloneWallpaper(CloneRequestFor(monitor, path), m_ini, monitor.desktop, monitor.prefs)
                           .cloneFile
                    == CSlideComposer::CloneFile::Written;
            };
            bool all = compose(input, PreparedSlidePath(0));
            // A monitor with the primary's slide gets no file of its own, yet keeps its number: if
            // others[0] matches and others[1] differs, only slide-next-3.bmp is written besides
            // the primary's. The first failure ends the loop.
            for (size_t i = 0; all && i < input.others.size(); ++i) {
                if (!input.SameSlide(input.others[i]))
                    all = compose(input.others[i], PreparedSlidePath(int(i) + 1));
            }
            *written = all;
        },
        [this, position, keys = std::move(keys), written]() mutable {
            if (*written) {
                m_prepared = Prepared {position, std::move(keys)};
                LogMessage(LogLevel::Info, "Next slide ready: %d", position);
                m_memory.TrimWhenIdle();
            }
            if (std::exchange(m_again, false) && m_composeAgain)
                m_composeAgain();
        });
}

ApplySlideInput CComposedAhead::Use(int position, ApplySlideInput input)
{
    // The keys are read (the picture's status, the settings file) only for a slide that may fit.
    if (m_prepared && m_prepared->position == position && !m_task.IsRunning() && m_prepared->keys == keysOf(input)) {
        input.preparedPath = PreparedSlidePath(0);
        // Skips the same monitors as Compose() did, since no file was written for them.
        for (size_t i = 0; i < input.others.size(); ++i) {
            if (!input.SameSlide(input.others[i]))
                input.others[i].preparedPath = PreparedSlidePath(int(i) + 1);
        }
    }
    m_prepared.reset();
    return input;
}
