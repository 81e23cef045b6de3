#pragma once
// Test fixture: installs a fresh main loop on a ManualClock for the life of the object and tears it down
// at the end (work queues finished, worker threads joined, unrun main-queue work and timers dropped).
// Create it on the test's thread, which becomes the main thread; a test class can hold it as a member.

#include <memory>

#include "dispatch/Clock.h"
#include "dispatch/MainLoop.h"

namespace dispatch {

class TestMainLoop {
public:
    explicit TestMainLoop(Clock::Time start = Clock::Time::zero());
    ~TestMainLoop();
    TestMainLoop(const TestMainLoop&) = delete;
    TestMainLoop& operator=(const TestMainLoop&) = delete;

    MainLoop& loop() { return *loop_; }
    ManualClock& clock() { return *clock_; }

    void runUntilIdle() { loop_->runUntilIdle(); }
    void advanceBy(Clock::Duration d) { loop_->advanceBy(d); }
    // Convenience for delays given in seconds as the system states them (0.2, 2.0, 10).
    void advanceBySeconds(double seconds);

private:
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<MainLoop> loop_;
};

}  // namespace dispatch
