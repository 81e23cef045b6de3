#include "kit/WebImageManager.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "dispatch/Dispatch.h"
#include "dispatch/MainLoop.h"
#include "foundation/NSData.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSURL.h"
#include "foundation/URLLoading.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"

namespace kit {

using graphics::UIImageRef;

namespace {

// A disk cache file: this line, the address, a line feed, then the body as downloaded.
constexpr std::string_view kCacheMagic = "LumarcWebImage1\n";
constexpr int kIdlePollMs = 1000;    // nothing to do: woken by new requests
constexpr int kActivePollMs = 100;   // downloads open: how soon a vanished owner stops its download
constexpr long kMaxRedirects = 5;

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool isUnbound(const std::weak_ptr<const void>& w) {
    const std::weak_ptr<const void> empty;
    return !w.owner_before(empty) && !empty.owner_before(w);
}

// Only addresses the downloader may fetch: http or https with a host.
bool isWebAddress(std::string_view url) {
    const auto parsed = foundation::NSURL::URLWithString(url);
    if (!parsed) return false;
    std::string scheme = parsed->scheme().value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return (scheme == "http" || scheme == "https") && parsed->host() && !parsed->host()->empty();
}

std::size_t pixelBytes(const UIImageRef& image) {
    const auto bitmap = image->CGImage();
    return bitmap ? bitmap->bytesPerRow() * static_cast<std::size_t>(bitmap->height()) : 0;
}

// Decoded images by address, least recently used first out, bounded by their pixel bytes.
class MemoryCache {
public:
    explicit MemoryCache(std::size_t limit) : limit_(limit) {}

    UIImageRef get(const std::string& key, bool touch) {
        const auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        if (touch) order_.splice(order_.begin(), order_, it->second);
        return it->second->image;
    }
    void put(const std::string& key, const UIImageRef& image) {
        const std::size_t cost = pixelBytes(image);
        remove(key);
        if (cost > limit_) return;
        order_.push_front({key, image, cost});
        index_[key] = order_.begin();
        used_ += cost;
        while (used_ > limit_) remove(order_.back().key);
    }
    void clear() {
        order_.clear();
        index_.clear();
        used_ = 0;
    }

private:
    struct Item {
        std::string key;
        UIImageRef image;
        std::size_t cost;
    };
    void remove(const std::string& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return;
        used_ -= it->second->cost;
        order_.erase(it->second);
        index_.erase(it);
    }

    std::size_t limit_;
    std::size_t used_ = 0;
    std::list<Item> order_;
    std::unordered_map<std::string, std::list<Item>::iterator> index_;
};

}  // namespace

struct WebImageOperation::State {
    std::atomic<bool> cancelled{false};
    std::weak_ptr<WebImageManager::Impl> manager;
};

struct WebImageManager::Impl : std::enable_shared_from_this<WebImageManager::Impl> {
    struct Waiter {
        std::shared_ptr<WebImageOperation::State> state;
        bool hasOwner = false;
        std::weak_ptr<const void> owner;
        Completed completed;

        bool live() const { return !state->cancelled && (!hasOwner || !owner.expired()); }
    };

    // One address being fetched, with everyone waiting for it.
    struct Task {
        std::string url;
        std::vector<Waiter> waiters;  // guarded by Impl::mutex
        // The download's own thread, started and joined by the worker.
        std::thread download;
        std::atomic<bool> stop{false};                  // set by the worker: the load ends soon after
        std::optional<foundation::URLLoadResult> result;  // guarded by Impl::mutex; set when the load ended
    };
    using TaskRef = std::shared_ptr<Task>;

    explicit Impl(WebImageOptions o) : options(std::move(o)), memory(options.memoryCacheBytes) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    WebImageOptions options;
    std::thread worker;

    mutable std::mutex mutex;  // guards the members up to the worker-only ones
    std::condition_variable woken;
    std::unordered_map<std::string, TaskRef> tasks;  // every open task, by address
    std::vector<TaskRef> incoming;                   // tasks the worker has not seen yet
    MemoryCache memory;
    bool stopping = false;
    bool wakeUp = false;  // something for the worker to look at: a request, a cancel, a load's end

    // Worker thread only:
    std::deque<TaskRef> waiting;  // downloads not started yet (too many at once)
    std::vector<TaskRef> active;

