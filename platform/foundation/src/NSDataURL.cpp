#include "foundation/NSDataURL.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"

namespace foundation {

namespace {

URLLoadLimits defaultLimits() {
    URLLoadLimits l;
    l.timeout = std::chrono::milliseconds(30000);
    l.connectTimeout = std::chrono::milliseconds(10000);
    l.maxBytes = std::int64_t{32} << 20;
    return l;
}

std::mutex limitsMutex;  // guards limits
URLLoadLimits limits = defaultLimits();

std::optional<NSData> readFileURL(const NSURL& url, std::int64_t maxBytes) {
    const std::string path = url.path();
    const auto host = DeviceRoot::resolve(path);
    std::error_code ec;
    if (!host || !std::filesystem::is_regular_file(*host, ec)) {
        NSLog("dataWithContentsOfURL: no file at %@", path);
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(*host, ec);
    if (ec || static_cast<std::int64_t>(size) > maxBytes) {
        NSLog("dataWithContentsOfURL: %@ is larger than %lld bytes", path, static_cast<long long>(maxBytes));
        return std::nullopt;
    }
    auto data = dataWithContentsOfFile(path);
    if (!data || static_cast<std::int64_t>(data->size()) > maxBytes) {
        NSLog("dataWithContentsOfURL: cannot read %@", path);
        return std::nullopt;
    }
    return data;
}

}  // namespace

URLLoadLimits dataWithContentsOfURLLimits() {
    std::lock_guard lock(limitsMutex);
    return limits;
}

void setDataWithContentsOfURLLimits(const URLLoadLimits& l) {
    std::lock_guard lock(limitsMutex);
    limits = l;
}

void resetDataWithContentsOfURLLimits() { setDataWithContentsOfURLLimits(defaultLimits()); }

std::optional<NSData> dataWithContentsOfURL(const std::shared_ptr<NSURL>& url) {
    if (!url) return std::nullopt;
    const URLLoadLimits l = dataWithContentsOfURLLimits();
    if (url->isFileURL()) return readFileURL(*url, l.maxBytes);
    URLLoadOptions options;
    options.limits = l;
    options.failOnHTTPError = true;
    URLLoadResult r = loadURL(url, options);
    if (!r.succeeded()) {
        NSLog("dataWithContentsOfURL: %@: %@ (HTTP status %ld)", url->absoluteString(),
              r.error ? r.error->localizedDescription : std::string("failed"), r.statusCode);
        return std::nullopt;
    }
    return std::move(r.data);
}

}  // namespace foundation
