#include "engine/Schedule.h"
#include "engine/SlideShowHost.h"

#include <chrono>

std::int64_t CSystemClock::NowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The same reading as NowMs, so that the seconds and the milliseconds never disagree.
std::int64_t CSystemClock::Now() const
{
    return Schedule::MsToSeconds(NowMs());
}
