#pragma once
// LSApplicationProxy: the phone's private app registry entry of one installed app (MobileCoreServices).
// The system's code finds the class by name first (foundation::NSClassFromString("LSApplicationProxy"),
// present where the device root holds the framework) and then asks it for a proxy.
//
// Answers come from InstalledApps (InstalledApps.h) at the time of the call. Thread-safety: any thread;
// a proxy is immutable.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/NSURL.h"

namespace apps {

class LSApplicationProxy {
public:
    // applicationProxyForIdentifier: — a proxy for any identifier, as on the phone; for an identifier no
    // installed app has, its URLs are nil.
    static std::shared_ptr<LSApplicationProxy> applicationProxyForIdentifier(std::string_view bundleIdentifier);

    const std::string& applicationIdentifier() const { return identifier_; }
    // The bundle folder's file URL (trailing "/"), links resolved (InstalledApps.h); nil when not installed.
    std::shared_ptr<foundation::NSURL> bundleURL() const;
    // The data container's file URL; nil when not installed or without one (system apps).
    std::shared_ptr<foundation::NSURL> dataContainerURL() const;

    // Use applicationProxyForIdentifier; public only for make_shared.
    LSApplicationProxy(std::string identifier, std::optional<std::string> bundlePath,
                       std::optional<std::string> dataContainerPath);

private:
    std::string identifier_;
    std::optional<std::string> bundlePath_;
    std::optional<std::string> dataContainerPath_;
};

}  // namespace apps
