#include "dispatch/TestMainLoop.h"

#include <cmath>

namespace dispatch {

TestMainLoop::TestMainLoop(Clock::Time start)
    : clock_(std::make_shared<ManualClock>(start)), loop_(std::make_unique<MainLoop>(clock_)) {}

TestMainLoop::~TestMainLoop() {
    loop_.reset();
}

void TestMainLoop::advanceBySeconds(double seconds) {
    loop_->advanceBy(Clock::Duration(static_cast<Clock::Duration::rep>(std::llround(seconds * 1e9))));
}

}  // namespace dispatch
