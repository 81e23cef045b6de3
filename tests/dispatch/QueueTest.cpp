#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "dispatch/Dispatch.h"
#include "dispatch/TestMainLoop.h"

using namespace dispatch;
using namespace std::chrono_literals;

namespace {

// Counts blocks running at the same time and remembers the most seen.
struct Overlap {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    void enter() {
        const int n = ++now;
        int seen = most.load();
        while (n > seen && !most.compare_exchange_weak(seen, n)) {
        }
    }
    void leave() { --now; }
};

class QueueTest : public ::testing::Test {
protected:
    TestMainLoop t;
};

TEST_F(QueueTest, SerialQueueRunsManySubmissionsOneAtATimeInOrder) {
    auto q = dispatch_queue_create("fifo");
    constexpr int kCount = 2000;
    std::vector<int> seen;  // touched only by q's blocks, read after a sync on q
    Overlap overlap;
    for (int i = 0; i < kCount; ++i) {
        dispatch_async(q, [&, i] {
            overlap.enter();
            seen.push_back(i);
            overlap.leave();
        });
    }
    dispatch_sync(q, [] {});
    ASSERT_EQ(seen.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(seen[i], i);
    }
    EXPECT_EQ(overlap.most.load(), 1);
}

TEST_F(QueueTest, QueuesTargetedAtOneSerialQueueNeverRunAtTheSameTime) {
    auto target = dispatch_queue_create("target");
    auto a = dispatch_queue_create("a");
    auto b = dispatch_queue_create("b");
    dispatch_set_target_queue(a, target);
    dispatch_set_target_queue(b, target);
    Overlap overlap;
    std::vector<int> fromA;
    for (int i = 0; i < 300; ++i) {
        for (const auto& q : {a, b, target}) {
            dispatch_async(q, [&, i, isA = q == a] {
                overlap.enter();
                if (isA) {
                    fromA.push_back(i);
                }
                overlap.leave();
            });
        }
    }
    dispatch_sync(a, [] {});
    dispatch_sync(b, [] {});
    dispatch_sync(target, [] {});
    EXPECT_EQ(overlap.most.load(), 1);
    ASSERT_EQ(fromA.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(fromA[i], i);
    }
}

TEST_F(QueueTest, SerialQueueTargetedAtTheMainQueueRunsOnTheMainThreadWhenTheLoopRuns) {
    auto q = dispatch_queue_create("onMain");
    dispatch_set_target_queue(q, dispatch_get_main_queue());
    std::vector<bool> onMain;
    dispatch_async(q, [&] { onMain.push_back(MainLoop::isMainThread()); });
    dispatch_async(q, [&] { onMain.push_back(MainLoop::isMainThread()); });
    EXPECT_TRUE(onMain.empty());
    t.runUntilIdle();
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
}

TEST_F(QueueTest, SearchQueueTargetedAtHighPriorityHandsScreenChangesBackInOrder) {
    // The file search's shape: a serial queue on the high-priority global queue posting to the main queue.
    auto search = dispatch_queue_create("fileSearch");
    dispatch_set_target_queue(search, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
    std::vector<int> texts;
    dispatch_async(search, [&] {
        for (int i = 0; i < 50; ++i) {
            dispatch_async(dispatch_get_main_queue(), [&, i] { texts.push_back(i); });
        }
    });
    dispatch_sync(search, [] {});
    t.runUntilIdle();
    ASSERT_EQ(texts.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(texts[i], i);
    }
}

TEST_F(QueueTest, TimedWorkOnAWorkQueueFollowsTheTestClock) {
    auto q = dispatch_queue_create("later");
    std::atomic<bool> ran{false};
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), q, [&] { ran = true; });
    t.advanceBy(1999ms);
    dispatch_sync(q, [] {});
    EXPECT_FALSE(ran);
    t.advanceBy(1ms);
    dispatch_sync(q, [] {});  // the timer was handed to q before advanceBy returned
    EXPECT_TRUE(ran);
}

TEST_F(QueueTest, GlobalQueueRunsBlocksConcurrently) {
    // Each block waits for the other: only concurrent execution lets both finish.
    auto global = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    auto aReady = dispatch_semaphore_create(0);
    auto bReady = dispatch_semaphore_create(0);
    auto group = dispatch_group_create();
    dispatch_group_async(group, global, [&] {
        dispatch_semaphore_signal(aReady);
        dispatch_semaphore_wait(bReady, DISPATCH_TIME_FOREVER);
    });
    dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0), [&] {
        dispatch_semaphore_signal(bReady);
        dispatch_semaphore_wait(aReady, DISPATCH_TIME_FOREVER);
    });
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
}

