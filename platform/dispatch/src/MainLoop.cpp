#include "dispatch/MainLoop.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "Misuse.h"
#include "Queue.h"
#include "Runtime.h"
#include "WorkerPool.h"

namespace dispatch {

namespace {

std::mutex gInstallMutex;  // guards gInstalled
std::shared_ptr<MainLoop::State> gInstalled;
MainLoop* gInstalledLoop = nullptr;  // written by the main thread only, while installing and removing
std::atomic<std::thread::id> gMainThread{};

void requireMainThread(const char* mistake) {
    if (!MainLoop::isMainThread()) {
        detail::misuse(mistake);
    }
}

// Marks the loop as running blocks for the scope's life, refusing a loop inside a block.
class RunningScope {
public:
    explicit RunningScope(MainLoop::State& s) : state_(s) {
        if (state_.running) {
            detail::misuse("the main loop was run from inside one of its own blocks (nested loops are not supported)");
        }
        state_.running = true;
    }
    ~RunningScope() { state_.running = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    MainLoop::State& state_;
};

Clock::Time saturatingAdd(Clock::Time t, Clock::Duration d) {
    if (d > Clock::Duration::zero() && t > Clock::kForever - d) {
        return Clock::kForever;
    }
    return t + d;
}

// Runs what is due: moves due timers to the ready work (handing those of other queues to their
// queues), then runs ready blocks one at a time. With honourStop, returns after the block during which
// stop() was requested. Returns whether any block ran here.
bool runDue(MainLoop::State& s, bool honourStop) {
    static MainQueue* const mainQueue = static_cast<MainQueue*>(dispatch_get_main_queue().get());
    bool ranAny = false;
    for (;;) {
        MainLoop::State::Item item;
        std::vector<MainLoop::State::Timer> handOff;
        {
            std::lock_guard<std::mutex> guard(s.mutex);
            if (honourStop && s.stopRequested) {
                return ranAny;
            }
            const Clock::Time now = s.clock->now();
            while (!s.timers.empty() && s.timers.begin()->first.first <= now) {
                auto node = s.timers.extract(s.timers.begin());
                MainLoop::State::Timer& t = node.mapped();
                if (t.queue) {
                    handOff.push_back(std::move(t));
                } else {
                    s.ready.push_back({std::move(t.block), t.target});
                }
            }
            if (s.ready.empty() && handOff.empty()) {
                return ranAny;
            }
            if (!s.ready.empty()) {
                item = std::move(s.ready.front());
                s.ready.pop_front();
            }
        }
        for (auto& t : handOff) {
            t.queue->enqueue(std::move(t.block));
        }
        if (item.block) {
            detail::CurrentQueueScope scope(mainQueue);
            item.block();
            ranAny = true;
        }
    }
}

// Waits until work is due, stop() is requested, or deadline passes on the loop's clock.
void waitForWork(MainLoop::State& s, Clock::Time deadline) {
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        const Clock::Time now = s.clock->now();
        const bool timerDue = !s.timers.empty() && s.timers.begin()->first.first <= now;
        if (!s.ready.empty() || s.stopRequested || timerDue || now >= deadline) {
            return;
        }
        // Plan for the earliest timer; a new timer or any submission changes the plan.
        Clock::Time until = deadline;
        if (!s.timers.empty() && s.timers.begin()->first.first < until) {
            until = s.timers.begin()->first.first;
        }
        const std::uint64_t seen = s.changes;
        s.clock->waitUntil(lock, s.cv, until, [&] { return s.changes != seen; });
    }
}

}  // namespace

// ---- State

void MainLoop::State::submit(Item item) {
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard<std::mutex> guard(mutex);
        ready.push_back(std::move(item));
        ++changes;
        handler = wakeUpHandler;
        cv.notify_all();
    }
    if (handler) {
        (*handler)();
    }
}

void MainLoop::State::addTimer(Clock::Time due, Timer timer) {
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard<std::mutex> guard(mutex);
        timers.emplace(TimerKey{due, nextSeq++}, std::move(timer));
        ++changes;
        handler = wakeUpHandler;
        cv.notify_all();
    }
    if (handler) {
        (*handler)();
    }
}

