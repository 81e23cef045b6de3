#include "devicegen/DeviceGenerator.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSFileManager.h"
#include "foundation/Runtime.h"
#include "support/TempFolder.h"
#include "support/TestDeviceRoot.h"

namespace fs = std::filesystem;
using devicegen::DeviceOptions;
using foundation::NSFileManager;

namespace {

TEST(DeviceGeneratorTest, SkeletonAndAliasesOfAGeneratedDevice) {
    testsupport::TestDeviceRoot device;
    EXPECT_EQ(fs::read_symlink(device.hostRoot() / "var"), "private/var");
    EXPECT_EQ(fs::read_symlink(device.hostRoot() / "User"), "var/mobile");
    NSFileManager fm;
    for (const char* folder : {"/User/Media", "/var/mobile/Library/Preferences", "/User/Library/Caches",
                               "/Applications", "/System/Library/CoreServices", "/usr/lib", "/tmp"}) {
        bool isFolder = false;
        EXPECT_TRUE(fm.fileExistsAtPathIsDirectory(folder, &isFolder) && isFolder) << folder;
    }
    // The temporary folder exists, and "%@/files/" style paths under it work.
    bool isFolder = false;
    EXPECT_TRUE(fm.fileExistsAtPathIsDirectory(foundation::NSTemporaryDirectory(), &isFolder) && isFolder);
    EXPECT_TRUE(fm.fileExistsAtPathIsDirectory(foundation::NSHomeDirectory(), &isFolder) && isFolder);
    EXPECT_EQ(foundation::mkdir(foundation::NSTemporaryDirectory() + "com.example/", 0755), 0);
    EXPECT_EQ(foundation::DeviceRoot::resolve("/User/Media"), device.hostRoot() / "private/var/mobile/Media");
    EXPECT_EQ(device.hostPath("/var/tmp"), device.hostRoot() / "private/var/tmp");
}

TEST(DeviceGeneratorTest, SystemVersionAndProfileAreWhatThePlatformReads) {
    const struct { const char* version; float value; double cf; } cases[] = {
        {"6.1", 6.1f, 793.00}, {"7.0", 7.0f, 847.20}, {"8.4", 8.4f, 1145.15}, {"9.3", 9.3f, 1280.30},
    };
    for (const auto& c : cases) {
        testsupport::TestDeviceRoot device(c.version);
        auto profile = foundation::DeviceProfile::current();
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->systemVersion(), c.version);
        EXPECT_EQ(profile->systemVersionFloat(), c.value) << c.version;
        EXPECT_DOUBLE_EQ(profile->coreFoundationVersionNumber(), c.cf) << c.version;
        EXPECT_EQ(profile->idiom(), foundation::InterfaceIdiom::Phone);
    }
    DeviceOptions pad;
    pad.idiom = foundation::InterfaceIdiom::Pad;
    pad.profile["Orientation"] = "landscapeLeft";
    pad.profile["Language"] = "de";
    testsupport::TestDeviceRoot device(pad);
    auto profile = foundation::DeviceProfile::current();
    EXPECT_EQ(profile->systemVersion(), "9.3");
    EXPECT_EQ(profile->idiom(), foundation::InterfaceIdiom::Pad);
    EXPECT_EQ(profile->statusBarOrientation(), foundation::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(profile->language(), "de");
    EXPECT_EQ(profile->portraitScreenSize(), (foundation::ScreenSize{768, 1024}));
}

TEST(DeviceGeneratorTest, LibrariesOfTheDevice) {
    {
        testsupport::TestDeviceRoot device;
        EXPECT_TRUE(foundation::NSClassFromString("ML3MusicLibrary"));
        EXPECT_TRUE(foundation::NSClassFromString("LSApplicationProxy"));
        EXPECT_FALSE(foundation::NSClassFromString("ALApplicationList"));
        ASSERT_NE(foundation::dlopen(foundation::Runtime::kAppListLibrary, 1), nullptr);
        EXPECT_TRUE(foundation::NSClassFromString("ALApplicationList"));
        auto* magic = foundation::dlopen(foundation::Runtime::kLibmagicLibrary, 1);
        ASSERT_NE(magic, nullptr) << foundation::dlerror().value_or("");
        EXPECT_NE(foundation::dlsym(magic, "magic_file"), nullptr);
        EXPECT_EQ(foundation::dlclose(magic), 0);
    }
    DeviceOptions bare;
    bare.libmagic = false;
    bare.staticLibraries.clear();
    testsupport::TestDeviceRoot device(bare);
    EXPECT_FALSE(foundation::NSClassFromString("ML3MusicLibrary"));
    EXPECT_EQ(foundation::dlopen(foundation::Runtime::kLibmagicLibrary, 1), nullptr);
    EXPECT_EQ(foundation::dlopen(foundation::Runtime::kAppListLibrary, 1), nullptr);
}

TEST(DeviceGeneratorTest, StepsRunInOrderAndFailuresAreReported) {
    testsupport::TempFolder tmp;
    std::string error;
    for (const char* bad : {"", "9", "9.", "x.3", "9.3.1.2", "9..3", " 9.3"}) {
        DeviceOptions options;
        options.systemVersion = bad;
        EXPECT_FALSE(devicegen::createDevice(tmp.path() / "bad", options, &error)) << bad;
        EXPECT_NE(error.find("not a system version"), std::string::npos) << bad;
    }

    std::vector<std::string> ran;
    DeviceOptions options;
    options.systemVersion = "8.4.1";
    options.steps.push_back({"first", [&](const fs::path& root, const DeviceOptions& o, std::string*) {
                                 ran.push_back("first " + o.systemVersion);
                                 return fs::exists(root / "System/Library/CoreServices/SystemVersion.plist");
                             }});
    options.steps.push_back({"music library", [&](const fs::path&, const DeviceOptions&, std::string* why) {
                                 ran.push_back("second");
                                 *why = "no schema";
                                 return false;
                             }});
    options.steps.push_back({"never", [&](const fs::path&, const DeviceOptions&, std::string*) {
                                 ran.push_back("third");
                                 return true;
                             }});
    EXPECT_FALSE(devicegen::createDevice(tmp.path() / "dev", options, &error));
    EXPECT_EQ(error, "music library: no schema");
    EXPECT_EQ(ran, (std::vector<std::string>{"first 8.4.1", "second"}));

    // Generating over an existing device is fine and keeps its links.
    options.steps.clear();
    ASSERT_TRUE(devicegen::createDevice(tmp.path() / "dev", options, &error)) << error;
    EXPECT_TRUE(devicegen::hasDevice(tmp.path() / "dev"));
    EXPECT_FALSE(devicegen::hasDevice(tmp.path() / "bad"));
}

TEST(DeviceGeneratorTest, SummaryNamesTheFacts) {
    testsupport::TestDeviceRoot device("8.3");
    const std::string s = devicegen::deviceSummary(device.hostRoot());
    for (const char* part : {"System version: 8.3, Core Foundation 1144.17\n", "Device: phone (iPhone), 320 x 568",
                             "libmagic (host copy)", "AppList (built in)", "Music library: none\n",
                             "Apps: 0 system, 0 user\n"}) {
        EXPECT_NE(s.find(part), std::string::npos) << part << "\n" << s;
    }
    testsupport::TempFolder empty;
    const std::string none = devicegen::deviceSummary(empty.path());
    EXPECT_NE(none.find("(no SystemVersion.plist)"), std::string::npos) << none;
    EXPECT_NE(none.find("Libraries: none\n"), std::string::npos) << none;
}

TEST(DeviceGeneratorTest, FixtureRestoresThePreviousRoot) {
    testsupport::TempFolder outer;
    foundation::DeviceRoot::setCurrent(outer.path());
    fs::path inner;
    {
        testsupport::TestDeviceRoot device("7.1");
        inner = device.hostRoot();
        EXPECT_EQ(foundation::DeviceRoot::current(), inner);
        EXPECT_EQ(foundation::DeviceProfile::current()->systemVersion(), "7.1");
    }
    EXPECT_FALSE(fs::exists(inner));
    EXPECT_EQ(foundation::DeviceRoot::current(), outer.path());
    foundation::DeviceRoot::clearCurrent();
}

// The command, run as the user runs it.
class DeviceGenCommandTest : public ::testing::Test {
protected:
    struct Result {
        int status;
        std::string out;
    };
    Result run(const std::string& args) {
        // The build folder: from the environment, else two levels above this test program.
        const char* env = std::getenv("LUMARC_BUILD_DIR");
        const fs::path build = env && *env ? fs::path(env) : fs::read_symlink("/proc/self/exe").parent_path() / "../..";
        const std::string exe = (build / "tools/devicegen/lumarc-devicegen").lexically_normal().string();
        const std::string cmd = "'" + exe + "' " + args + " 2>/dev/null";
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return {-1, ""};
        std::string out;
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        const int st = ::pclose(p);
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
    }
    testsupport::TempFolder tmp;
};

TEST_F(DeviceGenCommandTest, GeneratesOnceAndAgainOnlyWithForce) {
    const std::string root = "'" + (tmp.path() / "dev").string() + "'";
    auto r = run("--system-version 8.4 --summary " + root);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("System version: 8.4,"), std::string::npos) << r.out;