    void wake() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            wakeUp = true;
        }
        woken.notify_one();
    }

    WebImageOperationRef newOperation(std::shared_ptr<WebImageOperation::State>* stateOut) {
        auto state = std::make_shared<WebImageOperation::State>();
        state->manager = weak_from_this();
        *stateOut = state;
        return std::make_shared<WebImageOperation>(state);
    }

    // Calls the live waiters on the main queue; the waiters (and what their completions hold) are
    // released there too.
    void answer(std::vector<Waiter> waiters, const UIImageRef& image, WebImageCacheType type) {
        if (waiters.empty()) return;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (stopping) return;
        }
        if (!dispatch::MainLoop::current()) {
            foundation::NSLog("WebImageManager: no main loop to answer on; %@ dropped", tasksText(waiters.size()));
            return;
        }
        auto shared = std::make_shared<std::vector<Waiter>>(std::move(waiters));
        dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [shared, image, type] {
            for (const Waiter& w : *shared) {
                if (w.live() && w.completed) w.completed(image, type);
            }
            shared->clear();
        });
    }
    static std::string tasksText(std::size_t n) { return std::to_string(n) + " request(s)"; }

    WebImageOperationRef request(std::string_view urlText, std::weak_ptr<const void> owner, Completed completed) {
        std::shared_ptr<WebImageOperation::State> state;
        auto op = newOperation(&state);
        Waiter waiter{state, !isUnbound(owner), std::move(owner), std::move(completed)};
        const std::string url(urlText);
        if (!isWebAddress(url)) {
            foundation::NSLog("WebImageManager: cannot load %@: not an http or https address", url);
            std::vector<Waiter> one;
            one.push_back(std::move(waiter));
            answer(std::move(one), nullptr, WebImageCacheType::None);
            return op;
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (UIImageRef hit = memory.get(url, true)) {
            lock.unlock();
            if (dispatch::MainLoop::isMainThread()) {
                if (waiter.live() && waiter.completed) waiter.completed(hit, WebImageCacheType::Memory);
            } else {
                std::vector<Waiter> one;
                one.push_back(std::move(waiter));
                answer(std::move(one), hit, WebImageCacheType::Memory);
            }
            return op;
        }
        auto& task = tasks[url];
        const bool fresh = !task;
        if (fresh) {
            task = std::make_shared<Task>();
            task->url = url;
            incoming.push_back(task);
        }
        task->waiters.push_back(std::move(waiter));
        lock.unlock();
        if (fresh) wake();
        return op;
    }

    // Ends a task: caches the image, forgets the task, answers its waiters.
    void finish(const TaskRef& task, const UIImageRef& image, WebImageCacheType type) {
        std::vector<Waiter> waiters;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (image) memory.put(task->url, image);
            const auto it = tasks.find(task->url);
            if (it != tasks.end() && it->second == task) tasks.erase(it);
            waiters.swap(task->waiters);
        }
        answer(std::move(waiters), image, type);
    }

    std::string cachePath(std::string_view url) const {
        char name[32];
        std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(url)));
        std::string folder = options.cacheFolder;
        if (!folder.empty() && folder.back() != '/') folder += '/';
        return folder + name;
    }

    std::string header(const std::string& url) const { return std::string(kCacheMagic) + url + "\n"; }

    UIImageRef readDisk(const std::string& url) {
        const std::string path = cachePath(url);
        const auto data = foundation::dataWithContentsOfFile(path);
        if (!data) return nullptr;
        const std::string head = header(url);
        if (data->size() < head.size() || !std::equal(head.begin(), head.end(), data->begin())) {
            return nullptr;  // another address with the same hash, or not ours: written over on store
        }
        const foundation::NSData body(data->begin() + static_cast<std::ptrdiff_t>(head.size()), data->end());
        UIImageRef image = graphics::UIImage::imageWithData(body);
        if (!image) {
            foundation::NSLog("WebImageManager: cached image of %@ does not decode; fetching it again", url);
            (void)foundation::NSFileManager().removeItemAtPathError(path, nullptr);
        }
        return image;
    }

    void writeDisk(const std::string& url, const foundation::NSData& body) {
        const foundation::NSFileManager files;
        if (!files.createDirectoryAtPathWithIntermediateDirectoriesAttributesError(options.cacheFolder, true, nullptr,
                                                                                 nullptr)) {
            foundation::NSLog("WebImageManager: cannot create the cache folder %@", options.cacheFolder);
            return;
        }
        const std::string head = header(url);
        foundation::NSData data;
        data.reserve(head.size() + body.size());
        data.insert(data.end(), head.begin(), head.end());
        data.insert(data.end(), body.begin(), body.end());
        if (!foundation::writeToFileAtomically(data, cachePath(url), true)) {
            foundation::NSLog("WebImageManager: cannot write the cache file of %@", url);
        }
    }

    // The download runs on a thread of its own through the system's HTTP client; its end wakes the worker.
    void start(const TaskRef& task) {
        foundation::URLLoadOptions load;
        load.limits.timeout = options.timeout;
        load.limits.connectTimeout = options.connectTimeout;
        load.limits.maxBytes = options.maxDownloadBytes;
        load.limits.maxRedirects = kMaxRedirects;
        load.failOnHTTPError = true;  // else a 404 page counts as a body
        Task* raw = task.get();
        load.cancelled = [raw] { return raw->stop.load(); };
        task->download = std::thread([this, raw, load = std::move(load)] {
            auto result = foundation::loadURL(foundation::NSURL::URLWithString(raw->url), load);
            {
                std::lock_guard<std::mutex> guard(mutex);
                raw->result = std::move(result);
                wakeUp = true;
            }
            woken.notify_one();
        });
        active.push_back(task);
    }

    // Stops the task's download (when it still runs) and waits for its thread.
    void release(const TaskRef& task) {
        task->stop = true;
        if (task->download.joinable()) task->download.join();
        active.erase(std::remove(active.begin(), active.end(), task), active.end());
    }

    void transferEnded(const TaskRef& task) {
        release(task);
        foundation::URLLoadResult result;
        {
            std::lock_guard<std::mutex> guard(mutex);
            result = std::move(*task->result);
            task->result.reset();
        }
        std::string failure;
        if (result.error) {
            if (result.error->code == foundation::NSURLErrorDataLengthExceedsMaximum) {
                failure = "larger than " + std::to_string(options.maxDownloadBytes) + " bytes";
            } else if (result.error->code == foundation::NSURLErrorBadServerResponse && result.statusCode >= 400) {
                failure = "the server answered " + std::to_string(result.statusCode);
            } else {
                failure = result.error->localizedDescription;
            }
        } else if (result.statusCode < 200 || result.statusCode > 299) {
            failure = "the server answered " + std::to_string(result.statusCode);
        }
        UIImageRef image;
        if (failure.empty()) {
            image = graphics::UIImage::imageWithData(*result.data);
            if (!image) failure = "the body is not an image";
        }
        if (!failure.empty()) {
            foundation::NSLog("WebImageManager: cannot load %@: %@", task->url, failure);
        } else {
            writeDisk(task->url, *result.data);
        }
        finish(task, image, WebImageCacheType::None);
    }

    // Tasks whose every waiter is cancelled or gone stop here; their waiters are released on the main queue.
    void dropAbandoned() {
        std::vector<TaskRef> dropped;
        {
            std::lock_guard<std::mutex> guard(mutex);
            auto abandoned = [](const TaskRef& t) {
                return std::none_of(t->waiters.begin(), t->waiters.end(), [](const Waiter& w) { return w.live(); });
            };
            for (const TaskRef& t : active) {
                if (abandoned(t)) dropped.push_back(t);
            }
            for (const TaskRef& t : waiting) {
                if (abandoned(t)) dropped.push_back(t);
            }
            for (const TaskRef& t : dropped) {
                const auto it = tasks.find(t->url);
                if (it != tasks.end() && it->second == t) tasks.erase(it);
            }
        }
        for (const TaskRef& t : dropped) {
            release(t);
            waiting.erase(std::remove(waiting.begin(), waiting.end(), t), waiting.end());
            std::vector<Waiter> waiters;
            {
                std::lock_guard<std::mutex> guard(mutex);
                waiters.swap(t->waiters);
            }
            answer(std::move(waiters), nullptr, WebImageCacheType::None);
        }
    }

    void run() {
        for (;;) {
            std::vector<TaskRef> fresh;
            {
                std::lock_guard<std::mutex> guard(mutex);
                if (stopping) break;
                fresh.swap(incoming);
            }
            for (const TaskRef& task : fresh) {
                if (UIImageRef image = readDisk(task->url)) {
                    finish(task, image, WebImageCacheType::Disk);
                } else {
                    waiting.push_back(task);
                }
            }
            dropAbandoned();
            while (!waiting.empty() && static_cast<int>(active.size()) < std::max(1, options.maxConcurrentDownloads)) {
                const TaskRef task = waiting.front();
                waiting.pop_front();
                start(task);
            }
            std::vector<TaskRef> ended;
            {
                std::lock_guard<std::mutex> guard(mutex);
                for (const TaskRef& task : active) {
                    if (task->result) ended.push_back(task);
                }
            }
            for (const TaskRef& task : ended) transferEnded(task);
            std::unique_lock<std::mutex> lock(mutex);
            woken.wait_for(lock, std::chrono::milliseconds(active.empty() ? kIdlePollMs : kActivePollMs),
                           [this] { return wakeUp || stopping; });
            wakeUp = false;
        }
        for (const TaskRef& task : std::vector<TaskRef>(active)) release(task);
        waiting.clear();
    }
};

