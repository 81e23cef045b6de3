#include <gtest/gtest.h>

#include <set>

#include "dispatch/BackgroundTasks.h"
#include "dispatch/Dispatch.h"
#include "dispatch/TestMainLoop.h"

using namespace dispatch;

namespace {

class BackgroundTasksTest : public ::testing::Test {
protected:
    TestMainLoop t;
    BackgroundTasks& tasks = BackgroundTasks::shared();
};

TEST_F(BackgroundTasksTest, IdentifiersAreDistinctValidAndEndingIsIdempotent) {
    std::set<UIBackgroundTaskIdentifier> ids;
    for (int i = 0; i < 3; ++i) {
        ids.insert(tasks.beginBackgroundTaskWithExpirationHandler(nullptr));
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(UIBackgroundTaskInvalid), 0u);
    EXPECT_EQ(tasks.runningCount(), 3u);

    const auto first = *ids.begin();
    tasks.endBackgroundTask(first);
    tasks.endBackgroundTask(first);
    tasks.endBackgroundTask(UIBackgroundTaskInvalid);
    EXPECT_EQ(tasks.runningCount(), 2u);
    EXPECT_FALSE(tasks.isRunning(first));
}

TEST_F(BackgroundTasksTest, ExpiryRunsHandlersOnTheMainQueueOnceAndTheyEndTheirTasks) {
    // The lists' pattern: the handler ends the task through the same operation as the normal end.
    UIBackgroundTaskIdentifier task = UIBackgroundTaskInvalid;
    int handlerRuns = 0;
    bool onMain = false;
    auto endTask = [&] {
        if (task != UIBackgroundTaskInvalid) {
            tasks.endBackgroundTask(task);
            task = UIBackgroundTaskInvalid;
        }
    };
    // Begun from a work queue, as the Apps list's search does.
    dispatch_sync(dispatch_queue_create("search"), [&] {
        task = tasks.beginBackgroundTaskWithExpirationHandler([&] {
            ++handlerRuns;
            onMain = MainLoop::isMainThread();
            endTask();
        });
    });
    const auto stubborn = tasks.beginBackgroundTaskWithExpirationHandler([&] { ++handlerRuns; });
    ASSERT_EQ(tasks.runningCount(), 2u);

    tasks.expireAll();
    EXPECT_EQ(handlerRuns, 0) << "handlers are queued, not run inline";
    t.runUntilIdle();
    EXPECT_EQ(handlerRuns, 2);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(task, UIBackgroundTaskInvalid);
    EXPECT_EQ(tasks.runningCount(), 1u) << "a handler that does not end its task leaves it running";

    tasks.expireAll();
    t.runUntilIdle();
    EXPECT_EQ(handlerRuns, 2) << "no task expires twice";
    endTask();  // the write's own end after expiry: harmless
    tasks.endBackgroundTask(stubborn);
    EXPECT_EQ(tasks.runningCount(), 0u);
}

}  // namespace
