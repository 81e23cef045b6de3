#include "foundation/StoredPath.h"

#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"

namespace foundation {

bool isStoredRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::string> storedPathInFolder(std::string_view folder, std::string_view relativePath,
                                              std::string_view what) {
    if (!isStoredRelativePath(relativePath)) {
        NSLog("refused the stored %s \"%s\": not a plain relative path", std::string(what), std::string(relativePath));
        return std::nullopt;
    }
    std::string path(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path += "/";
    return path + std::string(relativePath);
}

std::optional<std::filesystem::path> resolveStoredPath(std::string_view folder, std::string_view relativePath,
                                                       std::string_view what) {
    auto path = storedPathInFolder(folder, relativePath, what);
    if (!path) return std::nullopt;
    auto host = DeviceRoot::resolve(*path);
    auto inside = DeviceRoot::resolve(folder);
    if (!host || !inside) return std::nullopt;
    const std::string h = host->string(), f = inside->string();
    if (h.size() <= f.size() || h.compare(0, f.size(), f) != 0 || (f.back() != '/' && h[f.size()] != '/')) {
        NSLog("refused the stored %s \"%s\": it leads out of %s", std::string(what), std::string(relativePath),
              std::string(folder));
        return std::nullopt;
    }
    return host;
}

}  // namespace foundation
