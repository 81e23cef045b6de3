#include "foundation/NSData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileIO.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"

namespace foundation {

std::optional<NSData> dataWithContentsOfFile(std::string_view devicePath) {
    auto host = DeviceRoot::resolve(devicePath);
    if (!host) return std::nullopt;
    return fileio::readFile(*host);
}

std::optional<NSData> dataWithContentsOfMappedFile(std::string_view devicePath) {
    // Opened as every read of the root is: no link out of it, nothing but a regular file, never blocking.
    FileDescriptor fd = DeviceFiles::openForReading(devicePath);
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    // The bytes are copied out either way, and a copy out of a mapping dies of SIGBUS when another
    // process cuts the file short meanwhile: the file is read, and a file that shrank gives what it
    // still held.
    NSData data(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::pread(fd.get(), data.data() + got, data.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

bool writeToFileAtomically(const NSData& data, std::string_view devicePath, bool atomically) {
    return writeToFileOptionsError(data, devicePath, atomically ? NSDataWritingOptions::Atomic : NSDataWritingOptions::None,
                                   nullptr);
}

bool writeToFileOptionsError(const NSData& data, std::string_view devicePath, NSDataWritingOptions options,
                             std::optional<NSError>* error) {
    // Every write replaces the file through a new one, atomic or not: writing into the existing file
    // would follow a link standing at the name.
    (void)options;
    if (int err = DeviceFiles::replaceFile(devicePath, data, 0644)) {
        fileio::report(error, fileio::Action::Write, err, devicePath);
        return false;
    }
    return true;
}

}  // namespace foundation
