#include "foundation/DeviceRoot.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation {
namespace {

// The same bound as Linux's own resolver: a longer chain is taken for a loop.
constexpr int kMaxLinks = 40;

std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& rootStorage() {
    static std::filesystem::path root;  // guarded by rootMutex()
    return root;
}

// The root folder held open, for resolutions in one call of the kernel; shared so that a resolution
// running while the root is replaced keeps its own descriptor valid.
struct RootFolder {
    int fd = -1;
    ~RootFolder() {
        if (fd >= 0) ::close(fd);
    }
};

std::shared_ptr<const RootFolder>& rootFolderStorage() {
    static std::shared_ptr<const RootFolder> folder;  // guarded by rootMutex()
    return folder;
}

// The kernel resolves a whole path inside the root in one call (absolute link targets and ".." stay
// inside it, as the walk below does). Any failure, a missing component included, leaves the answer to
// the walk, which also names paths still to create.
std::optional<std::filesystem::path> resolveInKernel(const RootFolder& folder, const std::filesystem::path& root,
                                                     std::string_view devicePath, bool followLastLink) {
#ifdef SYS_openat2
    if (folder.fd < 0 || devicePath.find('\0') != std::string_view::npos) return std::nullopt;
    std::string relative(devicePath.substr(devicePath.find_first_not_of('/') == std::string_view::npos
                                               ? devicePath.size()
                                               : devicePath.find_first_not_of('/')));
    if (relative.empty()) relative = ".";
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC | (followLastLink ? 0 : O_NOFOLLOW);
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folder.fd, relative.c_str(), &how, sizeof how);
    if (fd < 0) return std::nullopt;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    std::string buf(root.native().size() + devicePath.size() + 256, '\0');
    const ssize_t n = ::readlink(proc.c_str(), buf.data(), buf.size());
    ::close(static_cast<int>(fd));
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    // Only an answer that names a place below the root as the root was set is taken as it stands.
    const std::string& r = root.native();
    if (buf == r) return root;
    if (buf.size() <= r.size() || buf.compare(0, r.size(), r) != 0 || buf[r.size()] != '/' || buf.ends_with(" (deleted)"))
        return std::nullopt;
    return std::filesystem::path(std::move(buf));
#else
    (void)folder, (void)root, (void)devicePath, (void)followLastLink;
    return std::nullopt;
#endif
}

// Splits on "/", dropping empty parts; "." and ".." are kept for the walk to interpret.
void prependComponents(std::string_view path, std::deque<std::string>& queue) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    queue.insert(queue.begin(), parts.begin(), parts.end());
}

std::filesystem::path join(const std::filesystem::path& root, const std::vector<std::string>& stack) {
    std::filesystem::path p = root;
    for (const auto& c : stack) p /= c;
    return p;
}

std::optional<std::string> readLink(const std::filesystem::path& p) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

void DeviceRoot::setCurrent(const std::filesystem::path& hostFolder) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(hostFolder, ec);
    auto folder = std::make_shared<RootFolder>();
    if (!ec) folder->fd = ::open(canonical.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::lock_guard lock(rootMutex());
    rootStorage() = ec ? std::filesystem::absolute(hostFolder).lexically_normal() : canonical;
    rootFolderStorage() = std::move(folder);
}

void DeviceRoot::clearCurrent() {
    std::lock_guard lock(rootMutex());
    rootStorage().clear();
    rootFolderStorage().reset();
}

std::filesystem::path DeviceRoot::current() {
    std::lock_guard lock(rootMutex());
    return rootStorage();
}

std::optional<std::filesystem::path> DeviceRoot::resolve(std::string_view devicePath, bool followLastLink) {
    if (devicePath.empty() || devicePath.front() != '/') return std::nullopt;
    std::filesystem::path root;
    std::shared_ptr<const RootFolder> folder;
    {
        std::lock_guard lock(rootMutex());
        root = rootStorage();
        folder = rootFolderStorage();
    }
    if (root.empty()) return std::nullopt;
    if (devicePath.back() == '/') followLastLink = true;
    if (folder)
        if (auto host = resolveInKernel(*folder, root, devicePath, followLastLink)) return host;

    // The walk keeps the resolved device components so far; each link's target is spliced into the
    // components still to walk, which is how ".." inside a target sees the link's own folder and how
    // an absolute target restarts at the device's "/" rather than the host's.
    std::vector<std::string> stack;
    std::deque<std::string> pending;
    prependComponents(devicePath, pending);
    int links = 0;
    while (!pending.empty()) {
        std::string comp = std::move(pending.front());
        pending.pop_front();
        if (comp == ".") continue;
        if (comp == "..") {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        const bool last = pending.empty();
        stack.push_back(std::move(comp));
        if (last && !followLastLink) break;
        const auto host = join(root, stack);
        struct stat st {};
        if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        if (++links > kMaxLinks) return std::nullopt;
        auto target = readLink(host);
        if (!target) return std::nullopt;
        stack.pop_back();
        if (!target->empty() && target->front() == '/') stack.clear();
        prependComponents(*target, pending);
    }
    return join(root, stack);
}

std::optional<std::string> DeviceRoot::devicePathOf(const std::filesystem::path& hostPath) {
    const std::filesystem::path root = current();
    if (root.empty()) return std::nullopt;
    auto inside = [&](const std::filesystem::path& p) -> std::optional<std::string> {
        auto rel = p.lexically_relative(root);
        if (rel.empty()) return std::nullopt;
        std::string out;
        for (const auto& part : rel) {
            const auto s = part.string();
            if (s == "..") return std::nullopt;
            if (s == "." || s.empty()) continue;
            out += '/';
            out += s;
        }
        return out.empty() ? std::string("/") : out;
    };
    const auto lexical = std::filesystem::absolute(hostPath).lexically_normal();
    if (auto d = inside(lexical)) return d;
    // The host path may reach the root by another route (a link to the root's folder, for example).
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(hostPath, ec);
    if (ec) return std::nullopt;
    return inside(canonical);
}

std::string DeviceRoot::devicePathResolvingLinks(std::string_view devicePath) {
    auto host = resolve(devicePath);
    if (!host) return std::string(devicePath);
    auto device = devicePathOf(*host);
    if (!device) return std::string(devicePath);
    constexpr std::string_view kPrivate = "/private";
    if (device->size() > kPrivate.size() && device->compare(0, kPrivate.size(), kPrivate) == 0 &&
        (*device)[kPrivate.size()] == '/') {
        std::string shorter = device->substr(kPrivate.size());
        struct stat a {}, b {};
        auto other = resolve(shorter);
        if (other && ::stat(host->c_str(), &a) == 0 && ::stat(other->c_str(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino) {
            return shorter;
        }
    }
    return *device;
}

}  // namespace foundation
