#include "foundation/NSData.h"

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
    return dataWithContentsOfFile(devicePath);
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
