#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/Dispatch.h"
#include "dispatch/MainLoop.h"
#include "dispatch/TestMainLoop.h"

using namespace dispatch;
using namespace std::chrono_literals;

namespace {

dispatch_time_t after(std::chrono::nanoseconds d) {
    return dispatch_time(DISPATCH_TIME_NOW, d.count());
}

class MainLoopTest : public ::testing::Test {
protected:
    TestMainLoop t;
    std::vector<std::string> log;  // main thread only
};

TEST_F(MainLoopTest, TimedWorkWaitsForTheClockAndEqualDueTimesKeepSubmissionOrder) {
    auto main = dispatch_get_main_queue();
    dispatch_after(after(2s), main, [&] { log.push_back("b@2"); });
    dispatch_after(after(1s), main, [&] { log.push_back("a@1"); });
    dispatch_after(after(2s), main, [&] { log.push_back("c@2"); });
    dispatch_after(after(2s), main, [&] { log.push_back("d@2"); });

    t.runUntilIdle();
    EXPECT_TRUE(log.empty());
    t.advanceBy(999ms);
    EXPECT_TRUE(log.empty());
    t.advanceBy(1ms);
    EXPECT_EQ(log, (std::vector<std::string>{"a@1"}));
    t.advanceBy(999'999'999ns);
    EXPECT_EQ(log.size(), 1u);
    t.advanceBy(1ns);
    EXPECT_EQ(log, (std::vector<std::string>{"a@1", "b@2", "c@2", "d@2"}));
}

TEST_F(MainLoopTest, AdvanceRunsEachTimerAtItsOwnDueTimeIncludingOnesScheduledOnTheWay) {
    auto main = dispatch_get_main_queue();
    std::vector<Clock::Time> ranAt;
    // A chain: each step schedules the next 3 s later, as a repeating timer would.
    std::function<void()> step = [&] {
        ranAt.push_back(t.clock().now());
        if (ranAt.size() < 4) {
            dispatch_after(after(3s), main, step);
        }
    };
    const Clock::Time start = t.clock().now();
    dispatch_after(after(1s), main, step);
    t.advanceBy(20s);
    ASSERT_EQ(ranAt.size(), 4u);
    EXPECT_EQ(ranAt[0] - start, 1s);
    EXPECT_EQ(ranAt[1] - start, 4s);
    EXPECT_EQ(ranAt[3] - start, 10s);
    EXPECT_EQ(t.clock().now() - start, 20s);
}

TEST_F(MainLoopTest, RunUntilIdleRunsWorkThatWorkSubmitsInOrder) {
    auto main = dispatch_get_main_queue();
    dispatch_async(main, [&] {
        log.push_back("1");
        dispatch_async(main, [&] { log.push_back("3"); });
        dispatch_after(DISPATCH_TIME_NOW, main, [&] { log.push_back("4 (due now)"); });
    });
    dispatch_async(main, [&] { log.push_back("2"); });
    EXPECT_TRUE(log.empty()) << "submission never runs work inline";
    t.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3", "4 (due now)"}));
}

TEST_F(MainLoopTest, MainQueueWorkRunsOnTheMainThread) {
    EXPECT_TRUE(MainLoop::isMainThread());
    std::atomic<bool> workerSaysMain{true};
    bool blockOnMain = false;
    auto done = dispatch_semaphore_create(0);
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        workerSaysMain = MainLoop::isMainThread();
        dispatch_async(dispatch_get_main_queue(), [&] { blockOnMain = MainLoop::isMainThread(); });
        dispatch_semaphore_signal(done);
    });
    ASSERT_EQ(dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER), 0);
    t.runUntilIdle();
    EXPECT_FALSE(workerSaysMain);
    EXPECT_TRUE(blockOnMain);
}

TEST_F(MainLoopTest, WorkerWaitsSynchronouslyForTheMainQueueWhileTheLoopRuns) {
    std::vector<int> order;  // written on the main thread, read after run() returns
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [&] {
        int seen = 0;
        dispatch_sync(dispatch_get_main_queue(), [&] {
            order.push_back(1);
            seen = 42;
        });
        // dispatch_sync returned, so the block has run and its write is visible here.
        dispatch_async(dispatch_get_main_queue(), [&, seen] {
            order.push_back(seen);
            t.loop().stop();
        });
    });
    t.loop().run();
    EXPECT_EQ(order, (std::vector<int>{1, 42}));
}

TEST_F(MainLoopTest, StopBeforeRunMakesRunReturnOnceAndRunOnceWakesForWorkFromAnotherThread) {
    t.loop().stop();
    EXPECT_TRUE(t.loop().stopRequested());
    t.loop().run();  // returns at once
    EXPECT_FALSE(t.loop().stopRequested());

    std::atomic<int> wakeUps{0};
    t.loop().setWakeUpHandler([&] { ++wakeUps; });
    bool ran = false;
    std::thread other([&] { dispatch_async(dispatch_get_main_queue(), [&] { ran = true; }); });
    // The manual clock stands still, so only the arriving work can end this wait.
    while (!t.loop().runOnce(1h)) {
    }
    other.join();
    EXPECT_TRUE(ran);
    EXPECT_GE(wakeUps.load(), 1);
    t.loop().setWakeUpHandler(nullptr);
}

TEST(MainLoopTeardownTest, DestroyingTheLoopRunsWorkersToTheEndAndJoinsThem) {
    std::atomic<bool> finished{false};
    bool mainPartRan = false;
    {
        TestMainLoop t;
        auto q = dispatch_queue_create("teardown");
        auto started = dispatch_semaphore_create(0);
        dispatch_async(q, [&] {
            dispatch_semaphore_signal(started);
            dispatch_sync(dispatch_get_main_queue(), [&] { mainPartRan = true; });
            finished = true;
        });
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC), dispatch_get_main_queue(),
                       [] { ADD_FAILURE() << "a timer that never came due ran at teardown"; });
        ASSERT_EQ(dispatch_semaphore_wait(started, DISPATCH_TIME_FOREVER), 0);
    }
    EXPECT_TRUE(mainPartRan);
    EXPECT_TRUE(finished);
    EXPECT_EQ(MainLoop::current(), nullptr);
    EXPECT_FALSE(MainLoop::isMainThread());
}

TEST(MainLoopMisuseTest, MistakesThatWouldHangAbortNamingTheMistake) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestMainLoop t;
            dispatch_sync(dispatch_get_main_queue(), [] {});
        },
        "dispatch_sync onto the main queue from the main thread");
    EXPECT_DEATH(
        {
            TestMainLoop t;
            dispatch_async(dispatch_get_main_queue(), [&] { t.runUntilIdle(); });
            t.runUntilIdle();
        },
        "nested loops");
    EXPECT_DEATH(dispatch_async(dispatch_get_main_queue(), [] {}), "no main loop installed");
    EXPECT_DEATH(
        {
            MainLoop real;
            real.advanceBy(1s);
        },
        "needs a ManualClock");
}

}  // namespace
