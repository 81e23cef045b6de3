#include "support/TestDeviceRoot.h"

#include <stdexcept>

#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"

namespace testsupport {

namespace {

devicegen::DeviceOptions withVersion(const std::string& systemVersion) {
    devicegen::DeviceOptions options;
    options.systemVersion = systemVersion;
    return options;
}

}  // namespace

TestDeviceRoot::TestDeviceRoot(const std::string& systemVersion) : TestDeviceRoot(withVersion(systemVersion)) {}

TestDeviceRoot::TestDeviceRoot(const devicegen::DeviceOptions& options)
    : previous_(foundation::DeviceRoot::current()) {
    std::string error;
    if (!devicegen::createDevice(folder_.path(), options, &error)) {
        throw std::runtime_error("cannot generate the test device: " + error);
    }
    foundation::DeviceRoot::setCurrent(folder_.path());
    foundation::DeviceProfile::reload();
}

TestDeviceRoot::~TestDeviceRoot() {
    if (previous_.empty()) {
        foundation::DeviceRoot::clearCurrent();
    } else {
        foundation::DeviceRoot::setCurrent(previous_);
    }
    foundation::DeviceProfile::reload();
}

std::filesystem::path TestDeviceRoot::hostPath(std::string_view devicePath) const {
    auto p = foundation::DeviceRoot::resolve(devicePath);
    if (!p) throw std::runtime_error("device path does not resolve: " + std::string(devicePath));
    return *p;
}

}  // namespace testsupport
