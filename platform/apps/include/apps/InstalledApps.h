#pragma once
// The device's installed apps as the phone's app registry knows them, read from the app folders of the
// current device root (AppFolders.h) for its system version. LSApplicationProxy and ALApplicationList
// answer from here.
//
// An app is a bundle folder "<Name>.app" (a real folder: a link there is not an app) whose Info.plist
// is a dictionary with a non-empty "CFBundleIdentifier". Info.plist files and container metadata are
// outside input: a missing or damaged one leaves that app (or that data container) out with one log
// line, and nothing else changes. When two bundles claim one identifier, the first found keeps it
// (system apps first, then user apps in folder order); the second is logged and left out.
//
// Paths are device paths with their links resolved and a leading "/private" dropped where the shorter
// path names the same folder (DeviceRoot::devicePathResolvingLinks): "/var/containers/Bundle/
// Application/<UUID>/X.app", "/Applications/X.app", or on a stashed device "/var/stash/_.x/
// Applications/X.app".
//
// current() reads the folders once and keeps the result until the device root changes or one of the
// app folders changes (an app installed or removed changes its folder's modification time); a file
// changed inside an installed app is not noticed until then, as the phone's registry only hears of
// installs. Thread-safety: current() may be called from any thread; a snapshot is immutable.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PlistValue.h"

namespace apps {

struct InstalledApp {
    std::string bundleIdentifier;
    std::string bundlePath;
    // The data container (below 8.0 the app's UUID folder); none for a system app, or a user app from
    // 8.0 whose data container metadata names no such identifier.
    std::optional<std::string> dataContainerPath;
    // Found in "/Applications" (stashed or not).
    bool systemApplication = false;
    foundation::PlistValue::Dictionary infoDictionary;

    // CFBundleDisplayName, else CFBundleName, else the bundle folder's name without ".app".
    std::string displayName() const;
    // Whether its Info.plist's CFBundleURLTypes list the scheme among their CFBundleURLSchemes (compared
    // without regard to case).
    bool declaresURLScheme(std::string_view scheme) const;
};

class InstalledApps {
public:
    // The apps of the current device root; an empty snapshot without a device root.
    static std::shared_ptr<const InstalledApps> current();

    // Reads the app folders of the current device root now (what current() keeps).
    static std::shared_ptr<const InstalledApps> read();

    // System apps by bundle folder name, then user apps by bundle folder path.
    const std::vector<InstalledApp>& apps() const { return apps_; }
    // None when no app has that identifier.
    const InstalledApp* appWithIdentifier(std::string_view bundleIdentifier) const;
    // The first app (in apps() order) that declares the URL scheme; none when no app does.
    const InstalledApp* appForURLScheme(std::string_view scheme) const;

private:
    std::vector<InstalledApp> apps_;
};

}  // namespace apps
