/*
 * Checks whether a host folder can serve as a device root, giving back nothing when it can and
 * otherwise one sentence that names the trouble and the remedy. The first function looks straight
 * at host paths; the second goes through DeviceRoot, which is shared by the whole process, so it
 * swaps in the folder and puts the earlier root back before it answers.
 */
#include "shell/DeviceCheck.h"

#include <system_error>

#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLibraryPath = "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb";
constexpr const char* kHowToMake =
    "make one with lumarc-devicegen, or copy a phone's folders there (see the README)";

}  // namespace

std::optional<std::string> deviceRootProblem(const fs::path& hostRoot) {
    std::error_code ec;
    const std::string name = hostRoot.string();
    if (!fs::exists(hostRoot, ec)) return "the device root " + name + " does not exist; " + kHowToMake;
    if (!fs::is_directory(hostRoot, ec)) return "the device root " + name + " is not a folder";
    if (fs::is_empty(hostRoot, ec)) return "the device root " + name + " is empty; " + kHowToMake;
    const std::string version(foundation::DeviceProfile::kSystemVersionPath);
    // In std::filesystem an absolute right-hand path replaces the left one, so the first character
    // is cut to keep the join below hostRoot.
    if (!fs::is_regular_file(hostRoot / version.substr(1), ec)) {
        return "the device root " + name + " lacks the system version file " + version.substr(1) +
               ": copy it from the phone, or complete a copied device with lumarc-devicegen --complete " + name;
    }
    return std::nullopt;
}

std::optional<std::string> musicLibraryProblem(const fs::path& hostRoot) {
    const fs::path previous = foundation::DeviceRoot::current();
    foundation::DeviceRoot::setCurrent(hostRoot);
    auto database = foundation::DeviceRoot::resolve(kLibraryPath);
    std::error_code ec;
    const bool present = database && fs::is_regular_file(*database, ec);
    // An empty earlier path means no root was set, and that state is put back by clearing.
    if (previous.empty()) foundation::DeviceRoot::clearCurrent();
    else foundation::DeviceRoot::setCurrent(previous);
    if (present) return std::nullopt;
    return "the device " + hostRoot.string() +
           " holds no music library (" + std::string(kLibraryPath).substr(1) +
           "): copy the phone's /var/mobile/Media/iTunes_Control folder into private/var/mobile/Media/ of the device root";
}

}  // namespace shell
