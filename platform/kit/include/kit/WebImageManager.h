#pragma once
// WebImageManager: the image download and cache component for remote artwork. An image is asked for by
// its address; the answer (the image, or none) comes to a completion on the main queue. Images are kept
// in a bounded memory cache and in a disk cache in the device's Library/Caches folder, so an address is
// downloaded once.
//
//   auto op = kit::WebImageManager::sharedManager()->setImageWithURLPlaceholderImageCompleted(
//       url, placeholder, imageView, [weakView](const UIImageRef& image) { ... set it ... },
//       [weakCell](const UIImageRef& image, kit::WebImageCacheType) { if (!image) ... });
//
// Requests:
// - only http and https addresses (redirects too, at most 5); anything else fails at once;
// - a request answers exactly once, on the main queue, unless it is cancelled: by cancel() on its
//   operation, or because its owner (held weakly) is gone by then; a cancelled request answers never;
// - an image in the memory cache is answered before the call returns when the call is made on the
//   main thread (so a reused table cell shows it without a placeholder flash); every other answer comes
//   later, from the main queue;
// - requests for one address while it is being fetched share one download; when every request of a
//   download is cancelled, the download stops (within a fraction of a second);
// - a download fails when the server answers with an error status (404 ...), the body passes
//   maxDownloadBytes, the transfer passes timeout, or the body does not decode as an image (PNG, JPEG);
//   failures are logged and not cached, so a later request tries again.
// Caches: the memory cache holds decoded images up to memoryCacheBytes of pixels, least recently used
// out first. The disk cache holds the downloaded bytes as they came, one file per address, named by a
// 64-bit hash of the address and carrying the address itself, so a hash collision reads as a miss;
// files are written atomically. A cache file that no longer decodes is removed and the image fetched
// again. The disk cache is not trimmed here.
// Work: disk reads and decoding run on the manager's own worker thread, each download on a thread of
// its own through the system's HTTP client and its policy (foundation/URLLoading.h), at most
// maxConcurrentDownloads at once; nothing of that runs on the main thread.
//
// Thread-safety: every operation may be called from any thread. Completions and image setters run on
// the main thread. REQUIRES: a main loop (dispatch/MainLoop.h) is installed while requests are open; a
// manager destroyed first drops its open requests unanswered.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/GraphicsFwd.h"

namespace kit {

// Where an answered image came from.
enum class WebImageCacheType { None, Disk, Memory };

struct WebImageOptions {
    // Device path of the disk cache's folder (created when first written).
    std::string cacheFolder = defaultCacheFolder();
    std::size_t memoryCacheBytes = std::size_t{32} << 20;
    std::int64_t maxDownloadBytes = std::int64_t{8} << 20;
    std::chrono::milliseconds timeout{30000};         // the whole transfer
    std::chrono::milliseconds connectTimeout{10000};
    int maxConcurrentDownloads = 4;

    // "<the user's Caches folder>/WebImageCache", e.g. "/var/mobile/Library/Caches/WebImageCache".
    static std::string defaultCacheFolder();
};

// One request's handle. Holding it is not needed for the request to go on.
class WebImageOperation {
public:
    // The completion (and setter) will not run; a download nobody else waits for stops.
    void cancel();
    bool isCancelled() const;

    struct State;
    explicit WebImageOperation(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};
using WebImageOperationRef = std::shared_ptr<WebImageOperation>;

class WebImageManager {
public:
    // image: none when the request failed.
    using Completed = std::function<void(const graphics::UIImageRef& image, WebImageCacheType cacheType)>;
    using SetImage = std::function<void(const graphics::UIImageRef& image)>;

    // The process's manager, with the default options. It lives until resetSharedManager().
    static std::shared_ptr<WebImageManager> sharedManager();
    // For tests: ends the shared manager (its open requests unanswered); the next sharedManager() makes
    // a new one. Call it before the test's main loop goes.
    static void resetSharedManager();

    explicit WebImageManager(WebImageOptions options = {});
    // Stops the worker; open requests are dropped without an answer.
    ~WebImageManager();
    WebImageManager(const WebImageManager&) = delete;
    WebImageManager& operator=(const WebImageManager&) = delete;

    // The image at url. owner: the request is cancelled when it is gone before the answer; an empty
    // weak_ptr (never bound) means no owner.
    WebImageOperationRef downloadWithURLOwnerCompleted(std::string_view url, std::weak_ptr<const void> owner,
                                                       Completed completed);

    // For an image view: setImage(placeholder) at once (also a nil placeholder, which clears an image
    // shown before), or setImage(image) at once for a memory hit on the main thread; later, on the main
    // queue, setImage(image) when one came, then completed (may be empty) with the image or none. target
    // is the owner: once it is gone nothing more is called.
    WebImageOperationRef setImageWithURLPlaceholderImageCompleted(std::string_view url,
                                                                  const graphics::UIImageRef& placeholder,
                                                                  std::weak_ptr<const void> target, SetImage setImage,
                                                                  Completed completed);

    // The image the memory cache holds for url, or none. Does not count as a use.
    graphics::UIImageRef imageFromMemoryCacheForURL(std::string_view url) const;
    // Empties the memory cache (the disk cache stays).
    void clearMemory();
    // Device path of url's file in the disk cache (whether or not it exists).
    std::string cachePathForURL(std::string_view url) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace kit
