#include "dispatch/DelayedPerform.h"

#include <algorithm>
#include <cmath>

#include "Runtime.h"

namespace dispatch {

void performSelectorWithObjectAfterDelay(const void* target, std::function<void()> action, double delaySeconds) {
    auto state = detail::requireState("performSelectorWithObjectAfterDelay");
    const double seconds = std::isfinite(delaySeconds) && delaySeconds > 0 ? delaySeconds : 0.0;
    // Far beyond any delay the system asks for; keeps the conversion in range.
    const double clamped = std::min(seconds, 1e9);
    const Clock::Duration delay(static_cast<Clock::Duration::rep>(std::llround(clamped * 1e9)));
    MainLoop::State::Timer timer;
    timer.block = std::move(action);
    timer.target = target;
    state->addTimer(state->clock->now() + delay, std::move(timer));
}

void cancelPreviousPerformRequestsWithTarget(const void* target) {
    detail::requireState("cancelPreviousPerformRequestsWithTarget")->cancel(target);
}

}  // namespace dispatch
