#pragma once
// The demo device's media: the music library of demoLibraryOptions (covers drawn with their titles,
// the cloud preference on, the framework installed) and the photo library, as one device-generator
// step for devicegen::createDevice.

#include <filesystem>
#include <string>

#include "devicegen/DeviceGenerator.h"
#include "librarygen/LibraryGenerator.h"

namespace librarygen {

// Writes the demo media into a device root for the version. songCount and albumCount override the demo's
// 300 and 40 (e.g. 100000 songs for a benchmark device). False, with a reason in *error, on failure.
[[nodiscard]] bool generateDemoMedia(const std::filesystem::path& deviceRoot, const SystemVersion& version,
                                     std::string* error = nullptr, int songCount = 300, int albumCount = 40);

// The step "music library": generateDemoMedia for the device's system version (an error for a version
// without a library layout, such as 10.0).
devicegen::DeviceStep musicLibraryDeviceStep(int songCount = 300, int albumCount = 40);

}  // namespace librarygen
