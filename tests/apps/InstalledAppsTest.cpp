// The installed apps as the platform reads them from a device root: the generated layouts of each
// system version (user apps in UUID folders below 8.0, bundle and data containers from 8.0, the
// bundle containers' move in 9.x, system apps, stashed /Applications), a hand-made copy of a real
// device's folders, damaged Info.plists and container metadata, and an app installed later.

#include "apps/InstalledApps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <string>

#include "apps/AppFolders.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"
#include "support/TestDeviceRoot.h"

namespace {

namespace fs = std::filesystem;
using apps::InstalledApp;
using apps::InstalledApps;
using foundation::PlistValue;

// Matches uppercase hexadecimal digits only and carries no anchors; regex_match below supplies
// them by requiring the whole path to match.
const std::string kUuid = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";

devicegen::DeviceOptions showcaseDevice(const std::string& version, bool stash = false) {
    devicegen::DeviceOptions options;
    options.systemVersion = version;
    options.libmagic = false;
    options.stashedFolders = stash;
    options.apps = devicegen::AppsOptions::demo();
    return options;
}

// userBundle and userData are regular expressions, because the UUIDs are not known beforehand, so
// the dot in Soundboard.app is escaped there. systemBundle is compared as plain text and must not
// be escaped.
struct Layout {
    std::string name;
    std::string version;
    bool stash;
    std::string userBundle;     // pattern of Soundboard's bundle path
    std::string userData;       // pattern of its data container
    std::string systemBundle;   // Ringtones' bundle path
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Layout's namespace;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class InstalledAppsLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(InstalledAppsLayoutTest, FindsEveryAppWithItsFoldersAsThePhoneKeepsThem) {
    const Layout& l = GetParam();
    testsupport::TestDeviceRoot device(showcaseDevice(l.version, l.stash));
    auto installed = InstalledApps::current();

    std::set<std::string> identifiers;
    for (const auto& app : installed->apps()) identifiers.insert(app.bundleIdentifier);
    EXPECT_EQ(identifiers, (std::set<std::string>{"com.example.ringtones", "com.example.podcaster", "com.example.quietnotes",
                                                  "com.example.soundboard"}));
    // The set above swallows duplicates, so an app listed twice would pass it and be caught only
    // by this count. As an ASSERT it also keeps front() from running on an empty list.
    ASSERT_EQ(installed->apps().size(), 4u);
    EXPECT_EQ(installed->apps().front().bundleIdentifier, "com.example.ringtones") << "system apps first";

    const InstalledApp* soundboard = installed->appWithIdentifier("com.example.soundboard");
    ASSERT_TRUE(soundboard);
    EXPECT_FALSE(soundboard->systemApplication);
    // These are paths as the device sees them. A host path, or one beginning with /private/var
    // instead of /var, would fail here because the whole string has to match.
    EXPECT_TRUE(std::regex_match(soundboard->bundlePath, std::regex(l.userBundle))) << soundboard->bundlePath;
    ASSERT_TRUE(soundboard->dataContainerPath);
    EXPECT_TRUE(std::regex_match(*soundboard->dataContainerPath, std::regex(l.userData))) << *soundboard->dataContainerPath;
    EXPECT_EQ(soundboard->displayName(), "Soundboard");
    EXPECT_EQ(installed->appWithIdentifier("com.example.quietnotes")->displayName(), "Quiet Notes");

