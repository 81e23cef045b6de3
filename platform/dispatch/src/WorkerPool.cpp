#include "WorkerPool.h"

#include <malloc.h>

#include <atomic>
#include <chrono>

#include "Misuse.h"
#include "Runtime.h"

namespace dispatch::detail {

namespace {

// The workers decode and encode full-size images; the allocator keeps what they free in its pools, in
// pieces that other allocations then pin, so without this the resident set crept up with every change
// while the memory in use stayed flat. When the pool falls idle the free pages go back to the system,
// at most once a second (a trim walks every pool).
void giveFreeMemoryBack() {
#ifdef __GLIBC__
    using Clock = std::chrono::steady_clock;
    static std::atomic<Clock::rep> last{0};
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep previous = last.load(std::memory_order_relaxed);
    const Clock::rep second = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    if (now - previous < second || !last.compare_exchange_strong(previous, now, std::memory_order_relaxed)) return;
    malloc_trim(0);
#endif
}

}  // namespace

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool;
    return pool;
}

WorkerPool::~WorkerPool() {
    shutdown();
}

void WorkerPool::submit(int level, dispatch_block_t block) {
    std::lock_guard<std::mutex> guard(mutex_);
    queued_[static_cast<std::size_t>(level)].push_back(std::move(block));
    ++queuedCount_;
    if (queuedCount_ > waiting_ && threads_.size() < kMaxThreads && !stopping_) {
        threads_.emplace_back([this] { workerMain(); });
    } else {
        workAvailable_.notify_one();
    }
}

bool WorkerPool::isIdle() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return queuedCount_ == 0 && running_ == 0;
}

bool WorkerPool::hasWorkLocked() const {
    return queuedCount_ > 0;
}

void WorkerPool::workerMain() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++waiting_;
        workAvailable_.wait(lock, [this] { return hasWorkLocked() || stopping_; });
        --waiting_;
        if (!hasWorkLocked()) {
            return;  // stopping, and nothing left to run
        }
        dispatch_block_t block;
        for (auto& level : queued_) {
            if (!level.empty()) {
                block = std::move(level.front());
                level.pop_front();
                break;
            }
        }
        --queuedCount_;
        ++running_;
        lock.unlock();
        block();
        block = nullptr;  // captured objects go before the pool can count as idle
        lock.lock();
        --running_;
        if (queuedCount_ == 0 && running_ == 0) {
            // A main loop being torn down waits for this moment.
            lock.unlock();
            notifyMainLoop();
            giveFreeMemoryBack();
            lock.lock();
        }
    }
}

void WorkerPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& t : threads_) {
            if (t.get_id() == std::this_thread::get_id()) {
                misuse("the worker pool was shut down from one of its own workers");
            }
        }
        stopping_ = true;
        workAvailable_.notify_all();
        threads = std::move(threads_);
        threads_.clear();
    }
    // Workers finish everything queued before they see the stop (they only leave when no work is left).
    for (auto& t : threads) {
        t.join();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = false;
    if (queuedCount_ > 0) {
        // Work submitted from outside while the last workers left: start one to run it.
        threads_.emplace_back([this] { workerMain(); });
    }
}

}  // namespace dispatch::detail
