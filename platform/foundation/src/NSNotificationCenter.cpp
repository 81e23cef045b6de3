#include "foundation/NSNotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace foundation {

struct NotificationToken::Entry {
    std::optional<std::string> name;
    bool hasFilter = false;
    std::weak_ptr<void> filter;
    const void* filterIdentity = nullptr;

    // Guarded by `mutex`: `block` may only be destroyed when no call of it is running.
    std::mutex mutex;
    std::condition_variable idle;
    NSNotificationCenter::Block block;
    int running = 0;
    bool removed = false;
};

struct NotificationToken::Registry {
    std::mutex mutex;  // guards `entries`
    std::vector<std::shared_ptr<Entry>> entries;
};

namespace {

using Entry = NotificationToken::Entry;

// The observers whose blocks this thread is running right now (nested posts stack up), so that a block
// removing an observer does not wait for its own call to end.
thread_local std::vector<const Entry*> tRunning;

bool matches(const Entry& e, const NSNotification& n) {
    if (e.name && *e.name != n.name()) return false;
    if (!e.hasFilter) return true;
    return n.object().identity() == e.filterIdentity && !e.filter.expired();
}

// Ends one call of the entry's block; the last call of a removed entry lets its block go.
void endCall(Entry& e) {
    tRunning.erase(std::find(tRunning.begin(), tRunning.end(), &e));
    NSNotificationCenter::Block released;
    {
        std::lock_guard lock(e.mutex);
        --e.running;
        if (e.removed && e.running == 0) released = std::move(e.block);
    }
    e.idle.notify_all();
}  // `released` is destroyed here, outside the lock

}  // namespace

NotificationToken& NotificationToken::operator=(NotificationToken&& other) noexcept {
    if (this != &other) {
        remove();
        registry_ = std::move(other.registry_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void NotificationToken::remove() {
    if (!entry_) return;
    std::shared_ptr<Entry> entry = std::move(entry_);
    entry_.reset();
    if (auto registry = registry_.lock()) {
        std::lock_guard lock(registry->mutex);
        auto& list = registry->entries;
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    }
    NSNotificationCenter::Block released;
    {
        std::unique_lock lock(entry->mutex);
        entry->removed = true;
        const auto ownCalls = std::count(tRunning.begin(), tRunning.end(), entry.get());
        entry->idle.wait(lock, [&] { return entry->running <= ownCalls; });
        if (entry->running == 0) released = std::move(entry->block);
    }
}

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    static NSNotificationCenter* center = new NSNotificationCenter;  // never destroyed: posts may come at exit
    return *center;
}

NSNotificationCenter::NSNotificationCenter() : registry_(std::make_shared<NotificationToken::Registry>()) {}

NSNotificationCenter::~NSNotificationCenter() = default;

NotificationToken NSNotificationCenter::addObserverForNameObjectUsingBlock(std::optional<std::string> name,
                                                                           const NotificationObject& sender, Block block) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->hasFilter = static_cast<bool>(sender);
    entry->filter = sender.object_;
    entry->filterIdentity = sender.identity();
    entry->block = std::move(block);
    {
        std::lock_guard lock(registry_->mutex);
        registry_->entries.push_back(entry);
    }
    return NotificationToken(registry_, std::move(entry));
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& e : registry_->entries) {
            if (matches(*e, notification)) targets.push_back(e);
        }
    }
    for (const auto& e : targets) {
        {
            std::lock_guard lock(e->mutex);
            if (e->removed || !e->block) continue;
            ++e->running;
        }
        tRunning.push_back(e.get());
        struct CallEnd {
            Entry& e;
            ~CallEnd() { endCall(e); }
        } end{*e};
        e->block(notification);
    }
}

void NSNotificationCenter::postNotificationNameObject(std::string name, NotificationObject object) {
    postNotification(NSNotification(std::move(name), std::move(object)));
}

void NSNotificationCenter::postNotificationNameObjectUserInfo(std::string name, NotificationObject object,
                                                              std::optional<PlistValue::Dictionary> userInfo) {
    postNotification(NSNotification(std::move(name), std::move(object), std::move(userInfo)));
}

}  // namespace foundation
