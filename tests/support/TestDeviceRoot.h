#pragma once
// A generated device in a fresh temporary host folder, made the current device root for as long as
// the object lives. Afterwards the previous root (or none) is current again, the kept device profile
// is forgotten, and the folder is removed.
//
//   testsupport::TestDeviceRoot device("8.4");
//   ... foundation operations on device paths now work in device.hostRoot() ...

#include <filesystem>
#include <string>
#include <string_view>

#include "devicegen/DeviceGenerator.h"
#include "support/TempFolder.h"

namespace testsupport {

class TestDeviceRoot {
public:
    // Throws std::runtime_error when the device cannot be generated (the test then fails).
    explicit TestDeviceRoot(const std::string& systemVersion = "9.3");
    explicit TestDeviceRoot(const devicegen::DeviceOptions& options);
    ~TestDeviceRoot();
    TestDeviceRoot(const TestDeviceRoot&) = delete;
    TestDeviceRoot& operator=(const TestDeviceRoot&) = delete;

    const std::filesystem::path& hostRoot() const { return folder_.path(); }
    // The host path that a device path resolves to in this root (links followed).
    std::filesystem::path hostPath(std::string_view devicePath) const;

private:
    TempFolder folder_;
    std::filesystem::path previous_;
};

}  // namespace testsupport
