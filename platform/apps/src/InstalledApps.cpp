#include "apps/InstalledApps.h"

#include <cctype>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "apps/AppFolders.h"
#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"

namespace apps {

namespace {

namespace fs = std::filesystem;
using foundation::DeviceRoot;
using foundation::PlistValue;

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The names in a device folder (a link to the folder is followed, inside the root) whose entries are
// real folders, sorted; empty when the folder is missing or cannot be listed.
std::vector<std::string> subfolders(const std::string& deviceFolder) {
    std::vector<std::string> names;
    auto host = DeviceRoot::resolve(deviceFolder);
    if (!host) return names;
    std::error_code ec;
    fs::directory_iterator it(*host, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        // symlink_status: a link in an app folder is never an app or a container.
        if (fs::is_directory(it->symlink_status(sec))) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The first "<Name>.app" folder in a UUID folder.
std::optional<std::string> bundleIn(const std::string& uuidFolder) {
    for (const auto& name : subfolders(uuidFolder)) {
        if (endsWith(name, ".app") && name.size() > 4) return uuidFolder + "/" + name;
    }
    return std::nullopt;
}

const std::string* stringFor(const PlistValue::Dictionary& d, std::string_view key) {
    auto it = d.find(std::string(key));
    if (it == d.end()) return nullptr;
    const std::string* s = it->second.asString();
    return s && !s->empty() ? s : nullptr;
}

// One bundle folder read into an app; none (with a log line) when its Info.plist gives no identifier.
std::optional<InstalledApp> readBundle(const std::string& bundleFolder, bool system) {
    auto info = foundation::readPropertyList(bundleFolder + "/Info.plist");
    const PlistValue::Dictionary* dictionary = info ? info->asDictionary() : nullptr;
    if (!dictionary) {
        foundation::NSLog("Installed apps: %@ has no readable Info.plist; the app is left out", bundleFolder);
        return std::nullopt;
    }
    const std::string* identifier = stringFor(*dictionary, "CFBundleIdentifier");
    if (!identifier) {
        foundation::NSLog("Installed apps: the Info.plist of %@ names no CFBundleIdentifier; the app is left out",
                          bundleFolder);
        return std::nullopt;
    }
    InstalledApp app;
    app.bundleIdentifier = *identifier;
    app.bundlePath = DeviceRoot::devicePathResolvingLinks(bundleFolder);
    app.systemApplication = system;
    app.infoDictionary = *dictionary;
    return app;
}

// Data containers by the identifier their metadata names (from 8.0).
std::map<std::string, std::string> dataContainers() {
    std::map<std::string, std::string> byIdentifier;
    const std::string folder(kDataContainersFolder);
    for (const auto& uuid : subfolders(folder)) {
        const std::string container = folder + "/" + uuid;
        auto metadata = foundation::readPropertyList(container + "/" + std::string(kContainerMetadataFileName));
        const PlistValue::Dictionary* d = metadata ? metadata->asDictionary() : nullptr;
        const std::string* identifier = d ? stringFor(*d, kContainerMetadataIdentifierKey) : nullptr;
        if (!identifier) {
            foundation::NSLog("Installed apps: the data container %@ has no readable container metadata; it is left out",
                              container);
            continue;
        }
        if (!byIdentifier.try_emplace(*identifier, DeviceRoot::devicePathResolvingLinks(container)).second) {
            foundation::NSLog("Installed apps: a second data container for %@ (%@) is left out", *identifier, container);
        }
    }
    return byIdentifier;
}

// What a snapshot was read from: the root, and for each app folder where it leads and when it changed.
struct Stamp {
    fs::path root;
    std::string systemVersion;
    std::vector<std::pair<std::string, std::int64_t>> folders;
    bool operator==(const Stamp&) const = default;
};

Stamp stampNow() {
    Stamp stamp;
    stamp.root = DeviceRoot::current();
    if (stamp.root.empty()) return stamp;
    stamp.systemVersion = foundation::DeviceProfile::current()->systemVersion();
    std::vector<std::string_view> folders{kSystemApplicationsFolder, kLegacyUserApplicationsFolder,
                                          kBundleContainersFolder8, kBundleContainersFolder9, kDataContainersFolder};
    for (auto folder : folders) {
        auto host = DeviceRoot::resolve(folder);
        struct stat st {};
        std::int64_t changed = -1;
        if (host && ::stat(host->c_str(), &st) == 0) {
            changed = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        stamp.folders.emplace_back(host ? host->string() : std::string(), changed);
    }
    return stamp;
}

struct Kept {
    std::mutex mutex;  // guards both
    Stamp stamp;
    std::shared_ptr<const InstalledApps> apps;
};

Kept& kept() {
    static Kept k;
    return k;
}

}  // namespace

std::string InstalledApp::displayName() const {
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (const std::string* name = stringFor(infoDictionary, key)) return *name;
    }
    std::string folder = fs::path(bundlePath).filename().string();
    return endsWith(folder, ".app") ? folder.substr(0, folder.size() - 4) : folder;
}

std::shared_ptr<const InstalledApps> InstalledApps::read() {
    auto snapshot = std::make_shared<InstalledApps>();
    if (DeviceRoot::current().empty()) return snapshot;
    const auto version = foundation::SystemVersion::current();
    std::set<std::string> seen;
    auto add = [&](std::optional<InstalledApp> app) {
        if (!app) return;
        if (!seen.insert(app->bundleIdentifier).second) {
            foundation::NSLog("Installed apps: %@ claims the identifier %@ of an app found before; it is left out",
                              app->bundlePath, app->bundleIdentifier);
            return;
        }
        snapshot->apps_.push_back(std::move(*app));
    };

    const std::string system(kSystemApplicationsFolder);
    for (const auto& name : subfolders(system)) {
        if (endsWith(name, ".app") && name.size() > 4) add(readBundle(system + "/" + name, true));
    }

    const bool containers = hasContainers(version);
    const auto data = containers ? dataContainers() : std::map<std::string, std::string>{};
    for (auto folderView : userBundleFolders(version)) {
        const std::string folder(folderView);
        for (const auto& uuid : subfolders(folder)) {
            const std::string uuidFolder = folder + "/" + uuid;
            auto bundle = bundleIn(uuidFolder);
            if (!bundle) continue;
            auto app = readBundle(*bundle, false);
            if (!app) continue;
            if (!containers) {
                app->dataContainerPath = DeviceRoot::devicePathResolvingLinks(uuidFolder);
            } else if (auto it = data.find(app->bundleIdentifier); it != data.end()) {
                app->dataContainerPath = it->second;
            }
            add(std::move(app));
        }
    }
    return snapshot;
}

std::shared_ptr<const InstalledApps> InstalledApps::current() {
    Stamp now = stampNow();
    auto& k = kept();
    {
        std::lock_guard lock(k.mutex);
        if (k.apps && k.stamp == now) return k.apps;
    }
    // Read outside the lock: a slow device root does not hold up other threads' hits.
    auto fresh = read();
    std::lock_guard lock(k.mutex);
    k.stamp = std::move(now);
    k.apps = fresh;
    return fresh;
}

const InstalledApp* InstalledApps::appWithIdentifier(std::string_view bundleIdentifier) const {
    for (const auto& app : apps_) {
        if (app.bundleIdentifier == bundleIdentifier) return &app;
    }
    return nullptr;
}

bool InstalledApp::declaresURLScheme(std::string_view scheme) const {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string wanted = lower(scheme);
    auto types = infoDictionary.find("CFBundleURLTypes");
    if (wanted.empty() || types == infoDictionary.end() || !types->second.asArray()) return false;
    // Info.plist files are outside input: entries of another shape are passed over.
    for (const auto& type : *types->second.asArray()) {
        const auto* d = type.asDictionary();
        auto schemes = d ? d->find("CFBundleURLSchemes") : infoDictionary.end();
        if (!d || schemes == d->end() || !schemes->second.asArray()) continue;
        for (const auto& s : *schemes->second.asArray()) {
            if (s.asString() && lower(*s.asString()) == wanted) return true;
        }
    }
    return false;
}

const InstalledApp* InstalledApps::appForURLScheme(std::string_view scheme) const {
    for (const auto& app : apps_) {
        if (app.declaresURLScheme(scheme)) return &app;
    }
    return nullptr;
}

}  // namespace apps
