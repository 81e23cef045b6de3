#include "foundation/NSBundle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/PropertyList.h"

namespace fs = std::filesystem;
using foundation::NSBundle;
using foundation::PlistValue;

namespace {

constexpr const char* kApp = "/Applications/Lumarc.app";

// A device root with an application bundle:
//   Info.plist, Icon.png, Settings.bundle/Root.plist, GenericTabs/tab.png, Localizable.strings (top)
//   en.lproj: Localizable.strings, Extra.strings, InfoPlist.strings, Help.html
//   de.lproj: Localizable.strings, Help.html, GenericTabs/tab.png
//   pt.lproj: Localizable.strings;  pt-BR.lproj: Localizable.strings;  Base.lproj: Main.storyboardc, Localizable.strings
class NSBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "bundle-test-XXXXXX").string();
        root_ = ::mkdtemp(t.data());
        foundation::DeviceRoot::setCurrent(root_);
        setLanguage("en");
        app_ = root_ / "Applications/Lumarc.app";
        ASSERT_TRUE(foundation::writePropertyList(PlistValue::Dictionary{}, "/DeviceProfile.plist"));
        fs::create_directories(app_);
        ASSERT_TRUE(foundation::writePropertyListAtHostPath(
            PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.lumarc"},
                                   {"CFBundleName", "Lumarc"},
                                   {"CFBundleShortVersionString", "1.2"},
                                   {"CFBundleDevelopmentRegion", "en"}},
            app_ / "Info.plist", foundation::PlistFormat::Binary));
        write("Icon.png", "png");
        write("Settings.bundle/Root.plist", "<plist><dict/></plist>");
        write("GenericTabs/tab.png", "top");
        write("Localizable.strings", R"("Top" = "top table"; "Songs" = "top Songs";)");
        write("en.lproj/Localizable.strings", R"("Songs" = "Songs"; "Only English" = "english";)");
        write("en.lproj/Extra.strings", R"("Songs" = "extra Songs";)");
        write("en.lproj/InfoPlist.strings", R"("CFBundleName" = "Lumarc EN";)");
        write("en.lproj/Help.html", "en");
        write("de.lproj/Localizable.strings", R"("Songs" = "Titel"; "Albums" = "Alben";)");
        write("de.lproj/Help.html", "de");
        write("de.lproj/GenericTabs/tab.png", "de");
        write("pt.lproj/Localizable.strings", R"("Songs" = "Músicas"; "Albums" = "Álbuns";)");
        write("pt-BR.lproj/Localizable.strings", R"x("Songs" = "Músicas (BR)";)x");
        write("Base.lproj/Localizable.strings", R"("Base only" = "from base"; "Albums" = "base Albums";)");
        write("Base.lproj/Main.storyboardc/Info.plist", "x");
        NSBundle::setMainBundlePath(kApp);
    }
    void TearDown() override {
        foundation::DeviceRoot::clearCurrent();
        foundation::DeviceProfile::reload();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void write(const std::string& relative, std::string_view contents) {
        fs::create_directories((app_ / relative).parent_path());
        std::ofstream(app_ / relative) << contents;
    }
    void setLanguage(const char* language) {
        ASSERT_TRUE(foundation::writePropertyList(PlistValue::Dictionary{{"Language", language}}, "/DeviceProfile.plist"));
        foundation::DeviceProfile::reload();
    }
    std::string app(std::string_view relative) { return std::string(kApp) + "/" + std::string(relative); }

    fs::path root_;
    fs::path app_;
};

}  // namespace