    const InstalledApp* ringtones = installed->appWithIdentifier("com.example.ringtones");
    ASSERT_TRUE(ringtones);
    EXPECT_TRUE(ringtones->systemApplication);
    // On the stashed layout the expected path is the one behind the link,
    // /var/stash/_.lumarc1/Applications/Ringtones.app, so the reader has to report the resolved
    // path and not /Applications/Ringtones.app.
    EXPECT_EQ(ringtones->bundlePath, l.systemBundle);
    EXPECT_FALSE(ringtones->dataContainerPath);
    EXPECT_FALSE(installed->appWithIdentifier("com.example.missing"));
}

// On 7.1 bundle and data share a UUID folder, on 8.4 they lie apart under /var/mobile/Containers,
// and in the 9.x rows only the bundles move to /var/containers. The lambda makes name the last
// part of the test name, which has to be unique and may hold only letters, digits and underscores,
// hence v7_1 and not 7.1.
INSTANTIATE_TEST_SUITE_P(
    Versions, InstalledAppsLayoutTest,
    ::testing::Values(
        Layout{"v7_1", "7.1", false, "/var/mobile/Applications/(" + kUuid + ")/Soundboard\\.app",
               "/var/mobile/Applications/" + kUuid, "/Applications/Ringtones.app"},
        Layout{"v8_4", "8.4", false, "/var/mobile/Containers/Bundle/Application/" + kUuid + "/Soundboard\\.app",
               "/var/mobile/Containers/Data/Application/" + kUuid, "/Applications/Ringtones.app"},
        Layout{"v9_3", "9.3", false, "/var/containers/Bundle/Application/" + kUuid + "/Soundboard\\.app",
               "/var/mobile/Containers/Data/Application/" + kUuid, "/Applications/Ringtones.app"},
        Layout{"v9_0Stashed", "9.0", true, "/var/containers/Bundle/Application/" + kUuid + "/Soundboard\\.app",
               "/var/mobile/Containers/Data/Application/" + kUuid, "/var/stash/_.lumarc1/Applications/Ringtones.app"}),
    [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

TEST(InstalledAppsTest, BelowEightTheDataIsTheBundlesOwnUuidFolder) {
    testsupport::TestDeviceRoot device(showcaseDevice("7.1"));
    const InstalledApp* app = InstalledApps::current()->appWithIdentifier("com.example.podcaster");
    ASSERT_TRUE(app && app->dataContainerPath);
    // The patterns of the layout test accept any UUID in either place; this check ties the two
    // together. For a bundle /var/mobile/Applications/U/Podcaster.app the data container has to be
    // /var/mobile/Applications/U.
    EXPECT_EQ(fs::path(app->bundlePath).parent_path().string(), *app->dataContainerPath);
}

// A hand-made copy of a real 9.x device: binary plists, "/Applications" an absolute link into the
// stash as the phone has it, one app still in the 8.x bundle folder (the device was upgraded), the
// data container named only by its metadata.
TEST(InstalledAppsTest, ACopyOfARealDevicesFoldersIsReadTheSameWay) {
    devicegen::DeviceOptions options;
    options.systemVersion = "9.1";
    options.libmagic = false;
    testsupport::TestDeviceRoot device(options);
    const fs::path root = device.hostRoot();
    fs::remove_all(root / "Applications");
    fs::create_directories(root / "private/var/stash/_.Xy12Ab/Applications/MobileMusicPlayer.app");
    // The target is an absolute path on the device. Followed by the host's own rules it would lead
    // to the host's /var/stash, so the reader has to resolve it inside the device root, where /var
    // stands for private/var.
    fs::create_directory_symlink("/var/stash/_.Xy12Ab/Applications", root / "Applications");
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(
        PlistValue::Dictionary{{"CFBundleIdentifier", "com.apple.Music"}, {"CFBundleName", "Music"}},
        root / "private/var/stash/_.Xy12Ab/Applications/MobileMusicPlayer.app/Info.plist", foundation::PlistFormat::Binary));

    // The system version is 9.1, yet this bundle lies where 8.x keeps them, so a reader that
    // searched only the folder of the current version would miss Tuner.
    const fs::path bundle = root / "private/var/mobile/Containers/Bundle/Application/0A1B2C3D-0000-4000-8000-00000000AAAA/Tuner.app";
    fs::create_directories(bundle);
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(
        PlistValue::Dictionary{{"CFBundleIdentifier", "net.example.tuner"}, {"CFBundleDisplayName", "Tuner Pro"}},
        bundle / "Info.plist", foundation::PlistFormat::Binary));
    const fs::path data = root / "private/var/mobile/Containers/Data/Application/9F8E7D6C-0000-4000-8000-00000000BBBB";
    fs::create_directories(data / "Documents");
    // The data folder's UUID has nothing in common with the bundle's; the app gets this container
    // only because MCMMetadataIdentifier equals its CFBundleIdentifier.
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(
        PlistValue::Dictionary{{"MCMMetadataIdentifier", "net.example.tuner"}, {"MCMMetadataContentClass", 2}},
        data / ".com.apple.mobile_container_manager.metadata.plist", foundation::PlistFormat::Binary));

