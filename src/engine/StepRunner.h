#pragma once

#include <deque>
#include <functional>
#include <vector>

// Runs the slide show's steps one at a time and never while a change is under way: a step that
// comes during a change runs after it (and after the steps before it), and steps that a running
// step asks for run right after it, before later ones. Once nothing runs and nothing waits,
// `onIdle` is called (the time to get the next slide ready).
class CStepRunner
{
public:
    explicit CStepRunner(std::function<void()> onIdle);

    // Runs `step` at once when idle, else once the change and the steps before it are done.
    void WhenIdle(std::function<void()> step);
    // Runs the waiting steps until one starts a change or none is left.
    void Drain();

    // A step started a change: later steps wait until it ends and Drain is called.
    void BeginChange() { m_changing = true; }
    // The change ended; its completion may start another before it drains.
    void EndChange() { m_changing = false; }
    bool IsChanging() const { return m_changing; }
    bool HasWaitingSteps() const { return !m_steps.empty(); }
    // The host goes away: the waiting steps never run.
    void DropWaiting() { m_steps.clear(); }

private:
    std::function<void()> m_onIdle;
    std::deque<std::function<void()>> m_steps;
    std::vector<std::function<void()>>* m_requests = nullptr; // asked for by the running step
    bool m_draining = false;
    bool m_changing = false;
};
