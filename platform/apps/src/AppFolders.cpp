#include "apps/AppFolders.h"

namespace apps {

bool hasContainers(foundation::SystemVersion version) { return version.isAtLeast8_0(); }

std::string_view userBundleFolder(foundation::SystemVersion version) {
    if (!hasContainers(version)) return kLegacyUserApplicationsFolder;
    return version.isAtLeast9_0() ? kBundleContainersFolder9 : kBundleContainersFolder8;
}

std::vector<std::string_view> userBundleFolders(foundation::SystemVersion version) {
    if (version.isAtLeast9_0()) return {kBundleContainersFolder9, kBundleContainersFolder8};
    return {userBundleFolder(version)};
}

}  // namespace apps
