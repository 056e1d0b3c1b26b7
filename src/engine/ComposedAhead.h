#pragma once

#include "engine/BackgroundTask.h"
#include "engine/SlideSourceKey.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CIniFile;
class CMemoryPolicy;
class CSlideComposer;
struct ApplySlideInput;

// The slide the next "next" will show, composed ahead on a worker thread at idle priority into
// files beside the clone (one for each monitor), so that a change to it only publishes them. It
// is published only while the key of everything it was made from still holds.
class CComposedAhead
{
public:
    // `composeAgain` works out the next slide anew: a request came while one was composed.
    CComposedAhead(
        CSlideComposer& composer, const CIniFile& ini, CMemoryPolicy& memory, std::function<void()> composeAgain);

    // Off in a run that ends after its command line, and once the show goes away.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Off, and the composition under way waited for: nothing writes into the user folder any more.
    void Stop();

    bool IsComposing() const { return m_task.IsRunning(); }
    // The position of the slide composed ahead and ready to publish; none while it is composed.
    std::optional<int> PreparedPosition() const;
    // Where the slide composed ahead is kept, for each monitor (0: the primary).
    static QString PreparedSlidePath(int monitor = 0);

    // One at a time: while a slide is composed, notes that the next one is worked out again once
    // it is done, and says so.
    bool DeferWhileComposing();
    // Composes `input`, the slide at `position`, unless it is ready already as it is made now.
    void Compose(int position, const ApplySlideInput& input);
    // `input`, a change to `position`, set to publish the slide composed ahead where that was made
    // from what the change is made from now. Used now or never: the slide ready is dropped.
    ApplySlideInput Use(int position, ApplySlideInput input);
    // A new start of the show: nothing is ready.
    void Drop() { m_prepared.reset(); }

private:
    struct Prepared
    {
        int position;
        std::vector<SlideSourceKey> keys; // the primary's first, then the other monitors'
    };
    std::vector<SlideSourceKey> keysOf(const ApplySlideInput& input) const;

    CSlideComposer& m_composer;
    const CIniFile& m_ini;
    CMemoryPolicy& m_memory;
    std::function<void()> m_composeAgain;
    bool m_enabled = true;
    bool m_again = false;
    std::optional<Prepared> m_prepared;
    // Last: destroyed first, it waits for its thread, which uses the members above.
    CBackgroundTask m_task {QThread::IdlePriority};
};
