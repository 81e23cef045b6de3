/*
 * Finds the built Lumarc.app and copies it to where a test needs it. While a ReachableAppBundle
 * lives, its copy replaces the built bundle as the source, for installAppBundle too.
 */
#include "support/AppBundle.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "foundation/NSBundle.h"
#include "support/TestDeviceRoot.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The copy a ReachableAppBundle made, if one lives.
std::optional<fs::path>& reachableCopy() {
    static std::optional<fs::path> copy;
    return copy;
}

}  // namespace

fs::path assembledAppBundle() {
    if (reachableCopy()) return *reachableCopy();
    // The build folder: from the environment, else two levels above the test program.
    const char* env = std::getenv("LUMARC_BUILD_DIR");
    // An empty variable counts as unset. A test program at /b/tests/shell/t gives /b.
    const fs::path build = env && *env ? fs::path(env) : fs::read_symlink("/proc/self/exe").parent_path() / "../..";
    const fs::path bundle = (build / "Lumarc.app").lexically_normal();
    std::error_code ec;
    if (!fs::is_regular_file(bundle / "Info.plist", ec)) {
        throw std::runtime_error("no assembled bundle at " + bundle.string() + ": build the app_bundle target");
    }
    return bundle;
}

ReachableAppBundle::ReachableAppBundle(const fs::path& folder, uid_t owner, gid_t group) {
    if (reachableCopy()) throw std::logic_error("a ReachableAppBundle already lives");
    const fs::path source = assembledAppBundle();
    const fs::path copy = folder / source.filename();
    std::error_code ec;
    // Old files must go first, as the copy does not overwrite. The copy then sets the error code
    // anew, so only its own result is judged.
    fs::remove_all(copy, ec);
    fs::copy(source, copy, fs::copy_options::recursive, ec);
    if (ec) throw std::runtime_error("cannot copy the bundle to " + copy.string() + ": " + ec.message());
    ::lchown(copy.c_str(), owner, group);
    // The iterator leaves out the top folder, hence the separate call before it. Links are changed
    // themselves, not their targets.
    for (const auto& e : fs::recursive_directory_iterator(copy, ec)) ::lchown(e.path().c_str(), owner, group);
    // Recorded last, so a constructor that throws leaves no path behind.
    reachableCopy() = copy;
}

ReachableAppBundle::~ReachableAppBundle() {
    std::error_code ec;
    fs::remove_all(*reachableCopy(), ec);
    reachableCopy().reset();
}

void installAppBundle(const TestDeviceRoot& device) {
    const fs::path source = assembledAppBundle();
    const fs::path target = device.hostPath("/Applications") / fs::path(kAppBundleDevicePath).filename();
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::copy(source, target, fs::copy_options::recursive, ec);
    if (ec) throw std::runtime_error("cannot copy the bundle to " + target.string() + ": " + ec.message());
    // The main bundle is named by its path on the device, not on the host.
    foundation::NSBundle::setMainBundlePath(kAppBundleDevicePath);
}

}  // namespace testsupport
