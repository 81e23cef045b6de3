#include "dispatch/Dispatch.h"

#include <algorithm>
#include <array>
#include <condition_variable>

#include "Misuse.h"
#include "Queue.h"
#include "Runtime.h"

namespace dispatch {

// ---- time

dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t deltaNanoseconds) {
    if (when == DISPATCH_TIME_FOREVER) {
        return DISPATCH_TIME_FOREVER;
    }
    const std::int64_t base =
        when == DISPATCH_TIME_NOW ? detail::currentClock()->now().count() : detail::toClockTime(when).count();
    const std::int64_t maxTime = Clock::kForever.count() - 1;  // stays below every "forever"
    std::int64_t t;
    if (deltaNanoseconds > 0 && base > maxTime - deltaNanoseconds) {
        t = maxTime;
    } else {
        t = base + deltaNanoseconds;
    }
    return t <= 0 ? DISPATCH_TIME_NOW : static_cast<dispatch_time_t>(t);
}

// ---- queues

dispatch_queue_t dispatch_get_main_queue() {
    // Never destroyed: blocks may refer to it while the process exits.
    static const auto* const queue = new dispatch_queue_t(std::make_shared<MainQueue>());
    return *queue;
}

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long /*flags*/) {
    static const auto* const queues = new std::array<dispatch_queue_t, 4>{
        std::make_shared<GlobalQueue>(0, "com.apple.root.high-priority"),
        std::make_shared<GlobalQueue>(1, "com.apple.root.default-priority"),
        std::make_shared<GlobalQueue>(2, "com.apple.root.low-priority"),
        std::make_shared<GlobalQueue>(3, "com.apple.root.background-priority"),
    };
    switch (priority) {
    case DISPATCH_QUEUE_PRIORITY_HIGH:
        return (*queues)[0];
    case DISPATCH_QUEUE_PRIORITY_LOW:
        return (*queues)[2];
    case DISPATCH_QUEUE_PRIORITY_BACKGROUND:
        return (*queues)[3];
    default:
        return (*queues)[1];
    }
}

dispatch_queue_t dispatch_queue_create(const std::string& label, dispatch_queue_attr_t /*attr*/) {
    return std::make_shared<SerialQueue>(label, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0));
}

std::string dispatch_queue_get_label(const dispatch_queue_t& queue) {
    return queue ? queue->label() : std::string();
}

dispatch_queue_t dispatch_get_current_queue() {
    const auto& current = detail::currentQueues();
    if (!current.empty()) {
        return current.back()->shared_from_this();
    }
    if (MainLoop::isMainThread()) {
        return dispatch_get_main_queue();
    }
    return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
}

void dispatch_set_target_queue(const dispatch_queue_t& queue, const dispatch_queue_t& target) {
    auto* serial = dynamic_cast<SerialQueue*>(queue.get());
    if (!serial) {
        detail::misuse("dispatch_set_target_queue on a queue that was not made by dispatch_queue_create");
    }
    if (!target) {
        detail::misuse("dispatch_set_target_queue with an empty target");
    }
    for (dispatch_queue_t q = target; q; q = q->target()) {
        if (q == queue) {
            detail::misuse("dispatch_set_target_queue would make a queue target itself");
        }
    }
    serial->setTarget(target);
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) {
    if (!queue) {
        detail::misuse("dispatch_async to an empty queue");
    }
    queue->enqueue(std::move(block));
}

namespace {

// Why waiting on the calling thread for queue to run a block could never end, or null when it can:
// the thread is running a block of a serial queue on queue's way to its thread, or queue runs on the
// main thread and this is the main thread.
const char* deadlockInWaitingFor(const dispatch_queue_t& queue) {
    const auto& current = detail::currentQueues();
    for (dispatch_queue_t q = queue; q; q = q->target()) {
        switch (q->kind()) {
        case Queue::Kind::Main:
            if (!MainLoop::isMainThread()) {
                return nullptr;
            }
            return q == queue ? "dispatch_sync onto the main queue from the main thread would wait forever"
                              : "dispatch_sync from the main thread onto a queue that targets the main queue "
                                "would wait forever";
        case Queue::Kind::Global:
            return nullptr;
        case Queue::Kind::Serial:
            if (std::find(current.begin(), current.end(), q.get()) != current.end()) {
                return q == queue ? "dispatch_sync onto the serial queue you are running on would wait forever"
                                  : "dispatch_sync onto a queue that targets the serial queue you are running on "
                                    "would wait forever";
            }
            break;
        }
    }
    return nullptr;
}

}  // namespace

void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block) {
    if (!queue) {
        detail::misuse("dispatch_sync to an empty queue");
    }
    if (const char* mistake = deadlockInWaitingFor(queue)) {
        detail::misuse(mistake);
    }
    if (queue->kind() == Queue::Kind::Global) {
        detail::CurrentQueueScope scope(queue.get());
        block();
        return;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    queue->enqueue([&] {
        block();
        std::lock_guard<std::mutex> guard(mutex);
        done = true;
        cv.notify_one();  // under the lock: the waiter may return and destroy cv at once after it
    });
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return done; });
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
    if (!queue) {
        detail::misuse("dispatch_after to an empty queue");
    }
    auto state = detail::requireState("dispatch_after");
    if (when == DISPATCH_TIME_FOREVER) {
        return;
    }
    MainLoop::State::Timer timer;
    if (queue->kind() != Queue::Kind::Main) {
        timer.queue = queue;
    }
    timer.block = std::move(block);
    const Clock::Time due = when == DISPATCH_TIME_NOW ? state->clock->now() : detail::toClockTime(when);
    state->addTimer(due, std::move(timer));
}

// ---- run-once

void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block) {
    std::call_once(predicate->flag, block);
}

}  // namespace dispatch
