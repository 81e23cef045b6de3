// Counting semaphores and groups. Timed waits go through the current clock, so on a ManualClock a
// timeout passes when a test moves the clock, not when real time does.

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "Misuse.h"
#include "Runtime.h"

namespace dispatch {

namespace {

constexpr long kTimedOut = 49;  // the phone's KERN_OPERATION_TIMED_OUT

// Waits under lock until done() or timeout; true when done() holds.
bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, dispatch_time_t timeout,
             const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    if (timeout == DISPATCH_TIME_NOW) {
        return false;
    }
    if (timeout == DISPATCH_TIME_FOREVER) {
        cv.wait(lock, done);
        return true;
    }
    return detail::currentClock()->waitUntil(lock, cv, detail::toClockTime(timeout), done);
}

}  // namespace

class Semaphore {
public:
    explicit Semaphore(long value) : value_(value) {}

    long wait(dispatch_time_t timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiters_;
        const bool ok = waitFor(lock, cv_, timeout, [this] { return value_ > 0; });
        --waiters_;
        if (!ok) {
            return kTimedOut;
        }
        --value_;
        return 0;
    }

    long signal() {
        std::lock_guard<std::mutex> guard(mutex_);
        ++value_;
        cv_.notify_one();
        return waiters_ > 0 ? 1 : 0;
    }

private:
    std::mutex mutex_;  // guards everything below
    std::condition_variable cv_;
    long value_;
    long waiters_ = 0;
};

dispatch_semaphore_t dispatch_semaphore_create(long value) {
    if (value < 0) {
        return {};
    }
    return std::make_shared<Semaphore>(value);
}

long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout) {
    if (!semaphore) {
        detail::misuse("dispatch_semaphore_wait on an empty semaphore");
    }
    return semaphore->wait(timeout);
}

long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore) {
    if (!semaphore) {
        detail::misuse("dispatch_semaphore_signal on an empty semaphore");
    }
    return semaphore->signal();
}

// ---- groups

class Group {
public:
    void enter() {
        std::lock_guard<std::mutex> guard(mutex_);
        ++members_;
    }

    void leave() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (members_ == 0) {
            detail::misuse("dispatch_group_leave without a matching dispatch_group_enter");
        }
        if (--members_ > 0) {
            return;
        }
        // Submitted before any waiter can see the group empty, so that a thread returning from
        // dispatch_group_wait finds the notifications already queued. Queues never take a group's
        // mutex, so submitting under it cannot deadlock.
        for (auto& [queue, block] : notify_) {
            dispatch_async(queue, std::move(block));
        }
        notify_.clear();
        cv_.notify_all();
    }

    long wait(dispatch_time_t timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return waitFor(lock, cv_, timeout, [this] { return members_ == 0; }) ? 0 : kTimedOut;
    }

    void notify(const dispatch_queue_t& queue, dispatch_block_t block) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (members_ > 0) {
                notify_.emplace_back(queue, std::move(block));
                return;
            }
        }
        dispatch_async(queue, std::move(block));
    }

private:
    std::mutex mutex_;  // guards everything below
    std::condition_variable cv_;
    long members_ = 0;
    std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notify_;
};

dispatch_group_t dispatch_group_create() {
    return std::make_shared<Group>();
}

void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block) {
    group->enter();
    dispatch_async(queue, [group, block = std::move(block)] {
        block();
        group->leave();
    });
}

void dispatch_group_enter(const dispatch_group_t& group) {
    group->enter();
}

void dispatch_group_leave(const dispatch_group_t& group) {
    group->leave();
}

long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout) {
    return group->wait(timeout);
}

void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block) {
    if (!queue) {
        detail::misuse("dispatch_group_notify to an empty queue");
    }
    group->notify(queue, std::move(block));
}

}  // namespace dispatch
