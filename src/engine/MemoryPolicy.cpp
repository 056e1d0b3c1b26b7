#include "engine/MemoryPolicy.h"

#include "picture/PictureMemory.h"

#include <malloc.h>

void CMemoryPolicy::SetUpProcess(bool shortRun)
{
    // One malloc arena for every thread: slides are composed on worker threads, and the idle trim
    // after a change (malloc_trim) gives back the free top of the main arena only; a thread's own
    // arena would keep a whole canvas resident between changes.
    mallopt(M_ARENA_MAX, 1);
    // A run that ends after its command line has no pages of an earlier change to reuse: its large
    // pictures get huge pages of their own.
    PictureMemory::UseOwnMappings(shortRun);
}

CMemoryPolicy::CMemoryPolicy()
{
    m_trimTimer.setSingleShot(true);
    m_trimTimer.setInterval(IdleTrimDelayMs);
    QObject::connect(&m_trimTimer, &QTimer::timeout, [] { malloc_trim(0); });
}

void CMemoryPolicy::TrimWhenIdle()
{
    // The resident program sits idle between changes, so the change's memory goes back to the
    // system, but only after a few idle seconds: changes in quick succession (a user stepping
    // through the slides) reuse it, as faulting tens of megabytes in again costs more than the
    // decode itself on some machines.
    m_trimTimer.start();
}
