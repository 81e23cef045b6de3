#include <cstdio>
#include <fstream>
#include <system_error>

#include "devicegen/DeviceGenerator.h"
#include "foundation/PropertyList.h"
#include "foundation/Runtime.h"

namespace devicegen {
namespace {

namespace fs = std::filesystem;

fs::path inRoot(const fs::path& hostRoot, std::string_view devicePath) {
    while (!devicePath.empty() && devicePath.front() == '/') devicePath.remove_prefix(1);
    return hostRoot / devicePath;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string fixed2(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// What kind of library file stands at a device path: "" when none.
std::string libraryKind(const fs::path& host) {
    std::ifstream in(host, std::ios::binary);
    if (!in) return "";
    std::string head(32, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.rfind("\x7f" "ELF", 0) == 0) return "host copy";
    if (head.rfind(foundation::Runtime::staticLibraryMarker(), 0) == 0) return "built in";
    return "unknown file";
}

// Entries under a folder (not following links), counted by a predicate; 0 when it is missing.
template <class Pred>
size_t countUnder(const fs::path& folder, bool recursive, Pred pred) {
    std::error_code ec;
    size_t n = 0;
    if (!fs::is_directory(folder, ec)) return 0;
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (pred(*it)) ++n;
        }
    } else {
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (pred(*it)) ++n;
        }
    }
    return n;
}

bool isApp(const fs::directory_entry& e) {
    std::error_code ec;
    return e.path().extension() == ".app" && e.is_directory(ec);
}

}  // namespace

std::string deviceSummary(const fs::path& hostRoot) {
    using foundation::DeviceProfile;
    const auto versionPlist = foundation::readPropertyListAtHostPath(inRoot(hostRoot, DeviceProfile::kSystemVersionPath));
    const auto profilePlist = foundation::readPropertyListAtHostPath(inRoot(hostRoot, DeviceProfile::kProfilePath));
    const DeviceProfile profile(versionPlist ? versionPlist->asDictionary() : nullptr,
                                profilePlist ? profilePlist->asDictionary() : nullptr);
    std::string out;
    out += "Device root: " + hostRoot.string() + "\n";
    out += "System version: " + profile.systemVersion() + (versionPlist ? "" : " (no SystemVersion.plist)") +
           ", Core Foundation " + fixed2(profile.coreFoundationVersionNumber()) + "\n";
    const auto screen = profile.portraitScreenSize();
    out += std::string("Device: ") + (profile.idiom() == foundation::InterfaceIdiom::Pad ? "pad" : "phone") + " (" +
           profile.model() + "), " + number(screen.width) + " x " + number(screen.height) + " points at scale " +
           number(profile.screenScale()) + ", language " + profile.language() +
           (profilePlist ? "" : " (no DeviceProfile.plist)") + "\n";

    std::string libs;
    const struct { const char* name; const char* path; } known[] = {
        {"libmagic", foundation::Runtime::kLibmagicLibrary},
        {"AppList", foundation::Runtime::kAppListLibrary},
        {"MusicLibrary", foundation::Runtime::kMusicLibraryFramework},
        {"MobileCoreServices", foundation::Runtime::kMobileCoreServicesFramework},
    };
    for (const auto& k : known) {
        const auto kind = libraryKind(inRoot(hostRoot, k.path));
        if (kind.empty()) continue;
        if (!libs.empty()) libs += ", ";
        libs += std::string(k.name) + " (" + kind + ")";
    }
    out += "Libraries: " + (libs.empty() ? std::string("none") : libs) + "\n";

    std::error_code ec;
    const auto itunes = inRoot(hostRoot, "/private/var/mobile/Media/iTunes_Control/iTunes");
    if (fs::is_regular_file(itunes / "MediaLibrary.sqlitedb", ec)) {
        const size_t artwork = countUnder(itunes / "Artwork/Originals", true,
                                          [](const fs::directory_entry& e) { return e.is_regular_file(); });
        out += "Music library: database of " + std::to_string(fs::file_size(itunes / "MediaLibrary.sqlitedb", ec)) +
               " bytes, " + std::to_string(artwork) + " original artwork files\n";
    } else {
        out += "Music library: none\n";
    }

    const size_t systemApps = countUnder(inRoot(hostRoot, "/Applications"), false, isApp);
    size_t userApps = 0;
    for (const char* folder : {"/private/var/mobile/Containers/Bundle/Application", "/private/var/mobile/Applications",
                               "/private/var/containers/Bundle/Application"}) {
        userApps += countUnder(inRoot(hostRoot, folder), false, [](const fs::directory_entry& e) {
            return countUnder(e.path(), false, isApp) > 0;
        });
    }
    out += "Apps: " + std::to_string(systemApps) + " system, " + std::to_string(userApps) + " user\n";
    const size_t photos = countUnder(inRoot(hostRoot, "/private/var/mobile/Media/DCIM"), true,
                                     [](const fs::directory_entry& e) { return e.is_regular_file(); });
    out += "Photos: " + std::to_string(photos) + "\n";
    return out;
}

}  // namespace devicegen
