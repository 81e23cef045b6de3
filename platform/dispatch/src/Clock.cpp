#include "dispatch/Clock.h"

#include "Misuse.h"

namespace dispatch {

Clock::Time SteadyClock::now() const {
    return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now().time_since_epoch());
}

bool SteadyClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Time deadline,
                            const std::function<bool()>& done) {
    if (deadline == kForever) {
        cv.wait(lock, done);
        return true;
    }
    const std::chrono::steady_clock::time_point until{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)};
    return cv.wait_until(lock, until, done);
}

ManualClock::ManualClock(Time start) : now_(start.count()) {}

Clock::Time ManualClock::now() const {
    return Time(now_.load());
}

bool ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Time deadline,
                            const std::function<bool()>& done) {
    // Register before the first test of the deadline: a move of the clock after the test then finds
    // this waiter and wakes it, and one before the test is seen by it. The caller's mutex is released
    // while registering because setNow() takes the two mutexes in the other order.
    Waiter self{lock.mutex(), &cv};
    lock.unlock();
    {
        std::lock_guard<std::mutex> guard(waitersMutex_);
        waiters_.insert(&self);
    }
    lock.lock();
    while (!done() && now() < deadline) {
        cv.wait(lock);
    }
    const bool result = done();
    lock.unlock();
    {
        std::lock_guard<std::mutex> guard(waitersMutex_);
        waiters_.erase(&self);
    }
    lock.lock();
    // The caller's state may have changed while unlocked; what it sees now is what counts.
    return result || done();
}

void ManualClock::advance(Duration d) {
    if (d < Duration::zero()) {
        detail::misuse("ManualClock::advance with a negative duration: the clock never goes back");
    }
    setNow(now() + d);
}

void ManualClock::setNow(Time t) {
    std::lock_guard<std::mutex> guard(waitersMutex_);
    if (t < Time(now_.load())) {
        detail::misuse("ManualClock::setNow to an earlier time: the clock never goes back");
    }
    now_.store(t.count());
    // Each waiter is woken under its own mutex, so it is either waiting (and wakes) or about to test
    // the time (and sees the new one); it cannot leave before waitersMutex_ is released.
    for (Waiter* w : waiters_) {
        std::lock_guard<std::mutex> waiterGuard(*w->mutex);
        w->cv->notify_all();
    }
}

}  // namespace dispatch
