#include "foundation/NSData.h"

#include <sys/mman.h>
#include <sys/stat.h>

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
    // A mapping of no bytes is refused by mmap; an empty file is empty data.
    if (st.st_size <= 0) return NSData{};
    const auto size = static_cast<std::size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED) return std::nullopt;
    ::madvise(mapped, size, MADV_SEQUENTIAL);
    const auto* bytes = static_cast<const std::uint8_t*>(mapped);
    NSData data(bytes, bytes + size);
    ::munmap(mapped, size);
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
