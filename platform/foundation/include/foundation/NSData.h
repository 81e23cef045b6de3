#pragma once
// Raw bytes, as the phone's NSData holds them, and the file operations on them. The bytes are the
// same type a property-list data value holds, so they pass between the two without copying rules of
// their own. Paths are device paths, resolved in the device root (DeviceRoot.h).

#include <optional>
#include <string_view>

#include "foundation/NSError.h"
#include "foundation/PlistValue.h"

namespace foundation {

using NSData = PlistValue::Data;

// NSData dataWithContentsOfFile: — none when the file is missing, a folder, or unreadable.
std::optional<NSData> dataWithContentsOfFile(std::string_view devicePath);
// dataWithContentsOfMappedFile: — the same bytes and the same files failing (an empty file is empty
// data); read rather than mapped, so that a file cut short meanwhile gives what it still held.
std::optional<NSData> dataWithContentsOfMappedFile(std::string_view devicePath);

// writeToFile:atomically: — writes a temporary file in the same folder and renames it over the
// destination, so readers see the old file or the new one. Without the flag the write is the same: in
// place it would go through a link standing at the name, which is replaced instead, its target untouched.
// The folder must exist.
[[nodiscard]] bool writeToFileAtomically(const NSData& data, std::string_view devicePath, bool atomically);

enum class NSDataWritingOptions : unsigned { None = 0, Atomic = 1 };
// writeToFile:options:error: — as above, reporting a failure in error (NSCocoaErrorDomain codes).
[[nodiscard]] bool writeToFileOptionsError(const NSData& data, std::string_view devicePath,
                                           NSDataWritingOptions options, std::optional<NSError>* error);

}  // namespace foundation
