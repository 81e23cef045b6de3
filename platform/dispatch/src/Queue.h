#pragma once
// The queue objects behind dispatch_queue_t, and the record of which queues the current thread is
// running blocks of (for dispatch_get_current_queue and the dispatch_sync deadlock check).

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dispatch/Dispatch.h"

namespace dispatch {

class Queue : public std::enable_shared_from_this<Queue> {
public:
    enum class Kind { Main, Global, Serial };

    Queue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}
    virtual ~Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    Kind kind() const { return kind_; }
    const std::string& label() const { return label_; }

    // Hands block to the queue; it runs later on the queue's thread.
    virtual void enqueue(dispatch_block_t block) = 0;
    // The queue this one's blocks run through; empty for the main and global queues.
    virtual dispatch_queue_t target() const { return {}; }

private:
    const Kind kind_;
    const std::string label_;
};

namespace detail {

// Marks the calling thread as running a block of queue for the scope's life. Scopes nest: a serial
// queue's block runs inside the scope of the queue it targets.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(Queue* queue);
    ~CurrentQueueScope();
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;
};

// The queues whose blocks the calling thread is inside, outermost first.
const std::vector<Queue*>& currentQueues();

}  // namespace detail

class MainQueue final : public Queue {
public:
    MainQueue() : Queue(Kind::Main, "com.apple.main-thread") {}
    void enqueue(dispatch_block_t block) override;
};

class GlobalQueue final : public Queue {
public:
    // level: 0 high, 1 default, 2 low, 3 background (the worker pool's order of preference).
    GlobalQueue(int level, std::string label) : Queue(Kind::Global, std::move(label)), level_(level) {}
    void enqueue(dispatch_block_t block) override;

private:
    const int level_;
};

class SerialQueue final : public Queue {
public:
    SerialQueue(std::string label, dispatch_queue_t target)
        : Queue(Kind::Serial, std::move(label)), target_(std::move(target)) {}

    void enqueue(dispatch_block_t block) override;
    dispatch_queue_t target() const override;
    void setTarget(dispatch_queue_t target);

private:
    // Runs the oldest block, then hands the next drain to the target while blocks remain. One block per
    // drain keeps a queue that targets another serial queue (or the main queue) from starving it.
    void drainOne();

    mutable std::mutex mutex_;  // guards everything below
    std::deque<dispatch_block_t> blocks_;
    bool drainScheduled_ = false;  // a drain is queued on, or running through, the target
    dispatch_queue_t target_;
};

}  // namespace dispatch
