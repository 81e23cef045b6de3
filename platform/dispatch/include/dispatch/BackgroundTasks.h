#pragma once
// The application's background tasks (UIApplication's beginBackgroundTaskWithExpirationHandler: and
// endBackgroundTask:; the ui layer's UIApplication forwards to the installed loop's instance). Nothing
// here suspends the process: a task only records that work wants to finish, and its expiry handler runs
// when expireAll() says the system's allowance has run out (tests, or a front end going to the
// background).
//
// Thread-safety: all operations are safe from any thread; expiry handlers run on the main queue.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace dispatch {

using UIBackgroundTaskIdentifier = std::uint64_t;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

class BackgroundTasks {
public:
    // The installed main loop's instance. REQUIRES: an installed main loop.
    static BackgroundTasks& shared();

    // Starts a task and returns its identifier, never UIBackgroundTaskInvalid. The handler may be empty.
    [[nodiscard]] UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    // Ends a running task. UIBackgroundTaskInvalid, and identifiers already ended, are ignored.
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);

    // How many tasks have begun and not ended.
    std::size_t runningCount() const;
    bool isRunning(UIBackgroundTaskIdentifier identifier) const;

    // The allowance runs out: submits the handler of every running task that has not expired before to
    // the main queue (asynchronously, in the order the tasks began). A handler is expected to end its
    // task; a task whose handler does not stays running but does not expire twice.
    void expireAll();

private:
    struct Task {
        std::function<void()> handler;
        bool expired = false;
    };
    mutable std::mutex mutex_;  // guards everything below
    UIBackgroundTaskIdentifier next_ = 1;
    std::map<UIBackgroundTaskIdentifier, Task> tasks_;
};

}  // namespace dispatch
