#pragma once
// Where the phone keeps its installed apps, per system version (device paths). The platform reads these
// folders (InstalledApps.h) and the device generator writes them.
//
//  - System apps: "/Applications/<Name>.app". On a device with stashed folders "/Applications" is a link
//    into "/var/stash/" (for example "/var/stash/_.a1b2c3/Applications").
//  - User apps below 8.0: "/var/mobile/Applications/<UUID>/<Name>.app", the app's data (Documents,
//    Library, tmp) in the same UUID folder.
//  - User apps from 8.0: the bundle in a bundle container "<bundle folder>/<UUID>/<Name>.app", the data
//    in a data container "/var/mobile/Containers/Data/Application/<UUID>/" whose container-manager
//    metadata plist names the bundle identifier at its root. The bundle containers are under
//    "/var/mobile/Containers/Bundle/Application" on 8.x and under "/var/containers/Bundle/Application"
//    on 9.x; which 9.x release moved them is not on public record (reports name 9.2 and 9.3), so on 9.x
//    both folders are read.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/SystemVersion.h"

namespace apps {

inline constexpr std::string_view kSystemApplicationsFolder = "/Applications";
inline constexpr std::string_view kLegacyUserApplicationsFolder = "/var/mobile/Applications";
inline constexpr std::string_view kBundleContainersFolder8 = "/var/mobile/Containers/Bundle/Application";
inline constexpr std::string_view kBundleContainersFolder9 = "/var/containers/Bundle/Application";
inline constexpr std::string_view kDataContainersFolder = "/var/mobile/Containers/Data/Application";
// At the root of every container from 8.0 on.
inline constexpr std::string_view kContainerMetadataFileName = ".com.apple.mobile_container_manager.metadata.plist";
inline constexpr std::string_view kContainerMetadataIdentifierKey = "MCMMetadataIdentifier";

// Whether a system keeps user apps in containers (from 8.0).
bool hasContainers(foundation::SystemVersion version);
// The folder where the device generator puts user apps' UUID folders on that system.
std::string_view userBundleFolder(foundation::SystemVersion version);
// The folders the platform reads user apps from on that system, the generator's first.
std::vector<std::string_view> userBundleFolders(foundation::SystemVersion version);

}  // namespace apps
