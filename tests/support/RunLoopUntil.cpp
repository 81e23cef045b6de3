#include "support/RunLoopUntil.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

bool runLoopUntil(dispatch::MainLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, limit, [&] { return finished; })) loop.stop();
    });
    while (!done() && !loop.stopRequested()) loop.runOnce(std::chrono::seconds(1));
    {
        std::lock_guard lock(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();
    const bool ok = done();
    if (loop.stopRequested()) loop.run();  // takes back the watchdog's stop; runs nothing
    return ok;
}

}  // namespace testsupport
