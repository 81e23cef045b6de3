#include "apps/LSApplicationProxy.h"

#include "apps/InstalledApps.h"

namespace apps {

std::shared_ptr<LSApplicationProxy> LSApplicationProxy::applicationProxyForIdentifier(std::string_view bundleIdentifier) {
    auto installed = InstalledApps::current();
    const InstalledApp* app = installed->appWithIdentifier(bundleIdentifier);
    if (!app) return std::make_shared<LSApplicationProxy>(std::string(bundleIdentifier), std::nullopt, std::nullopt);
    return std::make_shared<LSApplicationProxy>(app->bundleIdentifier, app->bundlePath, app->dataContainerPath);
}

LSApplicationProxy::LSApplicationProxy(std::string identifier, std::optional<std::string> bundlePath,
                                       std::optional<std::string> dataContainerPath)
    : identifier_(std::move(identifier)), bundlePath_(std::move(bundlePath)), dataContainerPath_(std::move(dataContainerPath)) {}

std::shared_ptr<foundation::NSURL> LSApplicationProxy::bundleURL() const {
    return bundlePath_ ? foundation::NSURL::fileURLWithPathIsDirectory(*bundlePath_, true) : nullptr;
}

std::shared_ptr<foundation::NSURL> LSApplicationProxy::dataContainerURL() const {
    return dataContainerPath_ ? foundation::NSURL::fileURLWithPathIsDirectory(*dataContainerPath_, true) : nullptr;
}

}  // namespace apps
