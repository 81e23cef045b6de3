#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dispatch/DelayedPerform.h"
#include "dispatch/Dispatch.h"
#include "dispatch/TestMainLoop.h"

using namespace dispatch;
using namespace std::chrono_literals;

namespace {

// The lists' tap scheme: the first tap schedules the single-tap action 0.2 s later; a second tap within
// that time cancels it and runs the double-tap action.
struct TapList {
    int tapCount = 0;
    std::vector<std::string>* log;

    void didSelectRow() {
        const int old = tapCount++;
        if (old == 0) {
            performSelectorWithObjectAfterDelay(this, [this] { singleTap(); }, 0.2);
        } else if (old == 1) {
            cancelPreviousPerformRequestsWithTarget(this);
            log->push_back("double");
            tapCount = 0;
        }
    }
    void singleTap() {
        tapCount = 0;
        log->push_back("single");
    }
};

class DelayedPerformTest : public ::testing::Test {
protected:
    TestMainLoop t;
    std::vector<std::string> log;
};

TEST_F(DelayedPerformTest, SingleTapRunsAfterTheDelayAndASecondTapCancelsIt) {
    TapList list{0, &log};
    list.didSelectRow();
    t.advanceBy(199ms);
    EXPECT_TRUE(log.empty());
    t.advanceBy(1ms);
    EXPECT_EQ(log, (std::vector<std::string>{"single"}));

    log.clear();
    list.didSelectRow();
    t.advanceBy(100ms);
    list.didSelectRow();
    t.advanceBy(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"double"}));
}

TEST_F(DelayedPerformTest, CancelTouchesOnlyItsTargetAndOnlyRequestsNotYetRun) {
    int a = 0, b = 0;
    performSelectorWithObjectAfterDelay(&a, [&] { log.push_back("a1"); }, 0.3);
    performSelectorWithObjectAfterDelay(&b, [&] { log.push_back("b"); }, 0.3);
    performSelectorWithObjectAfterDelay(&a, [&] {
        log.push_back("a2");
        // Made by the running action after a cancel: kept.
        cancelPreviousPerformRequestsWithTarget(&a);
        performSelectorWithObjectAfterDelay(&a, [&] { log.push_back("a3"); }, 0);
    }, 0.1);
    t.advanceBy(200ms);
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "a3"}));
    t.advanceBy(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "a3", "b"})) << "a1 went with the cancel";
}

TEST_F(DelayedPerformTest, CancelReachesARequestThatFellDueButHasNotRunYet) {
    int target = 0;
    // Both fall due at the same moment; the earlier submission runs first and cancels the other.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 200 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                   [&] { cancelPreviousPerformRequestsWithTarget(&target); });
    performSelectorWithObjectAfterDelay(&target, [&] { log.push_back("ran"); }, 0.2);
    t.advanceBy(1s);
    EXPECT_TRUE(log.empty());
}

TEST_F(DelayedPerformTest, NegativeOrZeroDelayRunsOnTheNextTurnOfTheLoop) {
    performSelectorWithObjectAfterDelay(&log, [&] { log.push_back("now"); }, -1);
    EXPECT_TRUE(log.empty());
    t.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"now"}));
}

}  // namespace
