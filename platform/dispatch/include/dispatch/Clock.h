#pragma once
// The time source of the dispatch layer. Every timed operation (dispatch_after, dispatch_time, timed
// semaphore and group waits, delayed performs) reads the clock of the installed main loop, so a test
// that installs a ManualClock decides when "2.0 s later" arrives; the application uses SteadyClock.
//
// Thread-safety: all operations are safe from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

namespace dispatch {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    // A point on the clock, measured from the clock's own zero.
    using Time = std::chrono::nanoseconds;
    static constexpr Time kForever = Time::max();

    virtual ~Clock() = default;

    virtual Time now() const = 0;

    // Blocks on cv until done() holds or now() reaches deadline (kForever: no limit), and returns done().
    // REQUIRES: lock holds the mutex that guards whatever done() reads, and every change that can make
    // done() true is followed by cv.notify_*() with that mutex held or after releasing it.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Time deadline,
                           const std::function<bool()>& done) = 0;
};

// The host's monotonic clock.
class SteadyClock final : public Clock {
public:
    Time now() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Time deadline,
                   const std::function<bool()>& done) override;
};

// A clock that stands still until someone moves it. Threads waiting with a deadline on it wake when it
// is moved past their deadline. Tests normally move it through MainLoop::advanceBy, which also runs the
// timed work that falls due on the way; moving it directly only wakes timed waits.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Time start = Time::zero());

    Time now() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Time deadline,
                   const std::function<bool()>& done) override;

    // REQUIRES: d >= 0.
    void advance(Duration d);
    // REQUIRES: t >= now(); the clock never goes back.
    void setNow(Time t);

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
    };
    std::atomic<Time::rep> now_;
    std::mutex waitersMutex_;  // guards waiters_; held while waking them, so a waiter outlives its wake-up
    std::set<Waiter*> waiters_;
};

}  // namespace dispatch
