#include "FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace foundation::fileio {

NSError makeError(Action action, int err, std::string_view devicePath) {
    long code;
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
            code = action == Action::Read ? NSFileReadNoSuchFileError : NSFileNoSuchFileError;
            break;
        case EEXIST:
        case ENOTEMPTY:
            code = NSFileWriteFileExistsError;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            code = action == Action::Read ? NSFileReadNoPermissionError : NSFileWriteNoPermissionError;
            break;
        case ENOSPC:
        case EDQUOT:
            code = NSFileWriteOutOfSpaceError;
            break;
        default:
            code = action == Action::Read ? NSFileReadUnknownError : NSFileWriteUnknownError;
    }
    NSError e;
    e.domain = NSCocoaErrorDomain;
    e.code = code;
    const auto slash = devicePath.rfind('/');
    const std::string name(slash == std::string_view::npos ? devicePath : devicePath.substr(slash + 1));
    e.localizedDescription = "The operation on \xE2\x80\x9C" + name + "\xE2\x80\x9D couldn\xE2\x80\x99t be completed. (" +
                             std::strerror(err) + ")";
    e.userInfo[NSFilePathErrorKey] = std::string(devicePath);
    e.userInfo[NSUnderlyingErrorKey] = err;
    return e;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& host) {
    // O_NOFOLLOW: the path is already resolved; a link appearing here now is not ours to follow.
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = err;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            errno = err;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return bytes;
}

namespace {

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

}  // namespace

int writeFile(const std::filesystem::path& host, std::span<const std::uint8_t> bytes, bool atomic, unsigned mode) {
    struct stat st {};
    if (::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    if (!atomic) {
        int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) return errno;
        int err = writeAll(fd, bytes);
        if (::close(fd) != 0 && err == 0) err = errno;
        return err;
    }
    std::string tmp = (host.parent_path() / ("." + host.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return errno;
    int err = writeAll(fd, bytes);
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), host.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(tmp.c_str());
    return err;
}

std::optional<std::vector<std::string>> listFolder(const std::filesystem::path& host) {
    DIR* dir = ::opendir(host.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace foundation::fileio
