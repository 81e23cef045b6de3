#include "foundation/NSData.h"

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
    // Opened as every read of the root is (no link out of it, nothing but a regular file, never
    // blocking) and read rather than mapped: the bytes are copied out either way, and a copy out of a
    // mapping dies of SIGBUS when another process cuts the file short meanwhile, where a read gives
    // what the file still held.
    return DeviceFiles::readFile(devicePath);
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
