#pragma once
// The assembled application bundle (the build's Lumarc.app) installed into a test device, where the
// device-root generator puts it.

#include <sys/types.h>

#include <filesystem>

namespace testsupport {

class TestDeviceRoot;

inline constexpr const char* kAppBundleDevicePath = "/Applications/Lumarc.app";

// The build's Lumarc.app: in LUMARC_BUILD_DIR when the environment sets it, else in the build folder two
// levels above the test program; while a ReachableAppBundle lives, its copy. Throws std::runtime_error
// when the bundle has not been assembled.
std::filesystem::path assembledAppBundle();

// A copy of the assembled bundle in folder, owned by owner, that assembledAppBundle() answers while the
// object lives: for a test that runs as another user, who may not be able to enter the build folder (a
// checkout under a home folder that only its owner may enter). folder must be one that user may enter.
// One at a time, on the test's thread. Throws std::runtime_error when the bundle cannot be copied.
class ReachableAppBundle {
public:
    ReachableAppBundle(const std::filesystem::path& folder, uid_t owner, gid_t group);
    ~ReachableAppBundle();
    ReachableAppBundle(const ReachableAppBundle&) = delete;
    ReachableAppBundle& operator=(const ReachableAppBundle&) = delete;
};

// Copies the assembled bundle into device at kAppBundleDevicePath (replacing what is there) and makes
// it the main bundle. Throws std::runtime_error when the bundle is missing or cannot be copied.
void installAppBundle(const TestDeviceRoot& device);

}  // namespace testsupport
