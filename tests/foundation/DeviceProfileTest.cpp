#include "foundation/DeviceProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/DeviceRoot.h"
#include "foundation/PropertyList.h"

namespace fs = std::filesystem;
using foundation::DeviceProfile;
using foundation::InterfaceIdiom;
using foundation::InterfaceOrientation;
using foundation::PlistValue;
using foundation::ScreenSize;

namespace {

class DeviceProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "profile-test-XXXXXX").string();
        root_ = ::mkdtemp(t.data());
        foundation::DeviceRoot::setCurrent(root_);
        DeviceProfile::reload();
    }
    void TearDown() override {
        foundation::DeviceRoot::clearCurrent();
        DeviceProfile::reload();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void writeSystemVersion(const char* version) {
        fs::create_directories(root_ / "System/Library/CoreServices");
        ASSERT_TRUE(foundation::writePropertyList(PlistValue::Dictionary{{"ProductVersion", version}},
                                                  DeviceProfile::kSystemVersionPath));
    }
    void writeProfile(PlistValue::Dictionary d) {
        ASSERT_TRUE(foundation::writePropertyList(PlistValue(std::move(d)), DeviceProfile::kProfilePath));
    }
    fs::path root_;
};

}  // namespace

TEST(DeviceProfileVersionTest, VersionTextsReadAsSinglePrecisionFloats) {
    struct Case { const char* text; float expected; };
    const Case cases[] = {
        {"6.1", 6.1f}, {"6.9", 6.9f}, {"7.0", 7.0f}, {"8.3", 8.3f}, {"8.4", 8.4f}, {"9.0", 9.0f},
        {"8.4.1", 8.4f}, {" 7.1", 7.1f}, {"10", 10.0f}, {"", 0.0f}, {"beta", 0.0f}, {"-1.5", -1.5f},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceProfile::floatValueOfVersion(c.text), c.expected) << c.text;

    // The thresholds the system's code compares against, widened to double where it widens.
    auto v = [](const char* t) { return static_cast<double>(DeviceProfile::floatValueOfVersion(t)); };
    EXPECT_EQ(DeviceProfile::floatValueOfVersion("8.4"), 8.39999962f);
    EXPECT_LT(v("8.4"), 8.4);   // single precision falls just short of 8.4 ...
    EXPECT_GT(v("8.4"), 8.39);  // ... which is why 8.39 separates 8.3 from 8.4
    EXPECT_LT(v("8.3"), 8.39);
    EXPECT_GE(v("6.9"), 6.9);   // 6.9f rounds up, so a 6.9 system passes the 6.9 test
    EXPECT_LT(v("6.1"), 6.9);
    EXPECT_GE(DeviceProfile::floatValueOfVersion("7.0"), 7.0f);
    EXPECT_LT(DeviceProfile::floatValueOfVersion("6.9"), 7.0f);
    EXPECT_GE(DeviceProfile::floatValueOfVersion("9.0"), 9.0f);
    EXPECT_LT(DeviceProfile::floatValueOfVersion("8.4"), 9.0f);
}