    auto installed = InstalledApps::current();
    ASSERT_EQ(installed->apps().size(), 2u);
    const InstalledApp* music = installed->appWithIdentifier("com.apple.Music");
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->systemApplication);
    EXPECT_EQ(music->bundlePath, "/var/stash/_.Xy12Ab/Applications/MobileMusicPlayer.app");
    EXPECT_EQ(music->displayName(), "Music");
    const InstalledApp* tuner = installed->appWithIdentifier("net.example.tuner");
    ASSERT_TRUE(tuner);
    EXPECT_EQ(tuner->bundlePath, "/var/mobile/Containers/Bundle/Application/0A1B2C3D-0000-4000-8000-00000000AAAA/Tuner.app");
    EXPECT_EQ(tuner->dataContainerPath, "/var/mobile/Containers/Data/Application/9F8E7D6C-0000-4000-8000-00000000BBBB");
    EXPECT_EQ(tuner->displayName(), "Tuner Pro");
}

// Replaces a file that already exists, which the metadata damage below relies on. The stream is a
// temporary, so the text is flushed and the file closed before the function returns.
void writeText(const fs::path& at, const std::string& text) {
    fs::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary) << text;
}

// Outside input that is broken in each way an app folder can be: the app (or container) concerned is
// left out with a log line, the rest is read, nothing blocks.
TEST(InstalledAppsTest, DamagedInfoPlistsAndMetadataLeaveOnlyThatAppOut) {
    testsupport::TestDeviceRoot device(showcaseDevice("9.3"));
    const fs::path root = device.hostRoot();
    const fs::path bundles = root / "private/var/containers/Bundle/Application";
    writeText(bundles / "00000000-0000-4000-8000-000000000001/Garbage.app/Info.plist", "<?xml version=\"1.0\"?><plist><dict><key>");
    writeText(bundles / "00000000-0000-4000-8000-000000000002/NotADictionary.app/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    fs::create_directories(bundles / "00000000-0000-4000-8000-000000000003/NoIdentifier.app");
    // FFFFFFFF places this folder late in name order; the bundle expected to keep the identifier
    // is the device's own Soundboard.app.
    fs::create_directories(bundles / "FFFFFFFF-0000-4000-8000-000000000005/Copy.app");
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(PlistValue::Dictionary{{"CFBundleName", "NoIdentifier"}},
                                                        bundles / "00000000-0000-4000-8000-000000000003/NoIdentifier.app/Info.plist"));
    fs::create_directories(bundles / "00000000-0000-4000-8000-000000000004/Fifo.app");
    // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here. A
    // reader that opens Info.plist without first checking that it is a regular file would hang the
    // test.
    ASSERT_EQ(::mkfifo((bundles / "00000000-0000-4000-8000-000000000004/Fifo.app/Info.plist").c_str(), 0644), 0);
    // A second bundle with Soundboard's identifier, and a link named like a bundle.
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.soundboard"}},
                                                        bundles / "FFFFFFFF-0000-4000-8000-000000000005/Copy.app/Info.plist"));
    fs::create_directories(bundles / "00000000-0000-4000-8000-000000000006");
    // The link leads to a real app, so following it would present com.example.ringtones a second
    // time. It is to be skipped without a log line, as the last check confirms.
    fs::create_directory_symlink("/Applications/Ringtones.app", bundles / "00000000-0000-4000-8000-000000000006/Linked.app");
    // Podcaster's data container metadata damaged.
    for (const auto& entry : fs::directory_iterator(root / "private/var/mobile/Containers/Data/Application")) {
        auto metadata = entry.path() / ".com.apple.mobile_container_manager.metadata.plist";
        auto read = foundation::readPropertyListAtHostPath(metadata);
        // Data containers are named by UUID, so Podcaster's can be found only by reading the
        // metadata files. The order of the conditions matters: a file that cannot be read, or
        // lacks the key, is passed over before anything is dereferenced.
        if (read && read->objectForKey("MCMMetadataIdentifier") &&
            *read->objectForKey("MCMMetadataIdentifier")->asString() == "com.example.podcaster") {
            writeText(metadata, "bplist00 broken");
        }
    }
    foundation::NSLogCapture log;

    // The capture has to be in place before read() runs, since the checks below look for its log
    // lines. current() may hand back a list it has kept instead of reading again.
    auto installed = InstalledApps::read();

    std::vector<std::string> identifiers;
    for (const auto& app : installed->apps()) identifiers.push_back(app.bundleIdentifier);
    // Collected in a vector so that a duplicate counts: the device's own four apps remain, and
    // none of the six added folders gives a fifth.
    EXPECT_EQ(identifiers.size(), 4u);
    const InstalledApp* soundboard = installed->appWithIdentifier("com.example.soundboard");
    ASSERT_TRUE(soundboard);
    EXPECT_EQ(fs::path(soundboard->bundlePath).filename(), "Soundboard.app") << "the first bundle keeps the identifier";
    const InstalledApp* podcaster = installed->appWithIdentifier("com.example.podcaster");
    ASSERT_TRUE(podcaster);
    EXPECT_FALSE(podcaster->dataContainerPath) << "its container's metadata cannot be read";
    for (const char* name : {"Garbage.app has no readable Info.plist", "NotADictionary.app has no readable Info.plist",
                             "NoIdentifier.app names no CFBundleIdentifier", "Fifo.app has no readable Info.plist",
                             "Copy.app claims the identifier com.example.soundboard", "has no readable container metadata"}) {
        EXPECT_TRUE(log.contains(name)) << name;
    }
    EXPECT_FALSE(log.contains("Linked.app")) << "a link is not a bundle";
}

