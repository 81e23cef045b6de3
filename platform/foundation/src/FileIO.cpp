#include "FileIO.h"

#include "foundation/DeviceFiles.h"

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
    int err = 0;
    FileDescriptor fd = DeviceFiles::openHostForReading(host.string(), &err);
    if (!fd) {
        errno = err;
        return std::nullopt;
    }
    return DeviceFiles::readAll(fd.get());
}

std::optional<std::vector<std::string>> listFolder(const std::filesystem::path& host) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return listOpenFolder(fd);
}

std::optional<std::vector<std::string>> listOpenFolder(int folderFd) {
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        const int e = errno;
        ::close(folderFd);
        errno = e;
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

NameBatch readNameBatch(void* dir, std::size_t limit) {
    auto* folder = static_cast<DIR*>(dir);
    NameBatch batch;
    while (batch.names.size() < limit) {
        const dirent* e = ::readdir(folder);
        if (!e) break;
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        batch.names.emplace_back(name);
    }
    batch.more = batch.names.size() == limit;
    std::sort(batch.names.begin(), batch.names.end());
    return batch;
}

}  // namespace foundation::fileio