TEST(DeviceProfileVersionTest, CoreFoundationNumberFollowsTheRelease) {
    struct Case { const char* version; double number; };
    const Case cases[] = {
        {"6.0", 793.00},   {"6.1", 793.00},    {"6.1.3", 793.00},  {"7.0", 847.20},  {"7.0.6", 847.20},
        {"7.1", 847.24},   {"7.1.2", 847.24},  {"8.0", 1140.10},   {"8.1", 1141.14}, {"8.2", 1142.16},
        {"8.3", 1144.17},  {"8.4", 1145.15},   {"8.4.1", 1145.15}, {"9.0", 1240.10}, {"9.0.2", 1240.10},
        {"9.1", 1241.11},  {"9.2", 1242.13},   {"9.3", 1280.30},   {"9.3.5", 1280.30},
        // Between or beyond the known releases: the nearest one below; before the first: the first.
        {"7.2", 847.24},   {"10.0", 1280.30},  {"5.1", 793.00},    {"9", 1240.10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceProfile::coreFoundationVersionNumberForSystemVersion(c.version), c.number) << c.version;
    // The two comparisons the artwork writer makes.
    EXPECT_LT(DeviceProfile::coreFoundationVersionNumberForSystemVersion("7.0"), 847.24);
    EXPECT_GE(DeviceProfile::coreFoundationVersionNumberForSystemVersion("7.1"), 847.24);
    EXPECT_GT(DeviceProfile::coreFoundationVersionNumberForSystemVersion("7.0"), 793.0);
}

TEST_F(DeviceProfileTest, WithoutFilesTheDeviceIsAnUprightIPhone) {
    auto p = DeviceProfile::current();
    EXPECT_EQ(p->systemVersion(), "9.3");
    EXPECT_EQ(p->coreFoundationVersionNumber(), 1280.30);
    EXPECT_EQ(p->idiom(), InterfaceIdiom::Phone);
    EXPECT_EQ(p->model(), "iPhone");
    EXPECT_EQ(p->portraitScreenSize(), (ScreenSize{320, 568}));
    EXPECT_EQ(p->screenBoundsSize(), (ScreenSize{320, 568}));
    EXPECT_EQ(p->screenScale(), 2.0);
    EXPECT_EQ(p->statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(p->language(), "en");
    EXPECT_TRUE(p->hasMailAccount());
    EXPECT_FALSE(p->hasFacebookAccount());
    EXPECT_FALSE(p->hasTwitterAccount());
    EXPECT_TRUE(p->canOpenURLScheme("Cydia"));
    EXPECT_FALSE(p->canOpenURLScheme("filza"));
}

TEST_F(DeviceProfileTest, FactsComeFromTheDeviceFiles) {
    writeSystemVersion("8.4");
    writeProfile({{"Idiom", "pad"}, {"Orientation", "landscapeLeft"}, {"Language", "de"}, {"MailAccount", false},
                  {"TwitterAccount", true}, {"URLSchemes", PlistValue::Array{"filza", "ifile"}}});
    auto p = DeviceProfile::current();
    EXPECT_EQ(p->systemVersion(), "8.4");
    EXPECT_EQ(p->systemVersionFloat(), 8.4f);
    EXPECT_EQ(p->coreFoundationVersionNumber(), 1145.15);
    EXPECT_EQ(p->idiom(), InterfaceIdiom::Pad);
    EXPECT_EQ(p->model(), "iPad");
    EXPECT_EQ(p->portraitScreenSize(), (ScreenSize{768, 1024}));
    // From 8.0 on the screen's bounds turn with the device.
    EXPECT_EQ(p->screenBoundsSize(), (ScreenSize{1024, 768}));
    EXPECT_EQ(p->statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(p->language(), "de");
    EXPECT_FALSE(p->hasMailAccount());
    EXPECT_TRUE(p->hasTwitterAccount());
    EXPECT_TRUE(p->canOpenURLScheme("FILZA"));
    EXPECT_FALSE(p->canOpenURLScheme("cydia"));

    // Before 8.0 the bounds stay upright.
    writeSystemVersion("7.1");
    DeviceProfile::reload();
    EXPECT_EQ(DeviceProfile::current()->screenBoundsSize(), (ScreenSize{768, 1024}));
}

TEST_F(DeviceProfileTest, KeptPerDeviceRootUntilReloaded) {
    writeSystemVersion("7.0");
    auto first = DeviceProfile::current();
    writeSystemVersion("8.3");
    EXPECT_EQ(DeviceProfile::current(), first) << "read again without a reload";
    DeviceProfile::reload();
    EXPECT_EQ(DeviceProfile::current()->systemVersion(), "8.3");
    EXPECT_EQ(first->systemVersion(), "7.0") << "a profile held stays as it was";

    std::string t = (fs::temp_directory_path() / "profile-other-XXXXXX").string();
    const fs::path other = ::mkdtemp(t.data());
    foundation::DeviceRoot::setCurrent(other);
    EXPECT_EQ(DeviceProfile::current()->systemVersion(), "9.3");
    foundation::DeviceRoot::setCurrent(root_);
    EXPECT_EQ(DeviceProfile::current()->systemVersion(), "8.3");
    fs::remove_all(other);
}

TEST_F(DeviceProfileTest, BrokenOrOddValuesFallBackToDefaults) {
    writeSystemVersion("8.0");
    {
        std::FILE* f = std::fopen((root_ / "DeviceProfile.plist").c_str(), "w");
        std::fputs("<plist><dict><key>Idiom</key>", f);
        std::fclose(f);
    }
    auto p = DeviceProfile::current();
    EXPECT_EQ(p->idiom(), InterfaceIdiom::Phone);
    EXPECT_EQ(p->portraitScreenSize(), (ScreenSize{320, 568}));

    writeProfile({{"ScreenWidth", -1}, {"ScreenHeight", "tall"}, {"ScreenScale", 3}, {"Orientation", "sideways"},
                  {"Language", ""}, {"URLSchemes", "not a list"}});
    DeviceProfile::reload();
    p = DeviceProfile::current();
    EXPECT_EQ(p->portraitScreenSize(), (ScreenSize{320, 568}));
    EXPECT_EQ(p->screenScale(), 3.0);
    EXPECT_EQ(p->statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(p->language(), "en");
    EXPECT_TRUE(p->canOpenURLScheme("https"));
}

TEST(DeviceProfileVersionTest, ProfileDictionaryRebuildsTheSameProfile) {
    PlistValue::Dictionary in{{"Idiom", "pad"},        {"Model", "iPad mini"}, {"ScreenWidth", 1024},
                              {"ScreenHeight", 1366},  {"ScreenScale", 1},     {"Orientation", "portraitUpsideDown"},
                              {"Language", "pt-BR"},   {"FacebookAccount", true},
                              {"URLSchemes", PlistValue::Array{"myfile"}}};
    DeviceProfile a(nullptr, &in);
    const auto out = a.profileDictionary();
    DeviceProfile b(nullptr, &out);
    EXPECT_EQ(b.profileDictionary(), out);
    EXPECT_EQ(b.statusBarOrientation(), InterfaceOrientation::PortraitUpsideDown);
    EXPECT_EQ(b.model(), "iPad mini");
    EXPECT_EQ(b.portraitScreenSize(), (ScreenSize{1024, 1366}));
    EXPECT_TRUE(b.hasFacebookAccount());
    EXPECT_EQ(b.urlSchemes(), std::vector<std::string>{"myfile"});
}