// ---- WebImageOptions, WebImageOperation

std::string WebImageOptions::defaultCacheFolder() {
    const auto caches = foundation::NSSearchPathForDirectoriesInDomains(
        foundation::NSSearchPathDirectory::NSCachesDirectory, foundation::NSSearchPathDomainMask::NSUserDomainMask, true);
    return (caches.empty() ? std::string("/var/mobile/Library/Caches") : caches.front()) + "/WebImageCache";
}

void WebImageOperation::cancel() {
    state_->cancelled = true;
    if (auto manager = state_->manager.lock()) manager->wake();
}

bool WebImageOperation::isCancelled() const { return state_->cancelled; }

// ---- WebImageManager

namespace {
std::mutex gSharedMutex;
std::shared_ptr<WebImageManager> gShared;  // guarded by gSharedMutex
}  // namespace

std::shared_ptr<WebImageManager> WebImageManager::sharedManager() {
    std::lock_guard<std::mutex> guard(gSharedMutex);
    if (!gShared) gShared = std::make_shared<WebImageManager>();
    return gShared;
}

void WebImageManager::resetSharedManager() {
    std::shared_ptr<WebImageManager> old;
    {
        std::lock_guard<std::mutex> guard(gSharedMutex);
        old.swap(gShared);
    }
}

