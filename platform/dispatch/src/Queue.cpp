#include "Queue.h"

#include "Misuse.h"
#include "Runtime.h"
#include "WorkerPool.h"

namespace dispatch {

namespace detail {

namespace {
thread_local std::vector<Queue*> tCurrentQueues;
}

CurrentQueueScope::CurrentQueueScope(Queue* queue) {
    tCurrentQueues.push_back(queue);
}

CurrentQueueScope::~CurrentQueueScope() {
    tCurrentQueues.pop_back();
}

const std::vector<Queue*>& currentQueues() {
    return tCurrentQueues;
}

}  // namespace detail

void MainQueue::enqueue(dispatch_block_t block) {
    detail::requireState("submitting to the main queue")->submit({std::move(block), nullptr});
}

void GlobalQueue::enqueue(dispatch_block_t block) {
    detail::WorkerPool::shared().submit(level_, [this, block = std::move(block)] {
        detail::CurrentQueueScope scope(this);
        block();
    });
}

void SerialQueue::enqueue(dispatch_block_t block) {
    dispatch_queue_t target;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        blocks_.push_back(std::move(block));
        if (drainScheduled_) {
            return;
        }
        drainScheduled_ = true;
        target = target_;
    }
    // The drain holds the queue, so queued work runs even after its creator lets go of it.
    target->enqueue([self = std::static_pointer_cast<SerialQueue>(shared_from_this())] { self->drainOne(); });
}

dispatch_queue_t SerialQueue::target() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return target_;
}

void SerialQueue::setTarget(dispatch_queue_t target) {
    std::lock_guard<std::mutex> guard(mutex_);
    target_ = std::move(target);
}

void SerialQueue::drainOne() {
    dispatch_block_t block;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        block = std::move(blocks_.front());
        blocks_.pop_front();
    }
    {
        detail::CurrentQueueScope scope(this);
        block();
        block = nullptr;  // captures go while the queue is still this thread's current queue
    }
    dispatch_queue_t target;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (blocks_.empty()) {
            drainScheduled_ = false;
            return;
        }
        target = target_;
    }
    target->enqueue([self = std::static_pointer_cast<SerialQueue>(shared_from_this())] { self->drainOne(); });
}

}  // namespace dispatch
