/*
 * Settles on a root folder, generates a device there unless one exists, then installs the bundle;
 * a failed step returns early with ok_ still false, and the destructor still clears a temporary
 * root.
 */
#include "BenchDevice.h"

#include <unistd.h>

#include <iostream>
#include <system_error>

#include "devicegen/AppBundle.h"

namespace benchsupport {

namespace fs = std::filesystem;

BenchDevice::BenchDevice(const std::string& program, const std::optional<fs::path>& keep,
                         const devicegen::DeviceOptions& options) {
    std::error_code ec;
    if (keep) {
        root_ = fs::absolute(*keep);
    } else {
        root_ = fs::temp_directory_path() / (program + "-" + std::to_string(::getpid()));
        // Process ids recur, so a folder left by a killed run could otherwise pass hasDevice and
        // be reused.
        fs::remove_all(root_, ec);
        temporary_ = true;
    }
    std::string error;
    // A device already in a kept folder stays as it was generated; options then have no effect.
    if (!devicegen::hasDevice(root_) && !devicegen::createDevice(root_, options, &error)) {
        std::cerr << program << ": cannot generate the device: " << error << "\n";
        return;
    }
    if (!devicegen::installAppBundle(root_, devicegen::builtAppBundle(), &error)) {
        std::cerr << program << ": cannot install the application bundle: " << error << "\n";
        return;
    }
    ok_ = true;
}

BenchDevice::~BenchDevice() {
    std::error_code ec;
    if (temporary_) fs::remove_all(root_, ec);
}

}  // namespace benchsupport