TEST_F(NSBundleTest, BundlesAreKeptPerFolderAndOnlyForFolders) {
    auto main = NSBundle::mainBundle();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->bundlePath(), kApp);
    EXPECT_EQ(main->resourcePath(), kApp);
    EXPECT_EQ(NSBundle::bundleWithPath("/Applications//Lumarc.app/"), main);
    EXPECT_EQ(NSBundle::bundleWithPath("/Applications/./x/../Lumarc.app"), main);

    EXPECT_FALSE(NSBundle::bundleWithPath("/Applications/Missing.app"));
    EXPECT_FALSE(NSBundle::bundleWithPath(app("Icon.png"))) << "a file is no bundle";
    EXPECT_FALSE(NSBundle::bundleWithPath("Applications/Lumarc.app")) << "relative";
    EXPECT_FALSE(NSBundle::bundleWithPath(""));

    // A bundle without Info.plist is still a bundle, with nothing to tell.
    auto settings = NSBundle::bundleWithPath(app("Settings.bundle"));
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->infoDictionary().empty());
    EXPECT_FALSE(settings->bundleIdentifier());
    EXPECT_EQ(settings->pathForResourceOfType("Root", "plist"), app("Settings.bundle/Root.plist"));

    // Another device root holds other folders.
    std::string t = (fs::temp_directory_path() / "bundle-other-XXXXXX").string();
    const fs::path other = ::mkdtemp(t.data());
    foundation::DeviceRoot::setCurrent(other);
    EXPECT_FALSE(NSBundle::mainBundle());
    foundation::DeviceRoot::setCurrent(root_);
    auto again = NSBundle::mainBundle();
    ASSERT_TRUE(again);
    EXPECT_NE(again, main) << "read afresh after the root changed";
    fs::remove_all(other);
}

TEST_F(NSBundleTest, InfoDictionaryAndItsLocalisedValues) {
    auto main = NSBundle::mainBundle();
    EXPECT_EQ(main->bundleIdentifier(), "com.example.lumarc");
    EXPECT_EQ(main->infoDictionary().size(), 4u);
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleShortVersionString"), PlistValue("1.2"));
    EXPECT_FALSE(main->objectForInfoDictionaryKey("Missing"));
    // English has an InfoPlist.strings with the name; German has none and shows the plain value.
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleName"), PlistValue("Lumarc EN"));
    setLanguage("de");
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleName"), PlistValue("Lumarc"));
}

