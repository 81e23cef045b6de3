// LSApplicationProxy over a generated device: found by class name where the device holds
// MobileCoreServices, the bundle and data container URLs of user and system apps, and a proxy for an
// identifier nobody has.

#include "apps/LSApplicationProxy.h"

#include <gtest/gtest.h>

#include "foundation/Runtime.h"
#include "support/TestDeviceRoot.h"

namespace {

devicegen::DeviceOptions showcase(const std::string& version, std::vector<std::string> libraries = devicegen::DeviceOptions::defaultStaticLibraries()) {
    devicegen::DeviceOptions options;
    options.systemVersion = version;
    options.libmagic = false;
    options.staticLibraries = std::move(libraries);
    options.apps = devicegen::AppsOptions::demo();
    return options;
}

TEST(LSApplicationProxyTest, TheClassIsThereWhereTheDeviceHoldsItsFramework) {
    {
        // No dlopen comes first: on a device with the default libraries the class is found at
        // once. The block ends that device before the next is built, whose list holds AppList
        // alone and so lacks MobileCoreServices.
        testsupport::TestDeviceRoot device(showcase("9.3"));
        EXPECT_TRUE(foundation::NSClassFromString("LSApplicationProxy"));
    }
    testsupport::TestDeviceRoot device(showcase("9.3", {foundation::Runtime::kAppListLibrary}));
    EXPECT_FALSE(foundation::NSClassFromString("LSApplicationProxy"));
}

TEST(LSApplicationProxyTest, UserAppsHaveABundleAndADataContainer) {
    // Each version has its own layout: on 7.1 both URLs lie in one UUID folder, on 8.4 and 9.3 in
    // separate ones. The device is rebuilt for each pass.
    for (const char* version : {"7.1", "8.4", "9.3"}) {
        testsupport::TestDeviceRoot device(showcase(version));
        auto proxy = apps::LSApplicationProxy::applicationProxyForIdentifier("com.example.soundboard");
        ASSERT_TRUE(proxy);
        ASSERT_TRUE(proxy->bundleURL()) << version;
        ASSERT_TRUE(proxy->dataContainerURL()) << version;
        const std::string bundle = proxy->bundleURL()->path(), data = proxy->dataContainerURL()->path();
        EXPECT_EQ(proxy->bundleURL()->absoluteString(), "file://" + bundle + "/");
        EXPECT_TRUE(bundle.ends_with("/Soundboard.app")) << bundle;
        // The folders are there: the search walks them.
        EXPECT_TRUE(std::filesystem::is_regular_file(device.hostPath(bundle + "/Sounds/a.mp3"))) << version;
        // The URLs carry device paths, so hostPath has to translate them before the host's file
        // system can be asked.
        EXPECT_TRUE(std::filesystem::is_regular_file(device.hostPath(data + "/Documents/recording.m4a"))) << version;
    }
}

TEST(LSApplicationProxyTest, SystemAppsHaveNoDataContainerAndUnknownAppsNoFolders) {
    testsupport::TestDeviceRoot device(showcase("9.3"));
    auto ringtones = apps::LSApplicationProxy::applicationProxyForIdentifier("com.example.ringtones");
    ASSERT_TRUE(ringtones->bundleURL());
    EXPECT_EQ(ringtones->bundleURL()->path(), "/Applications/Ringtones.app");
    EXPECT_FALSE(ringtones->dataContainerURL());

    auto unknown = apps::LSApplicationProxy::applicationProxyForIdentifier("com.example.nobody");
    // A proxy comes back even for an identifier no app has, and it keeps the identifier it was
    // asked for. A non-null proxy is therefore no proof that the app is installed; the missing
    // bundle URL is what tells.
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->applicationIdentifier(), "com.example.nobody");
    EXPECT_FALSE(unknown->bundleURL());
    EXPECT_FALSE(unknown->dataContainerURL());
}

}  // namespace
