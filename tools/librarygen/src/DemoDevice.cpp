#include "librarygen/DemoDevice.h"

#include "librarygen/PhotoLibrary.h"

namespace librarygen {

bool generateDemoMedia(const std::filesystem::path& deviceRoot, const SystemVersion& version, std::string* error,
                       int songCount, int albumCount) {
    LibraryOptions options = demoLibraryOptions(version);
    options.songCount = songCount;
    options.albumCount = albumCount;
    if (!generateLibrary(deviceRoot, options, error)) return false;
    return generatePhotoLibrary(deviceRoot, options.seed, error).has_value();
}

devicegen::DeviceStep musicLibraryDeviceStep(int songCount, int albumCount) {
    return {"music library",
            [songCount, albumCount](const std::filesystem::path& root, const devicegen::DeviceOptions& options,
                                    std::string* error) {
                const auto version = SystemVersion::parse(options.systemVersion);
                if (!version) {
                    if (error) *error = "no music library layout for system version " + options.systemVersion;
                    return false;
                }
                return generateDemoMedia(root, *version, error, songCount, albumCount);
            }};
}

}  // namespace librarygen
