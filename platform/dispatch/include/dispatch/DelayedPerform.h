#pragma once
// Delayed messages on the main run loop, in the manner of NSObject's performSelector:withObject:afterDelay:
// and cancelPreviousPerformRequestsWithTarget:. The selector and its argument are folded into the action
// block; target is the receiver's identity (its address), used only to cancel, never dereferenced. The
// action block should hold the receiver strongly when it must stay alive until the message runs, as the
// phone's run loop keeps the target.
//
// Thread-safety: safe from any thread; the actions always run on the main thread (the phone would use the
// calling thread's run loop, and the system only schedules these from the main thread).
// REQUIRES: an installed main loop.

#include <functional>

namespace dispatch {

// Runs action on the main loop once delaySeconds have passed on the loop's clock (negative counts as 0).
// Requests due at the same time run in the order they were made.
void performSelectorWithObjectAfterDelay(const void* target, std::function<void()> action, double delaySeconds);

// Drops every request made with target that has not started yet. A request whose action is running is
// not affected; one that the running action makes afterwards is kept.
void cancelPreviousPerformRequestsWithTarget(const void* target);

}  // namespace dispatch
