#pragma once
// Work queues in the manner of the phone's dispatch library: the main queue, serial queues with labels
// and target queues, four global concurrent queues, timed submission, semaphores, run-once and groups.
//
// - The main queue runs on the main thread through the installed MainLoop (see MainLoop.h); submitting
//   to it, and any timed submission, REQUIRES an installed loop.
// - A serial queue runs one block at a time, in submission order, on a worker thread (by default through
//   the default-priority global queue; see dispatch_set_target_queue). A queue stays alive while it has
//   work, even when the creator drops its reference.
// - Global queues run blocks concurrently on a shared pool of worker threads that grows while every
//   worker is busy, up to a fixed bound; higher priorities are taken first.
// - Times are dispatch_time_t values on the installed loop's clock (the host's monotonic clock when no
//   loop is installed); timed work on every queue follows that clock, so tests move time by hand.
// - Misuse that would deadlock or corrupt state (dispatch_sync onto the queue you are on, leaving a
//   group more often than entering it) aborts with a message naming the mistake.
//
// Thread-safety: every function here is safe from any thread. Blocks must not throw.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace dispatch {

using dispatch_block_t = std::function<void()>;

class Queue;
using dispatch_queue_t = std::shared_ptr<Queue>;

// ---- time

// Nanoseconds on the current clock; two values are special.
using dispatch_time_t = std::uint64_t;
inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
inline constexpr std::uint64_t NSEC_PER_SEC = 1000000000ull;
inline constexpr std::uint64_t NSEC_PER_MSEC = 1000000ull;
inline constexpr std::uint64_t NSEC_PER_USEC = 1000ull;

// when (DISPATCH_TIME_NOW: the current time) moved by deltaNanoseconds, which may be negative; times
// before the clock's zero become DISPATCH_TIME_NOW. DISPATCH_TIME_FOREVER stays DISPATCH_TIME_FOREVER.
dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t deltaNanoseconds);

// ---- queues

enum class dispatch_queue_attr_t { Serial };
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_SERIAL = dispatch_queue_attr_t::Serial;

// Global queue priorities, as the phone numbers them.
inline constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
inline constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

// The main queue: one object for the life of the process, whichever loop is installed.
dispatch_queue_t dispatch_get_main_queue();
// One object per priority for the life of the process. An unknown priority gives the default queue;
// flags are reserved and ignored.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
// A new serial queue targeted at the default-priority global queue. The label may be empty.
dispatch_queue_t dispatch_queue_create(const std::string& label, dispatch_queue_attr_t attr = DISPATCH_QUEUE_SERIAL);
// "com.apple.main-thread" for the main queue, "com.apple.root.<priority>-priority" for the global ones.
std::string dispatch_queue_get_label(const dispatch_queue_t& queue);
// The queue whose block runs on this thread; the main queue on the main thread outside any block; the
// default global queue on a thread that no queue runs.
dispatch_queue_t dispatch_get_current_queue();

// Makes queue's blocks run through target: on target's thread and, when target is serial, never at the
// same time as target's own blocks. Takes effect for blocks that start after the call.
// REQUIRES: queue is a serial queue made by dispatch_queue_create; target is not empty and does not lead
// back to queue.
void dispatch_set_target_queue(const dispatch_queue_t& queue, const dispatch_queue_t& target);

// Submits block to queue and returns at once.
void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
// Submits block to queue and waits until it has run. On a global queue the block runs on the caller's
// thread. REQUIRES: the caller is not running on queue, nor on a serial queue that queue targets, nor on
// the main thread when queue is (or leads to) the main queue: each of these would wait forever.
void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block);
// Submits block to queue once the clock reaches when; DISPATCH_TIME_FOREVER never submits it. The timer
// is kept by the main loop, which hands the block to its queue when due: it needs the loop to be running
// (or a test to advance it). REQUIRES: an installed main loop.
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);

// ---- semaphores

class Semaphore;
using dispatch_semaphore_t = std::shared_ptr<Semaphore>;

// A counting semaphore. REQUIRES: value >= 0 (a negative value gives an empty result, as on the phone).
dispatch_semaphore_t dispatch_semaphore_create(long value);
// Takes one from the count, waiting until timeout for it to be positive. Returns 0 on success and
// non-zero when the timeout passed (the count is then unchanged).
long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout);
// Adds one to the count; returns non-zero when a waiting thread was woken.
long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore);

// ---- run-once

struct dispatch_once_t {
    std::once_flag flag;
};
// Runs block exactly once per predicate, however many threads call at the same time; the others wait
// until it has run. REQUIRES: predicate has static storage duration or outlives every call.
void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block);

// ---- groups

class Group;
using dispatch_group_t = std::shared_ptr<Group>;

dispatch_group_t dispatch_group_create();
// Submits block to queue as a member of group.
void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block);
void dispatch_group_enter(const dispatch_group_t& group);
// REQUIRES: a matching dispatch_group_enter.
void dispatch_group_leave(const dispatch_group_t& group);
// Waits until group has no unfinished members or timeout passes: 0 when empty, non-zero on timeout.
long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout);
// Submits block to queue once group has no unfinished members (at once when it has none now).
void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block);

}  // namespace dispatch