TEST_F(QueueTest, CurrentQueueAndLabels) {
    auto q = dispatch_queue_create("viewController");
    EXPECT_EQ(dispatch_queue_get_label(q), "viewController");
    EXPECT_EQ(dispatch_get_current_queue(), dispatch_get_main_queue());
    dispatch_queue_t inside;
    dispatch_sync(q, [&] { inside = dispatch_get_current_queue(); });
    EXPECT_EQ(inside, q);

    auto high = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0);
    EXPECT_EQ(high, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
    const std::vector<long> priorities = {DISPATCH_QUEUE_PRIORITY_HIGH, DISPATCH_QUEUE_PRIORITY_DEFAULT,
                                          DISPATCH_QUEUE_PRIORITY_LOW, DISPATCH_QUEUE_PRIORITY_BACKGROUND};
    for (size_t i = 0; i < priorities.size(); ++i) {
        for (size_t j = i + 1; j < priorities.size(); ++j) {
            EXPECT_NE(dispatch_get_global_queue(priorities[i], 0), dispatch_get_global_queue(priorities[j], 0));
        }
    }
    EXPECT_EQ(dispatch_queue_get_label(dispatch_get_main_queue()), "com.apple.main-thread");
}

TEST_F(QueueTest, QueueDroppedByItsCreatorStillRunsItsWork) {
    std::atomic<int> ran{0};
    auto gate = dispatch_semaphore_create(0);
    auto finished = dispatch_semaphore_create(0);
    {
        auto q = dispatch_queue_create("dropped");
        dispatch_async(q, [&] { dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER); });
        dispatch_async(q, [&] {
            ++ran;
            dispatch_semaphore_signal(finished);
        });
    }
    dispatch_semaphore_signal(gate);
    EXPECT_EQ(dispatch_semaphore_wait(finished, DISPATCH_TIME_FOREVER), 0);
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(QueueTest, DispatchOnceRunsItsBlockExactlyOnceAcrossThreads) {
    dispatch_once_t once;  // fresh each run, so the test holds under --gtest_repeat
    std::atomic<int> runs{0};
    auto group = dispatch_group_create();
    for (int i = 0; i < 16; ++i) {
        dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                             [&] { dispatch_once(&once, [&] { ++runs; }); });
    }
    dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
    dispatch_once(&once, [&] { ++runs; });
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(QueueTest, GroupNotifyRunsOnItsQueueAfterTheLastMemberLeaves) {
    auto group = dispatch_group_create();
    std::atomic<int> members{0};
    bool notified = false;
    dispatch_group_enter(group);
    for (int i = 0; i < 8; ++i) {
        dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] { ++members; });
    }
    dispatch_group_notify(group, dispatch_get_main_queue(), [&] { notified = members.load() == 8; });
    EXPECT_NE(dispatch_group_wait(group, DISPATCH_TIME_NOW), 0) << "the manual member is still in";
    dispatch_group_leave(group);
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
    t.runUntilIdle();
    EXPECT_TRUE(notified);
}

TEST(QueueMisuseTest, WaitingOnTheQueueYouAreOnAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestMainLoop t;
            auto q = dispatch_queue_create("self");
            dispatch_sync(q, [&] { dispatch_sync(q, [] {}); });
        },
        "dispatch_sync onto the serial queue you are running on");
    EXPECT_DEATH(
        {
            TestMainLoop t;
            auto target = dispatch_queue_create("target");
            auto q = dispatch_queue_create("q");
            dispatch_set_target_queue(q, target);
            dispatch_sync(target, [&] { dispatch_sync(q, [] {}); });
        },
        "targets the serial queue you are running on");
    EXPECT_DEATH(
        {
            TestMainLoop t;
            auto q = dispatch_queue_create("q");
            dispatch_set_target_queue(q, dispatch_get_main_queue());
            dispatch_sync(q, [] {});
        },
        "targets the main queue");
    EXPECT_DEATH(
        {
            auto a = dispatch_queue_create("a");
            auto b = dispatch_queue_create("b");
            dispatch_set_target_queue(a, b);
            dispatch_set_target_queue(b, a);
        },
        "target itself");
    EXPECT_DEATH(dispatch_group_leave(dispatch_group_create()), "without a matching dispatch_group_enter");
}

}  // namespace
