#pragma once
// The installed main loop's state as the rest of the layer sees it: the main queue's work and the
// timers of every queue, guarded by one mutex, plus the process-wide clock choice.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "dispatch/BackgroundTasks.h"
#include "dispatch/Clock.h"
#include "dispatch/Dispatch.h"
#include "dispatch/MainLoop.h"

namespace dispatch {

struct MainLoop::State {
    // Main-queue work ready to run. Delayed performs carry their target so that they can still be
    // cancelled after falling due and before running.
    struct Item {
        dispatch_block_t block;
        const void* target = nullptr;
    };
    struct Timer {
        dispatch_queue_t queue;  // empty: the main queue
        dispatch_block_t block;
        const void* target = nullptr;
    };
    using TimerKey = std::pair<Clock::Time, std::uint64_t>;  // due time, then submission order

    explicit State(std::shared_ptr<Clock> c) : clock(std::move(c)) {}

    // Thread-safe entry points.
    void submit(Item item);
    void addTimer(Clock::Time due, Timer timer);
    void cancel(const void* target);
    void wake();  // wakes a waiting loop without submitting anything

    const std::shared_ptr<Clock> clock;
    std::thread::id mainThread;
    BackgroundTasks backgroundTasks;

    std::mutex mutex;  // guards everything below
    std::condition_variable cv;
    std::deque<Item> ready;
    std::map<TimerKey, Timer> timers;
    std::uint64_t nextSeq = 0;
    std::uint64_t changes = 0;  // bumped by every submission, timer and wake, so waits can re-plan
    bool stopRequested = false;
    std::shared_ptr<const std::function<void()>> wakeUpHandler;

    // Main thread only: set while the loop runs blocks, to refuse nested loops.
    bool running = false;
};

namespace detail {

// The installed loop's state, or null.
std::shared_ptr<MainLoop::State> installedState();
// The installed loop's state. REQUIRES: an installed loop (else aborts naming what was attempted).
std::shared_ptr<MainLoop::State> requireState(const char* attempted);
// The installed loop's clock, or the process's steady clock when none is installed.
std::shared_ptr<Clock> currentClock();
// Wakes the installed loop, if any (the worker pool reports becoming idle this way).
void notifyMainLoop();

// dispatch_time_t values and clock times.
Clock::Time toClockTime(dispatch_time_t t);

}  // namespace detail
}  // namespace dispatch
