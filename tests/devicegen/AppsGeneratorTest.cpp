// The generator's installed apps: the showcase's cases on disk in every layout, the bulk apps' counts
// (the benchmark's shape at a small size), the stashed /Applications, and the command's options for
// apps, stash, AppList and libmagic.

#include "devicegen/AppsGenerator.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/InstalledApps.h"
#include "apps/LSApplicationProxy.h"
#include "devicegen/DeviceGenerator.h"
#include "foundation/DeviceRoot.h"
#include "foundation/Runtime.h"
#include "support/TempFolder.h"
#include "support/TestDeviceRoot.h"

namespace {

namespace fs = std::filesystem;

std::string bundleOf(const char* identifier) {
    return apps::LSApplicationProxy::applicationProxyForIdentifier(identifier)->bundleURL()->path();
}
std::string dataOf(const char* identifier) {
    return apps::LSApplicationProxy::applicationProxyForIdentifier(identifier)->dataContainerURL()->path();
}

class AppsGeneratorLayoutTest : public ::testing::TestWithParam<std::string> {};

TEST_P(AppsGeneratorLayoutTest, TheShowcaseHoldsEveryCaseOfASearch) {
    devicegen::DeviceOptions options;
    options.systemVersion = GetParam();
    options.libmagic = false;
    options.apps = devicegen::AppsOptions::demo();
    testsupport::TestDeviceRoot device(options);

    const fs::path soundboard = device.hostPath(bundleOf("com.example.soundboard"));
    for (const char* file : {"Sounds/a.mp3", "Sounds/b.m4a", "Sounds/c.wav", "Sounds/Nested/Deeper/d.caf", "e.aif", "LOUD.MP3",
                             "jingle", "readme", "Fake.mp3/inside.mp3", "Soundboard", "Icon@2x.png", "Info.plist"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(soundboard / file))) << file;
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(soundboard / "Fake.mp3")));
    EXPECT_EQ(fs::read_symlink(soundboard / "SoundsLink"), "Sounds");
    EXPECT_TRUE(fs::is_directory(soundboard / "SoundsLink"));
    EXPECT_EQ(fs::read_symlink(soundboard / "alias.mp3"), "Sounds/a.mp3");
    EXPECT_TRUE(fs::is_regular_file(soundboard / "alias.mp3"));
    const fs::path data = device.hostPath(dataOf("com.example.soundboard"));
    for (const char* file : {"Documents/recording.m4a", "Documents/Voice/memo.wav", "Library/Caches/cache.mp3", "tmp/partial.caf"}) {
        EXPECT_TRUE(fs::is_regular_file(data / file)) << file;
    }
    // Beside the bundle, where a user app's bundle pass also looks.
    EXPECT_TRUE(fs::is_regular_file(device.hostPath(bundleOf("com.example.podcaster")).parent_path() / "iTunesMetadata.plist"));
    EXPECT_TRUE(fs::is_regular_file(device.hostPath(bundleOf("com.example.ringtones")) / "Tones/ring2.caf"));
    // The same device each time: the UUIDs come from the identifiers.
    testsupport::TempFolder again;
    ASSERT_TRUE(devicegen::createDevice(again.path(), options));
    EXPECT_TRUE(fs::is_directory(again.path() / fs::relative(soundboard, device.hostRoot())));
}

INSTANTIATE_TEST_SUITE_P(Versions, AppsGeneratorLayoutTest, ::testing::Values("7.1", "8.4", "9.3"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = "v" + info.param;
                             for (auto& c : name) c = c == '.' ? '_' : c;
                             return name;
                         });

TEST(AppsGeneratorTest, FileManagersDeclareTheirSchemes) {
    struct Case {
        std::vector<std::string> fileManagers;
        std::vector<std::string> installed;  // display names, in scheme order ifile, filza, myfile
    };
    const Case cases[] = {
        {devicegen::AppsOptions::demoDevice().fileManagers, {"Filza"}},
        {{"ifile", "myfile"}, {"iFile", "myFile"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        devicegen::DeviceOptions options;
        options.libmagic = false;
        options.apps.fileManagers = c.fileManagers;
        testsupport::TestDeviceRoot device(options);
        std::vector<std::string> installed;
        for (const char* scheme : devicegen::AppsOptions::kFileManagerSchemes) {
            if (auto* app = apps::InstalledApps::current()->appForURLScheme(scheme)) {
                installed.push_back(app->displayName());
                EXPECT_TRUE(app->systemApplication);
                EXPECT_EQ(app->infoDictionary.count("CFBundleDocumentTypes"), 0u) << "it takes no documents";
            }
        }
        EXPECT_EQ(installed, c.installed);
    }
    devicegen::DeviceOptions unknown;
    unknown.apps.fileManagers = {"files"};
    testsupport::TempFolder root;
    std::string error;
    EXPECT_FALSE(devicegen::createDevice(root.path(), unknown, &error));
    EXPECT_NE(error.find("\"files\""), std::string::npos) << error;
}

size_t regularFilesUnder(const fs::path& folder) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) n += fs::is_regular_file(e.symlink_status());
    return n;
}

