// The order in which the slide show's steps run: plain functions, no event loop.
#include "engine/StepRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder
{
    std::vector<std::string> ran;
    int idle = 0;
    CStepRunner runner {[this] { ++idle; }};

    std::function<void()> step(const std::string& name, std::function<void()> then = {})
    {
        return [this, name, then = std::move(then)] {
            ran.push_back(name);
            if (then)
                then();
        };
    }
};

// Steps that come during a change run after it in the order they came; the steps a running step
// asks for run right after it (theirs right after them), before the steps that came later.
TEST(StepRunner, StepsWaitForTheChangeAndRequestsRunBeforeLaterSteps)
{
    Recorder r;
    r.runner.WhenIdle(r.step("change", [&] { r.runner.BeginChange(); }));
    EXPECT_EQ(r.ran, (std::vector<std::string> {"change"})) << "an idle runner runs a step at once";
    EXPECT_EQ(r.idle, 0) << "not idle while the change runs";

    r.runner.WhenIdle(r.step("a", [&] {
        r.runner.WhenIdle(r.step("a1"));
        r.runner.WhenIdle(r.step("a2", [&] { r.runner.WhenIdle(r.step("a2x")); }));
    }));
    r.runner.WhenIdle(r.step("b"));
    EXPECT_EQ(r.ran.size(), 1u);
    EXPECT_TRUE(r.runner.HasWaitingSteps());

    r.runner.EndChange();
    r.runner.Drain();
    EXPECT_EQ(r.ran, (std::vector<std::string> {"change", "a", "a1", "a2", "a2x", "b"}));
    EXPECT_FALSE(r.runner.HasWaitingSteps());
    EXPECT_EQ(r.idle, 1) << "idle once, after the last step";
}

// A step that starts a change stops the run: what it asked for waits with the rest and still
// comes first. A change that ends within a step (its completion called at once) lets the run go
// on by itself; dropped steps never run.
TEST(StepRunner, AChangeStartedByAStepHoldsTheRestBack)
{
    Recorder r;
    r.runner.BeginChange();
    r.runner.WhenIdle(r.step("x", [&] {
        r.runner.BeginChange();
        r.runner.WhenIdle(r.step("x1"));
    }));
    r.runner.WhenIdle(r.step("y", [&] {
        r.runner.BeginChange();
        r.runner.EndChange();
        r.runner.Drain();
    }));
    r.runner.WhenIdle(r.step("z"));
    r.runner.EndChange();
    r.runner.Drain();
    EXPECT_EQ(r.ran, (std::vector<std::string> {"x"}));
    EXPECT_TRUE(r.runner.IsChanging());
    EXPECT_EQ(r.idle, 0);

    r.runner.EndChange();
    r.runner.Drain();
    EXPECT_EQ(r.ran, (std::vector<std::string> {"x", "x1", "y", "z"}));
    EXPECT_EQ(r.idle, 1) << "the drain inside y does not end the run early nor call idle twice";

    r.runner.BeginChange();
    r.runner.WhenIdle(r.step("dropped"));
    r.runner.DropWaiting();
    r.runner.EndChange();
    r.runner.Drain();
    EXPECT_EQ(r.ran.back(), "z");
    EXPECT_EQ(r.idle, 2);
}

} // namespace
