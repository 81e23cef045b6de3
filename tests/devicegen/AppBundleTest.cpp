#include "devicegen/AppBundle.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TestDeviceRoot.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(AppBundleTest, InstallsReplacesWholeAndRefusesWhatIsNoBundle) {
    testsupport::TestDeviceRoot device("9.3");
    testsupport::TempFolder build;
    const fs::path bundle = build.path() / "Lumarc.app";
    writeFile(bundle / "Info.plist", "v1");
    writeFile(bundle / "old.png", "x");
    ASSERT_TRUE(devicegen::installAppBundle(device.hostRoot(), bundle));
    const fs::path installed = device.hostPath("/Applications/Lumarc.app");
    EXPECT_EQ(readFile(installed / "Info.plist"), "v1");

    // A later build: changed and removed files are followed, nothing stale is left behind.
    writeFile(bundle / "Info.plist", "v2 longer");
    fs::remove(bundle / "old.png");
    ASSERT_TRUE(devicegen::installAppBundle(device.hostRoot(), bundle));
    EXPECT_EQ(readFile(installed / "Info.plist"), "v2 longer");
    EXPECT_FALSE(fs::exists(installed / "old.png"));
    EXPECT_FALSE(fs::exists(device.hostPath("/Applications/.Lumarc.app.new")));

    std::string error;
    EXPECT_FALSE(devicegen::installAppBundle(device.hostRoot(), build.path() / "missing", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(installed / "Info.plist"), "v2 longer");
}