TEST_F(NSBundleTest, ResourceLookupOrder) {
    auto main = NSBundle::mainBundle();
    struct Case { const char* language; const char* name; const char* type; const char* dir; std::optional<std::string> expected; };
    const Case cases[] = {
        {"en", "Icon", "png", "", app("Icon.png")},
        {"en", "Icon.png", "", "", app("Icon.png")},
        {"en", "Icon", ".png", "", app("Icon.png")},
        {"en", "icon", "png", "", std::nullopt},  // names are compared exactly
        {"en", "Settings", "bundle", "", app("Settings.bundle")},
        {"en", "InAppSettings", "bundle", "", std::nullopt},
        {"en", "Help", "html", "", app("en.lproj/Help.html")},
        {"de", "Help", "html", "", app("de.lproj/Help.html")},
        {"fr", "Help", "html", "", app("en.lproj/Help.html")},  // the development region
        {"en", "Main", "storyboardc", "", app("Base.lproj/Main.storyboardc")},
        {"de", "tab", "png", "GenericTabs", app("GenericTabs/tab.png")},  // top level comes first
        {"de", "tab", "png", "/GenericTabs/", app("GenericTabs/tab.png")},
        {"de", "Root", "plist", "Settings.bundle", app("Settings.bundle/Root.plist")},
        {"en", "tab", "png", "Missing", std::nullopt},
        {"en", "", "png", "", app("Icon.png")},  // no name: the first file of the type
        {"en", "", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        EXPECT_EQ(main->pathForResourceOfTypeInDirectory(c.name, c.type, c.dir), c.expected)
            << c.language << " " << c.name << "." << c.type << " in " << c.dir;
    }
    EXPECT_EQ(main->pathForResourceOfType("Help", "html"), app("en.lproj/Help.html"));

    // A localised sub-folder is found when the top has none.
    fs::remove_all(app_ / "GenericTabs");
    setLanguage("de");
    EXPECT_EQ(main->pathForResourceOfTypeInDirectory("tab", "png", "GenericTabs"), app("de.lproj/GenericTabs/tab.png"));
}

TEST_F(NSBundleTest, LocalisationFollowsTheDeviceLanguage) {
    auto main = NSBundle::mainBundle();
    EXPECT_EQ(main->localizations(), (std::vector<std::string>{"Base", "de", "en", "pt", "pt-BR"}));
    struct Case { const char* language; const char* chosen; std::vector<std::string> order; };
    const Case cases[] = {
        {"de", "de", {"de", "Base"}},
        {"de-AT", "de", {"de", "Base"}},
        {"DE", "de", {"de", "Base"}},
        {"German", "de", {"de", "Base"}},
        {"pt-BR", "pt-BR", {"pt-BR", "pt", "Base"}},
        {"pt_BR", "pt-BR", {"pt-BR", "pt", "Base"}},
        {"pt-PT", "pt", {"pt", "Base"}},
        {"fr", "en", {"en", "Base"}},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        EXPECT_EQ(main->preferredLocalization(), c.chosen) << c.language;
        EXPECT_EQ(main->localizationSearchOrder(), c.order) << c.language;
    }

    // Old folder names count as their codes; without the development region's folder the first
    // localisation by name serves; a bundle with no localisation has none.
    fs::create_directories(root_ / "Applications/Other.app/fr.lproj");
    fs::create_directories(root_ / "Applications/Other.app/English.lproj");
    fs::create_directories(root_ / "Applications/Third.app/fr.lproj");
    fs::create_directories(root_ / "Applications/Third.app/de.lproj");
    setLanguage("en-GB");
    EXPECT_EQ(NSBundle::bundleWithPath("/Applications/Other.app")->preferredLocalization(), "English");
    setLanguage("ja");
    EXPECT_EQ(NSBundle::bundleWithPath("/Applications/Third.app")->preferredLocalization(), "de");
    EXPECT_FALSE(NSBundle::bundleWithPath(app("Settings.bundle"))->preferredLocalization());
    EXPECT_TRUE(NSBundle::bundleWithPath(app("Settings.bundle"))->localizationSearchOrder().empty());
}

TEST_F(NSBundleTest, LocalizedStringsFallBackKeyByKey) {
    auto main = NSBundle::mainBundle();
    struct Case { const char* language; const char* key; std::optional<std::string_view> value; std::optional<std::string_view> table; const char* expected; };
    const Case cases[] = {
        {"de", "Songs", std::nullopt, std::nullopt, "Titel"},
        {"de", "Songs", "", "", "Titel"},  // an empty table name is the default table
        {"de", "Base only", std::nullopt, std::nullopt, "from base"},
        {"de", "Top", std::nullopt, std::nullopt, "top table"},
        {"de", "Only English", std::nullopt, std::nullopt, "Only English"},  // no German entry: the key
        {"de", "Missing", "Fallback", std::nullopt, "Fallback"},
        {"de", "Missing", "", std::nullopt, "Missing"},
        {"de", "", std::nullopt, std::nullopt, ""},
        {"pt-BR", "Songs", std::nullopt, std::nullopt, "Músicas (BR)"},
        {"pt-BR", "Albums", std::nullopt, std::nullopt, "Álbuns"},  // from "pt" before "Base"
        {"en", "Albums", std::nullopt, std::nullopt, "base Albums"},
        {"en", "Songs", std::nullopt, "Extra", "extra Songs"},
        {"de", "Songs", std::nullopt, "Extra", "Songs"},  // English has the table, German has not
        {"en", "Songs", "v", "NoSuchTable", "v"},
        {"fr", "Only English", std::nullopt, std::nullopt, "english"},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        EXPECT_EQ(main->localizedStringForKeyValueTable(c.key, c.value, c.table), c.expected)
            << c.language << " " << c.key;
    }
}

TEST_F(NSBundleTest, MalformedTableIsTreatedAsMissing) {
    write("de.lproj/Localizable.strings", R"("Songs" = "Titel" "Albums" = "Alben";)");
    setLanguage("de");
    EXPECT_EQ(NSBundle::mainBundle()->localizedStringForKeyValueTable("Songs", std::nullopt, std::nullopt), "top Songs");
    EXPECT_EQ(NSBundle::mainBundle()->localizedStringForKeyValueTable("Albums", std::nullopt, std::nullopt), "base Albums");
}

TEST_F(NSBundleTest, ConcurrentFirstLookupsAgree) {
    setLanguage("de");
    auto engine = NSBundle::bundleWithPath(kApp);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (engine->localizedStringForKeyValueTable("Songs", "Songs", std::nullopt) != "Titel") ++wrong;
                if (engine->localizedStringForKeyValueTable("Albums", std::nullopt, std::nullopt) != "Alben") ++wrong;
                if (NSBundle::mainBundle() != engine) ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
