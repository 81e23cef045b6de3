// The installed apps as the apps layer reads them: Info.plist files and container metadata are outside
// input. The input's first byte picks the system version (below 8.0, 8.x, 9.x) and whether a system app
// is laid out too; then come four parts, each a two-byte length and its bytes: the Info.plist of user
// app A, the metadata of a data container, the Info.plist of user app B (also the system app's), and
// the metadata of a second data container. No bundle holds an icon file; a decodable icon lies in a
// canary folder beside the device root.
// Checked: each app listed has an Info.plist that is a dictionary with that non-empty identifier, no
// identifier twice; a data container is given only when its metadata names the identifier (or below
// 8.0, the app's own folder); display names, URL schemes and AppList's answers never fail, and no icon
// is found (an icon name never leads out of the device root).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzDevice.h"
#include "FuzzInput.h"
#include "apps/ALApplicationList.h"
#include "apps/AppFolders.h"
#include "apps/InstalledApps.h"
#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/PropertyList.h"

namespace fs = std::filesystem;
using foundation::PlistValue;

namespace {

constexpr std::uint8_t kIcon[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x06, 0x00, 0x00, 0x00, 0xc4, 0x0f, 0xbe, 0x8b, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x1f, 0x66, 0x18, 0x19, 0x0a, 0x00, 0xc2, 0xd7,
    0x7f, 0x81, 0x2f, 0x71, 0xe0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

constexpr const char* kUuidA = "0A0A0A0A-0000-4000-8000-00000000000A";
constexpr const char* kUuidB = "0B0B0B0B-0000-4000-8000-00000000000B";
constexpr const char* kDataA = "DA0A0A0A-0000-4000-8000-00000000000A";
constexpr const char* kDataB = "DB0B0B0B-0000-4000-8000-00000000000B";

// The device root, inside a container that also holds the canary folder.
const fs::path& root() {
    static const fs::path r = [] {
        const fs::path c = fuzzsupport::deviceRoot() / "container";
        fs::create_directories(c / "device");
        fs::create_directories(c / "canary");
        for (const char* name : {"icon.png", "icon@2x.png", "Icon.png", "x.png"})
            std::ofstream(c / "canary" / name, std::ios::binary).write(reinterpret_cast<const char*>(kIcon), sizeof kIcon);
        foundation::DeviceRoot::setCurrent(c / "device");
        return c / "device";
    }();
    return r;
}

void put(const std::string& devicePath, std::span<const std::uint8_t> bytes) {
    const fs::path host = root() / fs::path(devicePath).relative_path();
    std::error_code ec;
    fs::create_directories(host.parent_path(), ec);
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::span<const std::uint8_t> part(fuzzsupport::ByteReader& in, std::vector<std::uint8_t>& keep) {
    const std::size_t n = std::min<std::size_t>(in.value<std::uint16_t>(), in.remaining());
    keep.resize(n);
    for (auto& b : keep) b = in.byte();
    return keep;
}

// The identifier an Info.plist or metadata file gives, "" when it gives none.
std::string identifierIn(std::span<const std::uint8_t> bytes, const char* key) {
    auto v = foundation::parsePropertyList(bytes);
    const PlistValue* id = v && v->asDictionary() ? v->objectForKey(key) : nullptr;
    return id && id->asString() ? *id->asString() : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 16384) return 0;
    const fs::path& device = root();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(device, ec)) fs::remove_all(entry.path(), ec);
    // The system log's file is a folder: log lines do not pile up.
    fs::create_directories(device / "private/var/log/lumarc.log", ec);
    fs::create_directory_symlink("private/var", device / "var", ec);

    fuzzsupport::ByteReader in(data, size);
    const std::uint8_t how = in.byte();
    static const char* const kVersions[] = {"7.1.2", "8.4", "9.3.5", "9.0"};
    const std::string version = kVersions[how & 3];
    const bool withSystemApp = (how & 4) != 0;
    put(std::string(foundation::DeviceProfile::kSystemVersionPath),
        *foundation::serializePropertyList(PlistValue(PlistValue::Dictionary{{"ProductVersion", version}}), foundation::PlistFormat::Xml));
    foundation::DeviceProfile::reload();
    const bool containers = apps::hasContainers(foundation::SystemVersion::current());

    std::vector<std::uint8_t> keep[4];
    const auto infoA = part(in, keep[0]);
    const auto metaA = part(in, keep[1]);
    const auto infoB = part(in, keep[2]);
    const auto metaB = part(in, keep[3]);
    const std::string bundles(apps::userBundleFolder(foundation::SystemVersion::current()));
    put(bundles + "/" + kUuidA + "/A.app/Info.plist", infoA);
    put(bundles + "/" + kUuidB + "/B.app/Info.plist", infoB);
    if (withSystemApp) put(std::string(apps::kSystemApplicationsFolder) + "/S.app/Info.plist", infoB);
    const std::string meta(apps::kContainerMetadataFileName);
    if (containers) {
        put(std::string(apps::kDataContainersFolder) + "/" + kDataA + "/" + meta, metaA);
        put(std::string(apps::kDataContainersFolder) + "/" + kDataB + "/" + meta, metaB);
    }
    const std::string idA = identifierIn(infoA, "CFBundleIdentifier");
    const std::string idB = identifierIn(infoB, "CFBundleIdentifier");
    const std::string dataIdA = identifierIn(metaA, "MCMMetadataIdentifier");
    const std::string dataIdB = identifierIn(metaB, "MCMMetadataIdentifier");

    auto installed = apps::InstalledApps::read();
    std::set<std::string> seen;
    for (const auto& app : installed->apps()) {
        FUZZ_CHECK(!app.bundleIdentifier.empty());
        FUZZ_CHECK(seen.insert(app.bundleIdentifier).second);
        const std::string folder = fs::path(app.bundlePath).filename().string();
        FUZZ_CHECK(folder == "A.app" || folder == "B.app" || folder == "S.app");
        FUZZ_CHECK(app.systemApplication == (folder == "S.app"));
        FUZZ_CHECK(app.bundleIdentifier == (folder == "A.app" ? idA : idB));
        auto id = app.infoDictionary.find("CFBundleIdentifier");
        FUZZ_CHECK(id != app.infoDictionary.end() && id->second.asString() && *id->second.asString() == app.bundleIdentifier);
        if (app.dataContainerPath) {
            FUZZ_CHECK(!app.systemApplication);
            const std::string container = fs::path(*app.dataContainerPath).filename().string();
            if (containers) {
                FUZZ_CHECK((container == kDataA && dataIdA == app.bundleIdentifier) || (container == kDataB && dataIdB == app.bundleIdentifier));
            } else {
                FUZZ_CHECK(container == (folder == "A.app" ? kUuidA : kUuidB));
            }
        }
        (void)app.displayName();
        (void)app.declaresURLScheme("lumarc");
    }
    // Every identifier given is listed once: system apps claim theirs first, then user apps in folder
    // order.
    std::set<std::string> given{idA, idB};
    given.erase("");
    FUZZ_CHECK(seen == given);
    if (!idA.empty()) {
        const apps::InstalledApp* a = installed->appWithIdentifier(idA);
        const bool claimedBefore = withSystemApp && idA == idB;
        FUZZ_CHECK(fs::path(a->bundlePath).filename() == (claimedBefore ? "S.app" : "A.app"));
    }

    auto list = apps::ALApplicationList::sharedApplicationList();
    for (const auto& [identifier, name] : list->applications()) {
        (void)list->valueForKeyForDisplayIdentifier("displayName", identifier);
        (void)list->valueForKeyForDisplayIdentifier("isSystemApplication", identifier);
        for (unsigned s : {apps::ALApplicationIconSizeSmall, apps::ALApplicationIconSizeLarge})
            FUZZ_CHECK(!list->iconOfSizeForDisplayIdentifier(s, identifier));
    }
    return 0;
}