void MainLoop::State::cancel(const void* target) {
    // The cancelled blocks are destroyed after the lock is released: their captures may submit work.
    std::vector<dispatch_block_t> dropped;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto it = timers.begin(); it != timers.end();) {
            if (!it->second.queue && it->second.target == target) {
                dropped.push_back(std::move(it->second.block));
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = ready.begin(); it != ready.end();) {
            if (it->target == target) {
                dropped.push_back(std::move(it->block));
                it = ready.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void MainLoop::State::wake() {
    std::lock_guard<std::mutex> guard(mutex);
    ++changes;
    cv.notify_all();
}

// ---- runtime access

namespace detail {

std::shared_ptr<MainLoop::State> installedState() {
    std::lock_guard<std::mutex> guard(gInstallMutex);
    return gInstalled;
}

std::shared_ptr<MainLoop::State> requireState(const char* attempted) {
    auto s = installedState();
    if (!s) {
        std::fprintf(stderr, "dispatch misuse: %s with no main loop installed\n", attempted);
        misuse("no main loop installed (the application creates a MainLoop in main(); tests use TestMainLoop)");
    }
    return s;
}

std::shared_ptr<Clock> currentClock() {
    static const std::shared_ptr<Clock> steady = std::make_shared<SteadyClock>();
    auto s = installedState();
    return s ? s->clock : steady;
}

void notifyMainLoop() {
    if (auto s = installedState()) {
        s->wake();
    }
}

Clock::Time toClockTime(dispatch_time_t t) {
    if (t >= static_cast<dispatch_time_t>(Clock::kForever.count())) {
        return Clock::kForever;
    }
    return Clock::Time(static_cast<Clock::Time::rep>(t));
}

}  // namespace detail

// ---- MainLoop

MainLoop::MainLoop(std::shared_ptr<Clock> clock) {
    if (!clock) {
        detail::misuse("MainLoop created without a clock");
    }
    state_ = std::make_shared<State>(std::move(clock));
    state_->mainThread = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(gInstallMutex);
    if (gInstalled) {
        detail::misuse("a second MainLoop was created while one is installed");
    }
    gInstalled = state_;
    gInstalledLoop = this;
    gMainThread.store(state_->mainThread);
}

MainLoop::~MainLoop() {
    requireMainThread("MainLoop destroyed on a thread other than the main thread");
    if (state_->running) {
        detail::misuse("MainLoop destroyed from inside one of its own blocks");
    }
    State& s = *state_;
    auto& pool = detail::WorkerPool::shared();
    // Let the work queues finish, running the main queue meanwhile: their blocks may wait for it.
    for (;;) {
        {
            RunningScope running(s);
            runDue(s, false);
        }
        std::unique_lock<std::mutex> lock(s.mutex);
        s.cv.wait(lock, [&] { return !s.ready.empty() || pool.isIdle(); });
        if (s.ready.empty()) {
            break;
        }
    }
    pool.shutdown();
    // Drop what never ran. Dropping a block may submit more work (a capture's destructor): repeat.
    for (;;) {
        std::deque<State::Item> ready;
        std::map<State::TimerKey, State::Timer> timers;
        {
            std::lock_guard<std::mutex> guard(s.mutex);
            ready.swap(s.ready);
            timers.swap(s.timers);
        }
        if (ready.empty() && timers.empty()) {
            break;
        }
    }
    std::lock_guard<std::mutex> guard(gInstallMutex);
    gInstalled.reset();
    gInstalledLoop = nullptr;
    gMainThread.store(std::thread::id{});
}

MainLoop* MainLoop::current() {
    std::lock_guard<std::mutex> guard(gInstallMutex);
    return gInstalledLoop;
}

bool MainLoop::isMainThread() {
    const std::thread::id main = gMainThread.load();
    return main != std::thread::id{} && main == std::this_thread::get_id();
}

Clock& MainLoop::clock() const {
    return *state_->clock;
}

const std::shared_ptr<Clock>& MainLoop::sharedClock() const {
    return state_->clock;
}

void MainLoop::runUntilIdle() {
    requireMainThread("MainLoop::runUntilIdle called off the main thread");
    RunningScope running(*state_);
    runDue(*state_, false);
}

void MainLoop::advanceBy(Clock::Duration d) {
    requireMainThread("MainLoop::advanceBy called off the main thread");
    auto* manual = dynamic_cast<ManualClock*>(state_->clock.get());
    if (!manual) {
        detail::misuse("MainLoop::advanceBy needs a ManualClock (tests install one with TestMainLoop)");
    }
    if (d < Clock::Duration::zero()) {
        detail::misuse("MainLoop::advanceBy with a negative duration: the clock never goes back");
    }
    State& s = *state_;
    RunningScope running(s);
    const Clock::Time end = saturatingAdd(manual->now(), d);
    for (;;) {
        runDue(s, false);
        Clock::Time next;
        {
            std::lock_guard<std::mutex> guard(s.mutex);
            if (s.timers.empty() || s.timers.begin()->first.first > end) {
                break;
            }
            next = s.timers.begin()->first.first;
        }
        // runDue leaves no due timer behind, so next lies ahead of the clock.
        manual->setNow(next);
    }
    manual->setNow(end);
    runDue(s, false);
}

void MainLoop::run() {
    requireMainThread("MainLoop::run called off the main thread");
    State& s = *state_;
    RunningScope running(s);
    for (;;) {
        waitForWork(s, Clock::kForever);
        {
            std::lock_guard<std::mutex> guard(s.mutex);
            if (s.stopRequested) {
                s.stopRequested = false;
                return;
            }
        }
        runDue(s, true);
    }
}

bool MainLoop::runOnce(Clock::Duration maxWait) {
    requireMainThread("MainLoop::runOnce called off the main thread");
    State& s = *state_;
    RunningScope running(s);
    waitForWork(s, saturatingAdd(s.clock->now(), maxWait));
    return runDue(s, true);
}

void MainLoop::stop() {
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->stopRequested = true;
        ++state_->changes;
        handler = state_->wakeUpHandler;
        state_->cv.notify_all();
    }
    if (handler) {
        (*handler)();
    }
}

bool MainLoop::stopRequested() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->stopRequested;
}

void MainLoop::setWakeUpHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->wakeUpHandler = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
}

}  // namespace dispatch
