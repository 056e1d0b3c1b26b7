#pragma once

// What the tests of the slide show in this process share: letting a change run to its end.
#include "engine/SlideShow.h"
#include "tests/common/WaitFor.h"

#include <gtest/gtest.h>

// Runs the event loop until the show has no change running and no step waiting (20 s at most).
inline void SettleShow(const CSlideShow& show)
{
    WaitForEvents([&] { return !show.IsChanging() && !show.HasWaitingSteps(); }, std::chrono::seconds(20),
        std::chrono::milliseconds(0));
    ASSERT_FALSE(show.IsChanging()) << "the change did not finish";
}
