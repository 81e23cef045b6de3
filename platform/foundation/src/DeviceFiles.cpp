#include "foundation/DeviceFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "FileIO.h"
#include "foundation/DeviceRoot.h"

namespace foundation {

namespace fs = std::filesystem;

// ---- FileDescriptor

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() { return std::exchange(fd_, -1); }

namespace {

void setErr(int* err, int value) {
    if (err) *err = value;
}

bool isSingleName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Lexical components of a device path: empty and "." parts dropped, ".." taking one back (never above
// the root). None when the path is not absolute.
std::optional<std::vector<std::string>> componentsOf(std::string_view devicePath) {
    if (devicePath.empty() || devicePath.front() != '/') return std::nullopt;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= devicePath.size()) {
        size_t end = devicePath.find('/', at);
        if (end == std::string_view::npos) end = devicePath.size();
        std::string_view part = devicePath.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        at = end + 1;
    }
    return parts;
}

// The root's own aliases, as the phone has them.
struct Alias {
    const char* name;
    std::array<const char*, 3> target;  // components, "" for unused
};
constexpr Alias kAliases[] = {
    {"var", {"private", "var", ""}},
    {"User", {"var", "mobile", ""}},
    {"tmp", {"private", "var", "tmp"}},
};

// Replaces a leading alias while the root's entry is a link that resolves where the phone's does.
// Anything else at that name is walked as it is (and fails there if it is a link).
void replaceAliases(std::vector<std::string>& parts) {
    for (int round = 0; round < 4 && !parts.empty(); ++round) {
        const Alias* alias = nullptr;
        for (const Alias& a : kAliases)
            if (parts.front() == a.name) alias = &a;
        if (!alias) return;
        const fs::path root = DeviceRoot::current();
        struct stat st {};
        if (root.empty() || ::lstat((root / alias->name).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
        std::vector<std::string> target;
        std::string targetPath;
        for (const char* t : alias->target) {
            if (*t == '\0') continue;
            target.emplace_back(t);
            targetPath += "/";
            targetPath += t;
        }
        auto viaLink = DeviceRoot::resolve(std::string("/") + alias->name);
        auto expected = DeviceRoot::resolve(targetPath);
        if (!viaLink || !expected || *viaLink != *expected) return;
        parts.erase(parts.begin());
        parts.insert(parts.begin(), target.begin(), target.end());
    }
}

std::string joinDevicePath(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
    return path.empty() ? "/" : path;
}

// openat of one component as a folder, never through a link.
int openFolderAt(int dirfd, const std::string& name, bool create, int* err,
                 std::optional<unsigned> createMode = std::nullopt) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::openat(dirfd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        int e = errno;
        struct stat st {};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            setErr(err, S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? e : ENOTDIR);
            return -1;
        }
        if (errno != ENOENT || !create) {
            setErr(err, errno);
            return -1;
        }
        if (::mkdirat(dirfd, name.c_str(), static_cast<mode_t>(createMode.value_or(0755))) != 0) {
            if (errno != EEXIST) {
                setErr(err, errno);
                return -1;
            }
        } else if (createMode) {
            (void)::fchmodat(dirfd, name.c_str(), static_cast<mode_t>(*createMode), 0);
        }
        (void)e;
    }
    setErr(err, ENOENT);
    return -1;
}

std::string randomSuffix() {
    std::array<unsigned char, 8> bytes{};
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

int writeAll(int fd, std::span<const std::uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The descriptor of a regular file opened without blocking, then switched back to blocking reads; what
// is not a regular file fails (EISDIR for a folder, EINVAL for the rest).
FileDescriptor keepIfRegular(int fd, int* err) {
    if (fd < 0) {
        setErr(err, errno);
        return {};
    }
    FileDescriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        setErr(err, errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        setErr(err, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return {};
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

}  // namespace

// ---- DeviceFolder

std::optional<DeviceFolder> DeviceFolder::open(std::string_view devicePath, bool create, int* err,
                                               std::optional<unsigned> createMode) {
    auto parts = componentsOf(devicePath);
    const fs::path root = DeviceRoot::current();
    if (!parts || root.empty()) {
        setErr(err, ENOENT);
        return std::nullopt;
    }
    replaceAliases(*parts);
    FileDescriptor fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        setErr(err, errno);
        return std::nullopt;
    }
    for (const std::string& part : *parts) {
        FileDescriptor next(openFolderAt(fd.get(), part, create, err, createMode));
        if (!next) return std::nullopt;
        fd = std::move(next);
    }
    return DeviceFolder(std::move(fd), joinDevicePath(*parts, parts->size()));
}

std::optional<DeviceFolder> DeviceFolder::subfolder(std::string_view name, bool create, int* err) const {
    if (!isSingleName(name)) {
        setErr(err, EINVAL);
        return std::nullopt;
    }
    FileDescriptor next(openFolderAt(fd_.get(), std::string(name), create, err));
    if (!next) return std::nullopt;
    return DeviceFolder(std::move(next), (devicePath_ == "/" ? "" : devicePath_) + "/" + std::string(name));
}

std::optional<struct stat> DeviceFolder::status(std::string_view name) const {
    if (!isSingleName(name)) {
        errno = EINVAL;
        return std::nullopt;
    }
    struct stat st {};
    if (::fstatat(fd_.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

std::optional<std::vector<std::string>> DeviceFolder::list(int* err) const {
    int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setErr(err, errno);
        return std::nullopt;
    }
    auto names = fileio::listOpenFolder(fd);
    if (!names) setErr(err, errno);
    return names;
}

FileDescriptor DeviceFolder::createNewFile(std::string_view prefix, unsigned mode, std::string* createdName,
                                           int* err) const {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = std::string(prefix) + randomSuffix();
        if (!isSingleName(name)) {
            setErr(err, EINVAL);
            return {};
        }
        int fd = ::openat(fd_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The name exists only now: the mode is set on the open file, whatever the umask.
            (void)::fchmod(fd, static_cast<mode_t>(mode));
            if (createdName) *createdName = std::move(name);
            return FileDescriptor(fd);
        }
        if (errno != EEXIST) break;
    }
    setErr(err, errno);
    return {};
}

int DeviceFolder::linkHostFile(const std::string& hostSource, std::string_view to) const {
    if (!isSingleName(to)) return EINVAL;
    return ::linkat(AT_FDCWD, hostSource.c_str(), fd_.get(), std::string(to).c_str(), 0) == 0 ? 0 : errno;
}

int DeviceFolder::writeNewFile(std::string_view prefix, std::span<const std::uint8_t> bytes, unsigned mode,
                               std::string* createdName) const {
    std::string name;
    int e = 0;
    FileDescriptor fd = createNewFile(prefix, mode, &name, &e);
    if (!fd) return e;
    e = writeAll(fd.get(), bytes);
    if (e == 0 && ::fsync(fd.get()) != 0) e = errno;
    if (::close(fd.release()) != 0 && e == 0) e = errno;
    if (e != 0) {
        ::unlinkat(fd_.get(), name.c_str(), 0);
        return e;
    }
    if (createdName) *createdName = name;
    return 0;
}

int DeviceFolder::replaceFile(std::string_view name, std::span<const std::uint8_t> bytes, unsigned mode) const {
    if (!isSingleName(name)) return EINVAL;
    if (auto st = status(name); st && S_ISDIR(st->st_mode)) return EISDIR;
    std::string temporary;
    if (int e = writeNewFile("." + std::string(name) + ".", bytes, mode, &temporary); e != 0) return e;
    if (::renameat(fd_.get(), temporary.c_str(), fd_.get(), std::string(name).c_str()) != 0) {
        int e = errno;
        ::unlinkat(fd_.get(), temporary.c_str(), 0);
        return e;
    }
    return 0;
}

int DeviceFolder::rename(std::string_view from, std::string_view to) const {
    if (!isSingleName(from) || !isSingleName(to)) return EINVAL;
    if (auto st = status(to); st && S_ISDIR(st->st_mode)) return EISDIR;
    return ::renameat(fd_.get(), std::string(from).c_str(), fd_.get(), std::string(to).c_str()) == 0 ? 0 : errno;
}

int DeviceFolder::link(std::string_view from, std::string_view to) const {
    if (!isSingleName(from) || !isSingleName(to)) return EINVAL;
    return ::linkat(fd_.get(), std::string(from).c_str(), fd_.get(), std::string(to).c_str(), 0) == 0 ? 0 : errno;
}

int DeviceFolder::makeFolder(std::string_view name, unsigned mode, bool exactMode) const {
    if (!isSingleName(name)) return EINVAL;
    const std::string n(name);
    if (::mkdirat(fd_.get(), n.c_str(), static_cast<mode_t>(mode)) != 0) return errno;
    if (exactMode) (void)::fchmodat(fd_.get(), n.c_str(), static_cast<mode_t>(mode), 0);
    return 0;
}

int DeviceFolder::remove(std::string_view name) const {
    if (!isSingleName(name)) return EINVAL;
    auto st = status(name);
    if (!st) return errno;
    if (S_ISDIR(st->st_mode)) return EISDIR;
    return ::unlinkat(fd_.get(), std::string(name).c_str(), 0) == 0 ? 0 : errno;
}

int DeviceFolder::removeTree(std::string_view name) const {
    if (!isSingleName(name)) return EINVAL;
    auto st = status(name);
    if (!st) return errno;
    if (!S_ISDIR(st->st_mode)) return ::unlinkat(fd_.get(), std::string(name).c_str(), 0) == 0 ? 0 : errno;
    int err = 0;
    auto sub = subfolder(name, false, &err);
    if (!sub) return err;
    auto names = sub->list(&err);
    if (!names) return err;
    for (const std::string& n : *names) {
        if (int e = sub->removeTree(n); e != 0 && e != ENOENT) return e;
    }
    return ::unlinkat(fd_.get(), std::string(name).c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

FileDescriptor DeviceFolder::openForReading(std::string_view name, int* err) const {
    if (!isSingleName(name)) {
        setErr(err, EINVAL);
        return {};
    }
    return keepIfRegular(
        ::openat(fd_.get(), std::string(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC), err);
}

FileDescriptor DeviceFolder::openForAppending(std::string_view name, unsigned mode, int* err) const {
    if (!isSingleName(name)) {
        setErr(err, EINVAL);
        return {};
    }
    return keepIfRegular(::openat(fd_.get(), std::string(name).c_str(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC,
                                  static_cast<mode_t>(mode)),
                         err);
}

// ---- DeviceFiles

FileDescriptor DeviceFiles::openForReading(std::string_view devicePath, int* err) {
    auto host = DeviceRoot::resolve(devicePath);
    if (!host) {
        setErr(err, ENOENT);
        return {};
    }
    return openHostForReading(host->string(), err);
}

FileDescriptor DeviceFiles::openHostForReading(const std::string& hostPath, int* err) {
    // O_NOFOLLOW: the path is resolved already; a link appearing here now is not ours to follow.
    return keepIfRegular(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC), err);
}

std::optional<std::vector<std::uint8_t>> DeviceFiles::readAll(int fd) {
    std::vector<std::uint8_t> bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    std::array<std::uint8_t, 65536> buf{};
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf.data(), buf.data() + n);
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> DeviceFiles::readFile(std::string_view devicePath, int* err) {
    FileDescriptor fd = openForReading(devicePath, err);
    if (!fd) return std::nullopt;
    auto bytes = readAll(fd.get());
    if (!bytes) setErr(err, errno);
    return bytes;
}

std::optional<std::pair<std::string, std::string>> DeviceFiles::splitLast(std::string_view devicePath) {
    auto parts = componentsOf(devicePath);
    if (!parts || parts->empty()) return std::nullopt;
    std::string name = parts->back();
    return std::pair{joinDevicePath(*parts, parts->size() - 1), std::move(name)};
}

int DeviceFiles::replaceFile(std::string_view devicePath, std::span<const std::uint8_t> bytes, unsigned mode,
                             bool createFolders) {
    auto split = splitLast(devicePath);
    if (!split) return devicePath.empty() || devicePath.front() != '/' ? ENOENT : EISDIR;
    int err = 0;
    auto folder = DeviceFolder::open(split->first, createFolders, &err);
    if (!folder) return err;
    return folder->replaceFile(split->second, bytes, mode);
}

int DeviceFiles::removeItem(std::string_view devicePath) {
    auto split = splitLast(devicePath);
    if (!split) return devicePath.empty() || devicePath.front() != '/' ? ENOENT : EPERM;
    int err = 0;
    auto folder = DeviceFolder::open(split->first, false, &err);
    if (!folder) return err;
    return folder->removeTree(split->second);
}

int DeviceFiles::removeFile(std::string_view devicePath) {
    auto split = splitLast(devicePath);
    if (!split) return devicePath.empty() || devicePath.front() != '/' ? ENOENT : EPERM;
    int err = 0;
    auto folder = DeviceFolder::open(split->first, false, &err);
    if (!folder) return err;
    return folder->remove(split->second);
}

int DeviceFiles::rename(std::string_view fromDevicePath, std::string_view toDevicePath) {
    auto from = splitLast(fromDevicePath);
    auto to = splitLast(toDevicePath);
    if (!from || !to) return ENOENT;
    int err = 0;
    auto fromFolder = DeviceFolder::open(from->first, false, &err);
    if (!fromFolder) return err;
    auto toFolder = DeviceFolder::open(to->first, false, &err);
    if (!toFolder) return err;
    if (auto st = toFolder->status(to->second); st && S_ISDIR(st->st_mode)) return EISDIR;
    return ::renameat(fromFolder->fd_.get(), from->second.c_str(), toFolder->fd_.get(), to->second.c_str()) == 0
               ? 0
               : errno;
}

}  // namespace foundation
