#pragma once
// The hooks a product installs for one kind of the engine's screens: set once at start-up, then read
// from the main thread and from the screens' own queues. Where the product installed none, the screen
// logs that once, not at every call.

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "foundation/NSLog.h"

namespace delvo {

template <class Hooks>
class ProductHooks {
public:
    explicit ProductHooks(std::string screen) : screen_(std::move(screen)) {}

    void install(std::shared_ptr<Hooks> hooks) { hooks_ = std::move(hooks); }
    const std::shared_ptr<Hooks>& installed() const { return hooks_; }
    // The installed hooks, or none after the one log line.
    std::shared_ptr<Hooks> orLog() {
        if (!hooks_ && !logged_.exchange(true)) foundation::NSLog("%@: no product hooks installed", screen_);
        return hooks_;
    }

private:
    std::string screen_;
    std::shared_ptr<Hooks> hooks_;
    std::atomic<bool> logged_{false};
};

}  // namespace delvo
