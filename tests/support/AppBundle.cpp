#include "support/AppBundle.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "foundation/NSBundle.h"
#include "support/TestDeviceRoot.h"

namespace fs = std::filesystem;

namespace testsupport {

fs::path assembledAppBundle() {
    // The build folder: from the environment, else two levels above the test program.
    const char* env = std::getenv("LUMARC_BUILD_DIR");
    const fs::path build = env && *env ? fs::path(env) : fs::read_symlink("/proc/self/exe").parent_path() / "../..";
    const fs::path bundle = (build / "Lumarc.app").lexically_normal();
    std::error_code ec;
    if (!fs::is_regular_file(bundle / "Info.plist", ec)) {
        throw std::runtime_error("no assembled bundle at " + bundle.string() + ": build the app_bundle target");
    }
    return bundle;
}

void installAppBundle(const TestDeviceRoot& device) {
    const fs::path source = assembledAppBundle();
    const fs::path target = device.hostPath("/Applications") / fs::path(kAppBundleDevicePath).filename();
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::copy(source, target, fs::copy_options::recursive, ec);
    if (ec) throw std::runtime_error("cannot copy the bundle to " + target.string() + ": " + ec.message());
    foundation::NSBundle::setMainBundlePath(kAppBundleDevicePath);
}

}  // namespace testsupport
