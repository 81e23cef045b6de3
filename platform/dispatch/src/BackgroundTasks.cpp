#include "dispatch/BackgroundTasks.h"

#include <utility>
#include <vector>

#include "Runtime.h"

namespace dispatch {

BackgroundTasks& BackgroundTasks::shared() {
    // The state, and so this instance, lives until the loop is destroyed.
    return detail::requireState("BackgroundTasks::shared")->backgroundTasks;
}

UIBackgroundTaskIdentifier BackgroundTasks::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(mutex_);
    const UIBackgroundTaskIdentifier id = next_++;
    tasks_.emplace(id, Task{std::move(handler), false});
    return id;
}

void BackgroundTasks::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    std::function<void()> handler;  // released outside the lock: its captures may call back in here
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = tasks_.find(identifier);
    if (it == tasks_.end()) {
        return;
    }
    handler = std::move(it->second.handler);
    tasks_.erase(it);
}

std::size_t BackgroundTasks::runningCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return tasks_.size();
}

bool BackgroundTasks::isRunning(UIBackgroundTaskIdentifier identifier) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return tasks_.count(identifier) > 0;
}

void BackgroundTasks::expireAll() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto& [id, task] : tasks_) {
            if (task.expired) {
                continue;
            }
            task.expired = true;
            if (task.handler) {
                handlers.push_back(task.handler);
            }
        }
    }
    for (auto& handler : handlers) {
        dispatch_async(dispatch_get_main_queue(), std::move(handler));
    }
}

}  // namespace dispatch
