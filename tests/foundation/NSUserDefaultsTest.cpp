#include "foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"

namespace fs = std::filesystem;
using foundation::NSUserDefaults;
using foundation::PlistValue;

namespace {

// A device root laid out as the phone's: /var -> /private/var, /User -> /var/mobile, with an
// application bundle whose identifier names the defaults' domain.
class NSUserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = makeRoot();
        foundation::DeviceRoot::setCurrent(root_);
        foundation::NSBundle::setMainBundlePath("/Applications/Test.app");
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        NSUserDefaults::resetStandardUserDefaults();
        foundation::DeviceRoot::clearCurrent();
        std::error_code ec;
        for (const auto& r : roots_) fs::remove_all(r, ec);
    }
    fs::path makeRoot() {
        std::string t = (fs::temp_directory_path() / "defaults-test-XXXXXX").string();
        fs::path r = ::mkdtemp(t.data());
        roots_.push_back(r);
        fs::create_directories(r / "private/var/mobile");
        fs::create_symlink("/private/var", r / "var");
        fs::create_symlink("/var/mobile", r / "User");
        fs::create_directories(r / "Applications/Test.app");
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.test"}}, r / "Applications/Test.app/Info.plist"));
        return r;
    }
    fs::path prefsFile(const fs::path& r) const { return r / "private/var/mobile/Library/Preferences/com.example.test.plist"; }
    std::optional<PlistValue> stored() const { return foundation::readPropertyListAtHostPath(prefsFile(root_)); }

    fs::path root_;
    std::vector<fs::path> roots_;
};

}  // namespace

TEST_F(NSUserDefaultsTest, RegisteredValuesShowUntilStoredOnesHideThemAndAreNeverWritten) {
    auto d = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(d->domainName(), "com.example.test");
    d->registerDefaults({{"searchUrl", "https://a/%@"}, {"switchJustMusic", true}, {"count", 0}});
    d->registerDefaults({});
    EXPECT_EQ(d->stringForKey("searchUrl"), "https://a/%@");
    EXPECT_TRUE(d->boolForKey("switchJustMusic"));
    EXPECT_EQ(d->objectForKey("count"), PlistValue(0)) << "a registered 0 is a value, not a missing key";
    EXPECT_FALSE(fs::exists(prefsFile(root_))) << "registering writes nothing";

    d->setObjectForKey("https://b/%@", "searchUrl");
    EXPECT_EQ(d->stringForKey("searchUrl"), "https://b/%@");
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), PlistValue(PlistValue::Dictionary{{"searchUrl", "https://b/%@"}}));

    d->removeObjectForKey("searchUrl");
    EXPECT_EQ(d->stringForKey("searchUrl"), "https://a/%@") << "the registered value shows again";
    d->setBoolForKey(false, "switchJustMusic");
    d->setObjectForKey(PlistValue(), "switchJustMusic");  // setting nil removes
    EXPECT_TRUE(d->boolForKey("switchJustMusic"));
    EXPECT_EQ(*stored(), PlistValue(PlistValue::Dictionary{}));

    d->registerDefaults({{"count", 5}});
    EXPECT_EQ(d->integerForKey("count"), 5) << "registering a key again replaces it";
    EXPECT_EQ(d->dictionaryRepresentation().size(), 3u);
}

TEST_F(NSUserDefaultsTest, SynchronizedValuesReadBackInAFreshInstance) {
    auto d = NSUserDefaults::standardUserDefaults();
    d->registerDefaults({{"registered", "only in memory"}});
    d->setBoolForKey(true, "b");
    d->setIntegerForKey(-42, "i");
    d->setFloatForKey(0.5f, "f");
    d->setDoubleForKey(8.39, "d");
    d->setObjectForKey("Full length", "ringtoneDurationValue");
    d->setValueForKey(PlistValue::Dictionary{{"k", PlistValue::Array{1, "x"}}}, "dict");
    d->setObjectForKey(PlistValue::Array{"/User/Media", 2.5}, "array");
    EXPECT_TRUE(d->synchronize());

    // Stored as a binary plist in the preferences folder.
    std::ifstream in(prefsFile(root_), std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, "bplist00");
    EXPECT_EQ(std::distance(fs::directory_iterator(prefsFile(root_).parent_path()), fs::directory_iterator{}), 1)
        << "no temporary file left behind";

    NSUserDefaults::resetStandardUserDefaults();
    auto fresh = NSUserDefaults::standardUserDefaults();
    ASSERT_NE(fresh, d);
    EXPECT_TRUE(fresh->boolForKey("b"));
    EXPECT_EQ(fresh->integerForKey("i"), -42);
    EXPECT_EQ(fresh->floatForKey("f"), 0.5f);
    EXPECT_EQ(fresh->doubleForKey("d"), 8.39);
    EXPECT_EQ(fresh->stringForKey("ringtoneDurationValue"), "Full length");
    EXPECT_EQ(fresh->dictionaryForKey("dict"), (PlistValue::Dictionary{{"k", PlistValue::Array{1, "x"}}}));
    EXPECT_EQ(fresh->arrayForKey("array"), (PlistValue::Array{"/User/Media", 2.5}));
    EXPECT_FALSE(fresh->objectForKey("registered")) << "the registration domain is not stored";
}

