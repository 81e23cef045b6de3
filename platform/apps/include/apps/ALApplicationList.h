#pragma once
// AppList's list of installed applications (the class ALApplicationList of "/usr/lib/libapplist.dylib").
// Callers find the class first (foundation::NSClassFromString("ALApplicationList"), available once the
// library is loaded from the device root) and only then ask for the shared list.
//
// The list answers from InstalledApps (InstalledApps.h) at the time of each call, so it follows the
// current device root. Display names are InstalledApp::displayName. Icons come from the app's icon
// files (Info.plist "CFBundleIcons" / "CFBundleIcons~ipad" primary icon files, "CFBundleIconFiles",
// "CFBundleIconFile"), the file whose pixel width best fits the size at the screen's scale (the
// smallest one at least that wide, else the widest), drawn to size x size points at the screen's scale.
//
// Thread-safety: every operation may be called from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "foundation/PlistValue.h"
#include "graphics/GraphicsFwd.h"

namespace apps {

class InstalledApps;

// AppList's icon size codes: the points of a settings row's icon and of the home screen's.
inline constexpr unsigned ALApplicationIconSizeSmall = 29;
inline constexpr unsigned ALApplicationIconSizeLarge = 59;

class ALApplicationList {
public:
    // sharedApplicationList — one object for the process.
    static std::shared_ptr<ALApplicationList> sharedApplicationList();

    // applications — bundle identifier to display name, for every installed app.
    std::map<std::string, std::string> applications() const;
    // valueForKey:forDisplayIdentifier: — "displayName" (a string) and "isSystemApplication" (a
    // boolean); nil for another key or an identifier no installed app has.
    std::optional<foundation::PlistValue> valueForKeyForDisplayIdentifier(std::string_view key,
                                                                         std::string_view displayIdentifier) const;
    // iconOfSize:forDisplayIdentifier: — the app's icon at size x size points (see above); nil when the
    // app is not installed, names no icon files or none of them decodes. Icons are kept per app, size
    // and screen scale until the installed apps change.
    graphics::UIImageRef iconOfSizeForDisplayIdentifier(unsigned size, std::string_view displayIdentifier) const;

private:
    mutable std::mutex mutex_;  // guards the two below
    mutable std::shared_ptr<const InstalledApps> iconsOf_;
    mutable std::map<std::tuple<std::string, unsigned, double>, graphics::UIImageRef> icons_;
};

}  // namespace apps