    std::ofstream(tmp.path() / "dev/stray") << "x";
    r = run("--system-version 9.0 --summary " + root);  // kept: no --force
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("System version: 8.4,"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(tmp.path() / "dev/stray"));

    r = run("--force --system-version 9.0 --idiom pad --summary " + root);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("System version: 9.0,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Device: pad (iPad), 768 x 1024"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(tmp.path() / "dev/stray"));

    r = run(root);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(DeviceGenCommandTest, RefusesWhatItShouldNotTouch) {
    fs::create_directories(tmp.path() / "mine");
    std::ofstream(tmp.path() / "mine/notes.txt") << "precious";
    const std::string mine = "'" + (tmp.path() / "mine").string() + "'";
    EXPECT_EQ(run(mine).status, 1);
    EXPECT_EQ(run("--force " + mine).status, 1);
    EXPECT_TRUE(fs::exists(tmp.path() / "mine/notes.txt"));
    EXPECT_FALSE(devicegen::hasDevice(tmp.path() / "mine"));

    const std::string fresh = "'" + (tmp.path() / "fresh").string() + "'";
    EXPECT_EQ(run("--system-version nine " + fresh).status, 1);
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("--idiom watch " + fresh).status, 2);
    EXPECT_EQ(run("--bogus " + fresh).status, 2);
    EXPECT_EQ(run(fresh + " " + mine).status, 2);
}

