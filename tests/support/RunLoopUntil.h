#pragma once
// Runs a main loop until a condition holds, for work that waits on real input (a download, a server's
// answer) while the loop's clock may stand still: a watchdog thread stops the loop when the real-time
// limit passes first, so a wait that nothing wakes still ends.

#include <chrono>
#include <functional>

#include "dispatch/MainLoop.h"

namespace testsupport {

// REQUIRES: called on the loop's main thread. True when done() holds at the end.
bool runLoopUntil(dispatch::MainLoop& loop, const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testsupport