TEST_F(NSUserDefaultsTest, TypedReadersConvertAsThePhoneDoes) {
    auto d = NSUserDefaults::standardUserDefaults();
    struct Case { const char* name; PlistValue value; bool b; std::int64_t i; double dbl; std::optional<std::string> s; };
    const Case cases[] = {
        {"YES", "YES", true, 0, 0.0, "YES"},
        {"true", "True", true, 0, 0.0, "True"},
        {"no", "no", false, 0, 0.0, "no"},
        {"numeric text", "12abc", true, 12, 12.0, "12abc"},
        {"zero text", "0", false, 0, 0.0, "0"},
        {"real", 3.75, true, 3, 3.75, "3.75"},
        {"integer", 5, true, 5, 5.0, "5"},
        {"false", false, false, 0, 0.0, "0"},
        {"array", PlistValue::Array{1}, false, 0, 0.0, std::nullopt},
        {"data", PlistValue::Data{1, 2}, false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        d->setObjectForKey(c.value, "k");
        EXPECT_EQ(d->boolForKey("k"), c.b) << c.name;
        EXPECT_EQ(d->integerForKey("k"), c.i) << c.name;
        EXPECT_EQ(d->doubleForKey("k"), c.dbl) << c.name;
        EXPECT_EQ(d->floatForKey("k"), static_cast<float>(c.dbl)) << c.name;
        EXPECT_EQ(d->stringForKey("k"), c.s) << c.name;
    }
    EXPECT_FALSE(d->dictionaryForKey("k"));
    EXPECT_FALSE(d->arrayForKey("k"));
    EXPECT_FALSE(d->boolForKey("missing"));
    EXPECT_EQ(d->integerForKey("missing"), 0);
    EXPECT_FALSE(d->stringForKey("missing"));
    EXPECT_FALSE(d->objectForKey("missing"));
}

TEST_F(NSUserDefaultsTest, OtherDomainsAreReadFromTheirOwnFiles) {
    const std::string ipod = NSUserDefaults::preferencesPathForDomain("com.apple.mobileipod");
    EXPECT_EQ(ipod, "/User/Library/Preferences/com.apple.mobileipod.plist");
    EXPECT_FALSE(NSUserDefaults::persistentDomainForName("com.apple.mobileipod"));

    fs::create_directories(root_ / "private/var/mobile/Library/Preferences");
    ASSERT_TRUE(foundation::writePropertyList(PlistValue::Dictionary{{"MusicShowCloudMediaEnabledSetting", true}}, ipod,
                                              foundation::PlistFormat::Binary));
    auto domain = NSUserDefaults::persistentDomainForName("com.apple.mobileipod");
    ASSERT_TRUE(domain);
    EXPECT_EQ(domain->at("MusicShowCloudMediaEnabledSetting"), PlistValue(true));
    NSUserDefaults ipodDefaults("com.apple.mobileipod");
    EXPECT_TRUE(ipodDefaults.boolForKey("MusicShowCloudMediaEnabledSetting"));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("MusicShowCloudMediaEnabledSetting"));
    EXPECT_FALSE(NSUserDefaults::persistentDomainForName("../../etc/passwd"));
}

TEST_F(NSUserDefaultsTest, ANewDeviceRootMeansItsOwnStoredValues) {
    auto d = NSUserDefaults::standardUserDefaults();
    d->registerDefaults({{"shared", "registered"}});
    d->setObjectForKey("first device", "name");

    const fs::path second = makeRoot();
    foundation::DeviceRoot::setCurrent(second);
    EXPECT_FALSE(d->objectForKey("name"));
    EXPECT_EQ(d->stringForKey("shared"), "registered") << "registration lives in the process, not on the device";
    d->setObjectForKey("second device", "name");
    EXPECT_TRUE(fs::exists(prefsFile(second)));

    foundation::DeviceRoot::setCurrent(root_);
    EXPECT_EQ(d->stringForKey("name"), "first device");
}

TEST_F(NSUserDefaultsTest, BrokenPreferencesFileReadsAsEmptyAndIsReplacedOnWrite) {
    fs::create_directories(prefsFile(root_).parent_path());
    std::ofstream(prefsFile(root_)) << "bplist00 not really";
    auto d = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(d->objectForKey("anything"));
    d->setIntegerForKey(7, "lastTab");
    EXPECT_EQ(*stored(), PlistValue(PlistValue::Dictionary{{"lastTab", 7}}));
}

TEST_F(NSUserDefaultsTest, SynchronizeTakesInChangesMadeToTheFile) {
    auto d = NSUserDefaults::standardUserDefaults();
    d->setObjectForKey("mine", "a");
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(PlistValue::Dictionary{{"a", "theirs"}}, prefsFile(root_)));
    EXPECT_EQ(d->stringForKey("a"), "mine") << "kept in memory until synchronize";
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(d->stringForKey("a"), "theirs");
}

TEST_F(NSUserDefaultsTest, ConcurrentWritersLoseNothing) {
    auto d = NSUserDefaults::standardUserDefaults();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([d, t] {
            for (int i = 0; i < 25; ++i) d->setIntegerForKey(i, "t" + std::to_string(t) + "_" + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    ASSERT_TRUE(d->synchronize());
    auto s = stored();
    ASSERT_TRUE(s && s->isDictionary());
    EXPECT_EQ(s->asDictionary()->size(), 100u);
}
