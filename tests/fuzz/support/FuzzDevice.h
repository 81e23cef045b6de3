#pragma once
// A device root for fuzz programs: one empty temporary device, made current on first use and removed
// when the program ends. Inputs that a parser reads from a device path are written into it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace fuzzsupport {

// The host folder of the fuzz device (created and made the current device root on the first call).
const std::filesystem::path& deviceRoot();

// Writes data to devicePath in the fuzz device (parent folders created), replacing what was there.
// Does nothing when the path cannot be made (a file stands where a folder should be, or a folder where
// the file should be).
void writeDeviceFile(std::string_view devicePath, const uint8_t* data, size_t size);

}  // namespace fuzzsupport