// What a search's MIME test will say of the files without extension: the device's libmagic marks the
// host's as present, and that one reads the generated contents.
TEST(AppsGeneratorTest, FilesWithoutExtensionAreWhatTheirMimeTypesSay) {
    devicegen::DeviceOptions options;
    options.apps = devicegen::AppsOptions::demo();
    testsupport::TestDeviceRoot device(options);
    auto* library = foundation::dlopen(foundation::Runtime::kLibmagicLibrary, 1);
    if (!library) GTEST_SKIP() << "the host has no libmagic";
    using Open = void* (*)(int);
    using Load = int (*)(void*, const char*);
    using File = const char* (*)(void*, const char*);
    using Close = void (*)(void*);
    auto open = reinterpret_cast<Open>(foundation::dlsym(library, "magic_open"));
    auto load = reinterpret_cast<Load>(foundation::dlsym(library, "magic_load"));
    auto file = reinterpret_cast<File>(foundation::dlsym(library, "magic_file"));
    auto close = reinterpret_cast<Close>(foundation::dlsym(library, "magic_close"));
    ASSERT_TRUE(open && load && file && close);
    void* cookie = open(0x410);
    ASSERT_TRUE(cookie);
    (void)load(cookie, nullptr);
    auto mime = [&](const std::string& devicePath) {
        const char* text = file(cookie, device.hostPath(devicePath).c_str());
        return std::string(text ? text : "");
    };
    const std::string bundle = bundleOf("com.example.soundboard");
    EXPECT_EQ(mime(bundle + "/jingle").rfind("audio/mpeg", 0), 0u) << mime(bundle + "/jingle");
    EXPECT_EQ(mime(bundle + "/readme").rfind("text/plain", 0), 0u) << mime(bundle + "/readme");
    EXPECT_EQ(mime(bundle + "/Soundboard").find("audio"), std::string::npos) << mime(bundle + "/Soundboard");
    for (const char* name : {"/Sounds/b.m4a", "/Sounds/c.wav", "/e.aif"}) {
        EXPECT_EQ(mime(bundle + name).rfind("audio/", 0), 0u) << name << ": " << mime(bundle + name);
    }
    close(cookie);
    EXPECT_EQ(foundation::dlclose(library), 0);
}

TEST(AppsGeneratorTest, BulkAppsShareTheFilesEvenly) {
    devicegen::DeviceOptions options;
    options.libmagic = false;
    options.apps.bulkApps = 3;
    options.apps.bulkFiles = 100;
    testsupport::TestDeviceRoot device(options);

    auto installed = apps::InstalledApps::current();
    ASSERT_EQ(installed->apps().size(), 3u);
    size_t media = 0;
    for (const auto& app : installed->apps()) {
        size_t inApp = regularFilesUnder(device.hostPath(app.bundlePath + "/Media")) +
                       regularFilesUnder(device.hostPath(*app.dataContainerPath + "/Media"));
        EXPECT_TRUE(inApp == 33 || inApp == 34) << app.bundleIdentifier << ": " << inApp;
        media += inApp;
    }
    EXPECT_EQ(media, 100u);
    EXPECT_EQ(installed->apps().front().displayName(), "Bulk App 001");
}

TEST(AppsGeneratorTest, StashedFoldersPutApplicationsUnderTheStash) {
    devicegen::DeviceOptions options;
    options.libmagic = false;
    options.stashedFolders = true;
    options.apps = devicegen::AppsOptions::demo();
    testsupport::TestDeviceRoot device(options);
    EXPECT_EQ(fs::read_symlink(device.hostRoot() / "Applications"), "private/var/stash/_.lumarc1/Applications");
    EXPECT_EQ(bundleOf("com.example.ringtones"), "/var/stash/_.lumarc1/Applications/Ringtones.app");
}

TEST(AppsGeneratorTest, TheCommandsOptionsForAppsStashAppListAndLibmagic) {
    const char* env = std::getenv("LUMARC_BUILD_DIR");
    const fs::path build = env && *env ? fs::path(env) : fs::read_symlink("/proc/self/exe").parent_path() / "../..";
    const std::string exe = (build / "tools/devicegen/lumarc-devicegen").lexically_normal().string();
    testsupport::TempFolder tmp;
    auto run = [&](const std::string& args) {
        std::string out;
        FILE* p = ::popen(("'" + exe + "' " + args + " 2>&1").c_str(), "r");
        if (!p) return std::pair{-1, out};
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        const int st = ::pclose(p);
        return std::pair{WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
    };

    auto [status, out] = run("--songs 3 --albums 1 --summary '" + (tmp.path() / "demo").string() + "'");
    ASSERT_EQ(status, 0) << out;
    // The showcase (three user apps, one system app), Filza and the product.
    EXPECT_NE(out.find("Apps: 3 system, 3 user"), std::string::npos) << out;

    std::tie(status, out) = run("--songs 3 --albums 1 --apps 4 --app-files 40 --no-showcase-apps --stash --no-applist "
                                "--no-libmagic --summary '" + (tmp.path() / "bench").string() + "'");
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Apps: 2 system, 4 user"), std::string::npos) << out;
    EXPECT_EQ(out.find("AppList"), std::string::npos) << out;
    EXPECT_EQ(out.find("libmagic"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "bench/Applications"));
    EXPECT_EQ(run("--apps -1 '" + (tmp.path() / "other").string() + "'").first, 2);
}

}  // namespace
