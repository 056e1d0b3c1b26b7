#include "tests/common/WaitFor.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <thread>

namespace {

template <typename Pause>
bool Poll(
    const std::function<bool()>& done, const QDeadlineTimer& deadline, std::chrono::milliseconds poll, Pause pause)
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Not past the deadline: the last check falls on it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        pause(std::min(poll, left));
    }
    return true;
}

void Sleep(std::chrono::milliseconds pause)
{
    if (pause.count() > 0)
        std::this_thread::sleep_for(pause);
    else
        std::this_thread::yield();
}

} // namespace

bool WaitFor(const std::function<bool()>& done, QDeadlineTimer deadline, std::chrono::milliseconds poll)
{
    return Poll(done, deadline, poll, Sleep);
}

bool WaitForEvents(const std::function<bool()>& done, QDeadlineTimer deadline, std::chrono::milliseconds poll)
{
    return Poll(done, deadline, poll, [](std::chrono::milliseconds pause) {
        Sleep(pause);
        // What came meanwhile is handled right before the next check, deferred deletes posted
        // outside any event loop too.
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    });
}
