/*
 * Queues steps and runs them in a loop that only the outermost Drain works through; WhenIdle feeds
 * the queue or, while a step runs, that step's own request list.
 */
#include "engine/StepRunner.h"

#include <iterator>

CStepRunner::CStepRunner(std::function<void()> onIdle)
    : m_onIdle(std::move(onIdle))
{
}

void CStepRunner::WhenIdle(std::function<void()> step)
{
    if (m_requests) {
        m_requests->push_back(std::move(step));
        return;
    }
    m_steps.push_back(std::move(step));
    Drain();
}

void CStepRunner::Drain()
{
    // A step that ends a change drains from within the loop below: the loop goes on by itself.
    if (m_draining)
        return;
    m_draining = true;
    while (!m_changing && !m_steps.empty()) {
        std::function<void()> step = std::move(m_steps.front());
        m_steps.pop_front();
        std::vector<std::function<void()>> requests;
        m_requests = &requests;
        step();
        m_requests = nullptr;
        // Put in front, in the order asked: if A asks for X and Y while C waits, the queue becomes
        // X, Y, C.
        m_steps.insert(
            m_steps.begin(), std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
    }
    m_draining = false;
    if (!m_changing && m_steps.empty() && m_onIdle)
        m_onIdle();
}
