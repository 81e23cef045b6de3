#pragma once
// The assembled application bundle (the build's Lumarc.app) installed into a test device, where the
// device-root generator puts it.

#include <filesystem>

namespace testsupport {

class TestDeviceRoot;

inline constexpr const char* kAppBundleDevicePath = "/Applications/Lumarc.app";

// The build's Lumarc.app: in LUMARC_BUILD_DIR when the environment sets it, else in the build folder two
// levels above the test program. Throws std::runtime_error when the bundle has not been assembled.
std::filesystem::path assembledAppBundle();

// Copies the assembled bundle into device at kAppBundleDevicePath (replacing what is there) and makes
// it the main bundle. Throws std::runtime_error when the bundle is missing or cannot be copied.
void installAppBundle(const TestDeviceRoot& device);

}  // namespace testsupport