TEST(InstalledAppsTest, AnAppInstalledLaterIsFoundOnTheNextCall) {
    testsupport::TestDeviceRoot device(showcaseDevice("8.4"));
    auto before = InstalledApps::current();
    // Compares the pointers, so this asks for the very same object and not merely an equal list.
    EXPECT_EQ(InstalledApps::current(), before) << "kept while nothing changed";
    EXPECT_FALSE(before->appWithIdentifier("com.example.later"));

    const fs::path holder = device.hostRoot() / "private/var/mobile/Containers/Bundle/Application/11111111-0000-4000-8000-000000000000";
    ASSERT_TRUE(fs::create_directories(holder / "Later.app"));
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.later"}},
                                                        holder / "Later.app/Info.plist"));

    auto after = InstalledApps::current();
    ASSERT_TRUE(after->appWithIdentifier("com.example.later"));
    // The plist holds no name, so the display name falls back to the bundle folder's, Later.app
    // without its extension. A CFBundleName goes before the folder name, as Music in
    // MobileMusicPlayer.app shows above.
    EXPECT_EQ(after->appWithIdentifier("com.example.later")->displayName(), "Later");
}

TEST(InstalledAppsTest, WithoutADeviceRootThereAreNoApps) {
    foundation::DeviceRoot::clearCurrent();
    // The result is an empty list and not null, so it can be asked for its apps even with no
    // device.
    EXPECT_TRUE(InstalledApps::current()->apps().empty());
}

}  // namespace
