#pragma once
// The worker threads behind the global queues: one process-wide pool, started on demand, that grows
// while every worker is busy (so a block that blocks, waiting for the main queue or a semaphore, does
// not starve the others) up to a fixed bound. Work of a higher level is taken first.
//
// Thread-safety: all operations are safe from any thread; shutdown() must not be called by a worker.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "dispatch/Dispatch.h"

namespace dispatch::detail {

class WorkerPool {
public:
    static constexpr int kLevels = 4;
    static constexpr std::size_t kMaxThreads = 64;

    static WorkerPool& shared();

    ~WorkerPool();

    // level: 0 (high) to 3 (background).
    void submit(int level, dispatch_block_t block);
    // No block queued or running.
    bool isIdle() const;
    // Waits for every queued and running block, then joins the workers. The pool starts again on the
    // next submission.
    void shutdown();

private:
    void workerMain();
    bool hasWorkLocked() const;

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable workAvailable_;
    std::array<std::deque<dispatch_block_t>, kLevels> queued_;
    std::size_t queuedCount_ = 0;
    std::size_t running_ = 0;
    std::size_t waiting_ = 0;  // workers waiting for work
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace dispatch::detail