WebImageManager::WebImageManager(WebImageOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

WebImageManager::~WebImageManager() {
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake();
    if (impl_->worker.joinable()) impl_->worker.join();
}

WebImageOperationRef WebImageManager::downloadWithURLOwnerCompleted(std::string_view url,
                                                                    std::weak_ptr<const void> owner,
                                                                    Completed completed) {
    return impl_->request(url, std::move(owner), std::move(completed));
}

WebImageOperationRef WebImageManager::setImageWithURLPlaceholderImageCompleted(std::string_view url,
                                                                               const UIImageRef& placeholder,
                                                                               std::weak_ptr<const void> target,
                                                                               SetImage setImage, Completed completed) {
    const bool hasTarget = !isUnbound(target);
    if (dispatch::MainLoop::isMainThread()) {
        UIImageRef hit;
        {
            std::lock_guard<std::mutex> guard(impl_->mutex);
            hit = impl_->memory.get(std::string(url), true);
        }
        if (hit) {
            std::shared_ptr<WebImageOperation::State> state;
            auto op = impl_->newOperation(&state);
            if (setImage) setImage(hit);
            if (completed) completed(hit, WebImageCacheType::Memory);
            return op;
        }
        if (setImage) setImage(placeholder);
    } else if (setImage && dispatch::MainLoop::current()) {
        dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [target, hasTarget, setImage, placeholder] {
            if (!hasTarget || !target.expired()) setImage(placeholder);
        });
    }
    return impl_->request(url, std::move(target),
                          [setImage = std::move(setImage), completed = std::move(completed)](
                              const UIImageRef& image, WebImageCacheType type) {
                              if (image && setImage) setImage(image);
                              if (completed) completed(image, type);
                          });
}

UIImageRef WebImageManager::imageFromMemoryCacheForURL(std::string_view url) const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->memory.get(std::string(url), false);
}

void WebImageManager::clearMemory() {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->memory.clear();
}

std::string WebImageManager::cachePathForURL(std::string_view url) const { return impl_->cachePath(url); }

}  // namespace kit
