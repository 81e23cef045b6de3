#include "DelvoEngine/DelvoLocalizedString.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "foundation/NSBundle.h"
#include "foundation/NSString.h"

namespace delvo {

namespace {

// The engine bundle, kept for the life of the process once opened. `opened` is set (release) after
// `bundle` is stored, so a reader that sees it set (acquire) may read `bundle` without the mutex;
// `bundle` is never written again. Until then, openers take the mutex, so one of two racing first
// calls opens the bundle and the other finds it open.
struct EngineBundle {
    std::mutex openMutex;
    std::atomic<bool> opened{false};
    std::shared_ptr<foundation::NSBundle> bundle;  // guarded by openMutex until opened is set
};

EngineBundle& engineBundle() {
    static EngineBundle* kept = new EngineBundle;  // never destroyed: calls may come during exit
    return *kept;
}

std::shared_ptr<foundation::NSBundle> openedEngineBundle() {
    EngineBundle& e = engineBundle();
    if (e.opened.load(std::memory_order_acquire)) return e.bundle;
    std::lock_guard lock(e.openMutex);
    if (e.opened.load(std::memory_order_relaxed)) return e.bundle;
    auto main = foundation::NSBundle::mainBundle();
    if (!main) return nullptr;
    auto bundle = foundation::NSBundle::bundleWithPath(
        foundation::NSString::stringByAppendingPathComponent(main->resourcePath(), "DelvoEngine.bundle"));
    if (!bundle) return nullptr;
    e.bundle = std::move(bundle);
    e.opened.store(true, std::memory_order_release);
    return e.bundle;
}

}  // namespace

std::string DelvoLocalizedString(std::string_view key, std::string_view /*comment*/) {
    auto bundle = openedEngineBundle();
    if (!bundle) return {};
    return bundle->localizedStringForKeyValueTable(key, key, std::nullopt);
}

}  // namespace delvo
