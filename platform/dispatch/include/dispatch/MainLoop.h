#pragma once
// The main run loop: the one thread that runs the main queue, the delayed performs and the timed work
// of every queue. Work submitted from any thread runs on the thread that created the loop (the main
// thread), one block at a time, in submission order; timed work runs in order of due time, equal due
// times in submission order.
//
// One loop is installed per process at a time. The application creates it first thing in main() with a
// SteadyClock and calls run(); tests use TestMainLoop, which installs a loop on a ManualClock and tears it
// down with the fixture. Destroying the loop first finishes the work of every work queue (running the
// main queue meanwhile, so a worker's dispatch_sync to the main queue can complete), joins the worker
// threads, then drops main-queue work and timers that have not run. (A worker blocked for good, on a
// semaphore nobody signals, so keeps the destructor waiting.)
//
// Thread-safety: current(), isMainThread(), clock(), stop(), stopRequested() and setWakeUpHandler() are
// safe from any thread. The running operations (runUntilIdle, advanceBy, run, runOnce) and the
// destructor REQUIRE the main thread and must not be called from inside a block the loop is running (no
// nested loops). Blocks must not throw.

#include <functional>
#include <memory>

#include "dispatch/Clock.h"

namespace dispatch {

class MainLoop {
public:
    // Installs this loop; the calling thread becomes the main thread.
    // REQUIRES: no other loop is installed; clock is not empty.
    explicit MainLoop(std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>());
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The installed loop, or null when none is.
    static MainLoop* current();
    // True on the thread that created the installed loop; false everywhere when none is installed.
    static bool isMainThread();

    Clock& clock() const;
    const std::shared_ptr<Clock>& sharedClock() const;

    // Runs everything that is due now, including work that the work itself submits or makes due, and
    // returns when nothing is due. Timed work due on another queue is handed to that queue. Does not wait
    // for work queues. A block that always resubmits itself keeps this from returning.
    void runUntilIdle();

    // Test driver. REQUIRES: the clock is a ManualClock. Moves the clock forward by d in steps, stopping
    // at each due time on the way so that timed work runs at its own due time and in due order (work it
    // schedules within the span runs too); ends with the clock at now + d and runUntilIdle().
    void advanceBy(Clock::Duration d);

    // Runs work as it becomes due until stop() is called. Returns at once if stop() came before.
    void run();
    // Waits until work is due, stop() is called, or maxWait passes on the loop's clock (a ManualClock
    // passes only when moved by another thread), then runs what is due as runUntilIdle() does, ending
    // early after the block during which stop() is called. Returns true when any work ran. While a stop
    // is pending it returns at once and runs nothing. For front ends that pump their own events.
    bool runOnce(Clock::Duration maxWait);
    // Makes run() return after the block that is running (and runOnce() stop waiting). The request is
    // consumed by the run() it ends, so a later run() runs again.
    void stop();
    // True from stop() until a run() has returned for it. Front ends driving runOnce() test it to know
    // when to quit.
    bool stopRequested() const;

    // Called on the submitting thread after each submission to the main queue and on stop(), so that a
    // front end blocked in its own event wait (an SDL window) can wake up and call runOnce(). Must be
    // quick and must not submit work. Empty to remove.
    void setWakeUpHandler(std::function<void()> handler);

    struct State;  // the loop's queue and timers; the rest of the layer reaches it while installed

private:
    std::shared_ptr<State> state_;
};

}  // namespace dispatch
