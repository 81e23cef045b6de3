#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "dispatch/Dispatch.h"
#include "dispatch/MainLoop.h"
#include "dispatch/TestMainLoop.h"

using namespace dispatch;
using namespace std::chrono_literals;

namespace {

TEST(SemaphoreTest, CountsSignalsAndReportsWokenWaiters) {
    TestMainLoop t;
    EXPECT_EQ(dispatch_semaphore_create(-1), nullptr);
    auto s = dispatch_semaphore_create(2);
    EXPECT_EQ(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0);
    EXPECT_NE(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0) << "a failed try takes nothing";
    EXPECT_EQ(dispatch_semaphore_signal(s), 0) << "nobody was waiting";
    EXPECT_EQ(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0);
}

// On the test clock a timeout passes when the clock is moved, however long the waiter really waits.
TEST(SemaphoreTest, TimeoutOnTheTestClockPassesOnlyWhenTheClockIsMoved) {
    TestMainLoop t;
    auto s = dispatch_semaphore_create(0);
    const dispatch_time_t deadline = dispatch_time(DISPATCH_TIME_NOW, 3 * NSEC_PER_SEC);

    // A worker signals after moving the clock 2 s: inside the timeout, so the wait succeeds.
    std::thread signaller([&] {
        t.clock().advance(2s);
        dispatch_semaphore_signal(s);
    });
    EXPECT_EQ(dispatch_semaphore_wait(s, deadline), 0);
    signaller.join();

    // Now nobody signals; the wait ends when the clock reaches the deadline, 1 s further.
    std::thread mover([&] { t.clock().advance(1s); });
    EXPECT_NE(dispatch_semaphore_wait(s, deadline), 0);
    mover.join();
    EXPECT_NE(dispatch_semaphore_wait(s, deadline), 0) << "a past deadline fails at once";
}

TEST(SemaphoreTest, WaiterOnAWorkerTimesOutWhenTheTestAdvancesTheLoop) {
    TestMainLoop t;
    auto s = dispatch_semaphore_create(0);
    const dispatch_time_t deadline = dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC);
    std::atomic<long> result{-1};
    auto group = dispatch_group_create();
    dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                         [&] { result = dispatch_semaphore_wait(s, deadline); });
    t.advanceBy(10s);
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
    EXPECT_NE(result.load(), 0);
}

// The photo-library loader's shape, on the host's real clock: the main thread waits without a limit
// for a block on a global queue.
TEST(SemaphoreTest, RealClockWaitForeverEndsWithTheSignalAndShortTimeoutsExpire) {
    MainLoop loop(std::make_shared<SteadyClock>());
    auto s = dispatch_semaphore_create(0);
    int slot = 0;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        slot = 7;  // written before the signal, read after the wait
        dispatch_semaphore_signal(s);
    });
    EXPECT_EQ(dispatch_semaphore_wait(s, DISPATCH_TIME_FOREVER), 0);
    EXPECT_EQ(slot, 7);
    EXPECT_NE(dispatch_semaphore_wait(s, dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_MSEC)), 0);

    auto group = dispatch_group_create();
    dispatch_group_enter(group);
    EXPECT_NE(dispatch_group_wait(group, dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_MSEC)), 0);
    dispatch_group_leave(group);
}

TEST(SemaphoreTest, DispatchTimeSpecialValues) {
    TestMainLoop t(Clock::Time(5s));
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER, 1), DISPATCH_TIME_FOREVER);
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), 7 * NSEC_PER_SEC);
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, -static_cast<std::int64_t>(9 * NSEC_PER_SEC)), DISPATCH_TIME_NOW);
    EXPECT_LT(dispatch_time(DISPATCH_TIME_NOW, INT64_MAX), DISPATCH_TIME_FOREVER);
    EXPECT_EQ(dispatch_time(dispatch_time(DISPATCH_TIME_NOW, 0), NSEC_PER_SEC), 6 * NSEC_PER_SEC);
}

}  // namespace