// A copy of a phone's folders, as the README says to make it: the library and its artwork store, a
// photo, the system version file and the music preferences.
TEST_F(DeviceGenCommandTest, CompletesACopiedPhoneWithoutTouchingWhatWasCopied) {
    const fs::path copy = tmp.path() / "phone";
    const std::map<std::string, std::string> copied = {
        {"private/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb", "the phone's library"},
        {"private/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals/ab/cdef", "a cover"},
        {"private/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", "a photo"},
        {"private/var/mobile/Library/Preferences/com.apple.mobileipod.plist", "music preferences"},
        {"System/Library/CoreServices/SystemVersion.plist",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ProductVersion</key>"
         "<string>8.4</string></dict></plist>\n"},
    };
    for (const auto& [path, bytes] : copied) {
        fs::create_directories((copy / path).parent_path());
        std::ofstream(copy / path, std::ios::binary) << bytes;
    }
    auto r = run("--complete --summary '" + copy.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("System version: 8.4,"), std::string::npos) << "the copy's own version\n" << r.out;
    for (const auto& [path, bytes] : copied) {
        std::ifstream in(copy / path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << path << " is as copied";
    }
    EXPECT_EQ(fs::read_symlink(copy / "var"), "private/var");
    EXPECT_EQ(fs::read_symlink(copy / "User"), "var/mobile");
    EXPECT_TRUE(fs::is_regular_file(copy / "DeviceProfile.plist"));
    for (const auto& lib : devicegen::DeviceOptions::defaultStaticLibraries()) {
        EXPECT_TRUE(fs::is_regular_file(copy / lib.substr(1))) << lib << " marked present";
    }
    // Again: nothing changes, also not the profile made the first time.
    const auto profileTime = fs::last_write_time(copy / "DeviceProfile.plist");
    EXPECT_EQ(run("--complete --idiom pad '" + copy.string() + "'").status, 0);
    EXPECT_EQ(fs::last_write_time(copy / "DeviceProfile.plist"), profileTime);
}

TEST_F(DeviceGenCommandTest, CompleteRefusesACopyItCannotCompleteAndHelpListsTheVersions) {
    const fs::path noVersion = tmp.path() / "no-version", ownVar = tmp.path() / "own-var";
    fs::create_directories(noVersion / "private/var/mobile/Media");
    fs::create_directories(ownVar / "var/mobile/Media");
    fs::create_directories(ownVar / "System/Library/CoreServices");
    std::ofstream(ownVar / "System/Library/CoreServices/SystemVersion.plist") << "<plist><dict/></plist>";
    EXPECT_EQ(run("--complete '" + noVersion.string() + "'").status, 1);
    EXPECT_FALSE(fs::exists(noVersion / "var")) << "nothing written";
    EXPECT_EQ(run("--complete '" + ownVar.string() + "'").status, 1);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(ownVar / "var"))) << "the copy's folder stays";
    EXPECT_EQ(run("--complete --system-version 9.0 '" + ownVar.string() + "'").status, 2);

    auto help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--system-version", "6.0 6.1 7.0 7.1 8.0 8.1 8.2 8.3 8.4 9.0 9.1", "--songs", "--complete"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
    }
}

}  // namespace
