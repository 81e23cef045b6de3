#pragma once
// Property-list files: XML and binary (libplist). Reading never fails loudly: a missing, unreadable or
// malformed file gives none. Writing is atomic (a temporary file in the same folder, then a rename), so a
// reader sees the old file or the new one, never half of either; the folder must exist already.
// Input larger than 64 MiB, nested deeper than 512 levels, or (binary) with cyclic references is refused
// as malformed. Text that is not valid UTF-8 is written with U+FFFD in place of each bad byte. A keyed
// archive's UID reads as the dictionary {"CF$UID": n}. XML keeps dates to the whole second, binary to
// the microsecond; dates are kept between 1932-12-13 20:45:52 and 2069-01-19 03:14:07 UTC (libplist's
// 32-bit seconds since 2001), so a date outside reads and writes as the nearer end (a NaN date is not
// written). A string is written up to its first NUL character (libplist takes C strings).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/PlistValue.h"

namespace foundation {

enum class PlistFormat { Xml, Binary };

// Parses plist bytes (XML or binary, detected from the content). None when malformed.
std::optional<PlistValue> parsePropertyList(std::span<const std::uint8_t> bytes);
// Serialises a value. A Null value (not representable in a plist) gives none.
std::optional<std::vector<std::uint8_t>> serializePropertyList(const PlistValue& value, PlistFormat format);

// Device-path forms (resolved through DeviceRoot): what the system's code uses.
std::optional<PlistValue> readPropertyList(std::string_view devicePath);
[[nodiscard]] bool writePropertyList(const PlistValue& value, std::string_view devicePath,
                                     PlistFormat format = PlistFormat::Xml);

// Host-path forms: for tools that build a device root.
std::optional<PlistValue> readPropertyListAtHostPath(const std::filesystem::path& hostPath);
[[nodiscard]] bool writePropertyListAtHostPath(const PlistValue& value, const std::filesystem::path& hostPath,
                                               PlistFormat format = PlistFormat::Xml);

// NSDictionary dictionaryWithContentsOfFile: / NSArray arrayWithContentsOfFile: — none when the file is
// missing, unreadable, malformed, or its top level is of another kind.
std::optional<PlistValue::Dictionary> dictionaryWithContentsOfFile(std::string_view devicePath);
std::optional<PlistValue::Array> arrayWithContentsOfFile(std::string_view devicePath);

}  // namespace foundation
