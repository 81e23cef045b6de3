// The assembled application bundle, read through the platform as the application reads it: every
// property list, string table and image must parse, and the settings and texts the screens look up
// must be there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSURL.h"
#include "foundation/PropertyList.h"
#include "foundation/StringTable.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "imagegen/Catalogue.h"
#include "support/TestDeviceRoot.h"

namespace fs = std::filesystem;
using foundation::NSBundle;
using foundation::PlistValue;

namespace {

constexpr const char* kApp = "/Applications/Lumarc.app";

fs::path assembledBundle() {
    const char* env = std::getenv("LUMARC_BUILD_DIR");
    const fs::path build = env && *env ? fs::path(env) : fs::read_symlink("/proc/self/exe").parent_path() / "../..";
    return (build / "Lumarc.app").lexically_normal();
}

// Device paths of the bundle's files with the given extension, by name.
std::vector<std::string> filesEndingWith(const std::string& extension) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(assembledBundle())) {
        if (entry.is_regular_file() && entry.path().extension() == extension) {
            found.push_back(std::string(kApp) + "/" + entry.path().lexically_relative(assembledBundle()).string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A catalogued image's place in the bundle: its path below the resource folder it comes from.
std::string bundlePathOf(const std::string& sourcePath) {
    for (std::string prefix : {"app/resources/", "DelvoEngine/resources/"}) {
        if (sourcePath.starts_with(prefix)) return std::string(kApp) + "/" + sourcePath.substr(prefix.size());
    }
    return sourcePath;
}

const PlistValue* find(const PlistValue::Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

std::string stringOf(const PlistValue::Dictionary& d, const std::string& key) {
    const PlistValue* v = find(d, key);
    return v && v->asString() ? *v->asString() : std::string();
}

// One device with a copy of the assembled bundle for the whole suite (the engine bundle and the
// image cache are kept per process).
class BundleResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        device_ = std::make_unique<testsupport::TestDeviceRoot>();
        ASSERT_TRUE(fs::is_directory(assembledBundle())) << assembledBundle() << " is not built";
        fs::copy(assembledBundle(), device_->hostPath("/Applications") / "Lumarc.app", fs::copy_options::recursive);
        NSBundle::setMainBundlePath(kApp);
    }
    static void TearDownTestSuite() { device_.reset(); }

    static PlistValue::Dictionary plist(const std::string& relative) {
        auto d = foundation::dictionaryWithContentsOfFile(std::string(kApp) + "/" + relative);
        EXPECT_TRUE(d) << relative;
        return d ? *d : PlistValue::Dictionary{};
    }
    static foundation::StringTable table(const std::string& relative) {
        auto t = foundation::StringTable::tableWithContentsOfFile(std::string(kApp) + "/" + relative);
        EXPECT_TRUE(t) << relative;
        return t ? *t : foundation::StringTable{};
    }

    static inline std::unique_ptr<testsupport::TestDeviceRoot> device_;
};

TEST_F(BundleResourcesTest, EveryPropertyListParses) {
    const auto plists = filesEndingWith(".plist");
    EXPECT_GE(plists.size(), 6u);
    for (const auto& path : plists) EXPECT_TRUE(foundation::dictionaryWithContentsOfFile(path)) << path;
}

TEST_F(BundleResourcesTest, EveryStringTableParsesAndEnglishTextsAreTheirOwnKeys) {
    const auto tables = filesEndingWith(".strings");
    EXPECT_EQ(tables.size(), 3u);
    for (const auto& path : tables) {
        auto t = foundation::StringTable::tableWithContentsOfFile(path);
        ASSERT_TRUE(t) << path;
        EXPECT_GT(t->count(), 0u) << path;
        if (path.find("/en.lproj/") == std::string::npos) continue;
        for (const auto& [key, value] : t->entries()) EXPECT_EQ(value, key) << path;
    }
}

TEST_F(BundleResourcesTest, EveryImageDecodesAtItsSizeAndShowsSomething) {
    std::set<std::string> catalogued;
    for (const auto& spec : imagegen::catalogue()) {
        for (int scale : imagegen::kScales) {
            const std::string path = bundlePathOf(imagegen::fileNameAtScale(spec, scale));
            catalogued.insert(path);
            auto data = foundation::dataWithContentsOfFile(path);
            ASSERT_TRUE(data) << path;
            auto image = graphics::UIImage::imageWithData(*data);
            ASSERT_TRUE(image) << path;
            EXPECT_EQ(image->CGImage()->width(), static_cast<int>(spec.size.width) * scale) << path;
            EXPECT_EQ(image->CGImage()->height(), static_cast<int>(spec.size.height) * scale) << path;
            int covered = 0;
            for (int y = 0; y < image->CGImage()->height(); ++y) {
                for (int x = 0; x < image->CGImage()->width(); ++x) covered += (image->CGImage()->pixelAt(x, y) >> 24) > 0x80;
            }
            EXPECT_GT(covered, image->CGImage()->width() * image->CGImage()->height() / 20) << path << " is almost empty";
        }
    }
    for (const auto& path : filesEndingWith(".png")) EXPECT_TRUE(catalogued.count(path)) << path << " is not drawn by imagegen";
}

TEST_F(BundleResourcesTest, ImagesLoadByTheNamesTheScreensUse) {
    // The device has a screen of scale 2: the "@2x" files are taken.
    for (const char* name : {"841-music-playlist", "895-user-group", "898-music-note", "724-info",
                             "841-music-playlist-selected", "895-user-group-selected", "898-music-note-selected",
                             "724-info-selected"}) {
        auto image = graphics::UIImage::imageNamed(name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->size().width, 30) << name;
        EXPECT_EQ(image->scale(), 2) << name;
    }
    for (const char* name : {"739-question", "731-cloud-download"}) EXPECT_TRUE(graphics::UIImage::imageNamed(name)) << name;
    auto icon = graphics::UIImage::imageNamed("Icon.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size().width, 57);

    auto main = NSBundle::mainBundle();
    ASSERT_TRUE(main);
    auto enginePath = main->pathForResourceOfType("DelvoEngine", "bundle");
    ASSERT_TRUE(enginePath);
    auto engine = NSBundle::bundleWithPath(*enginePath);
    ASSERT_TRUE(engine);
    for (const char* name : {"708-search", "710-folder", "724-info", "1100-list-2", "708-search-selected",
                             "710-folder-selected", "724-info-selected", "1100-list-2-selected"}) {
        auto path = engine->pathForResourceOfTypeInDirectory(name, "png", "GenericTabs");
        ASSERT_TRUE(path) << name;
        auto image = graphics::UIImage::imageWithContentsOfFile(*path);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->scale(), 2) << name;
    }
}

TEST_F(BundleResourcesTest, SettingsBundleHoldsTheProductsSettings) {
    const auto root = plist("Settings.bundle/Root.plist");
    const PlistValue* specifiers = find(root, "PreferenceSpecifiers");
    ASSERT_TRUE(specifiers && specifiers->asArray());
    const auto titles = table("Settings.bundle/en.lproj/Root.strings");

    std::map<std::string, PlistValue::Dictionary> byKey;
    for (const auto& entry : *specifiers->asArray()) {
        ASSERT_TRUE(entry.asDictionary());
        const auto& d = *entry.asDictionary();
        EXPECT_FALSE(stringOf(d, "Type").empty());
        EXPECT_FALSE(stringOf(d, "Title").empty());
        for (const char* text : {"Title", "FooterText"}) {
            if (find(d, text)) {
                EXPECT_TRUE(titles.lookup(stringOf(d, text))) << stringOf(d, text);
            }
        }
        if (find(d, "Key")) {
            EXPECT_TRUE(byKey.emplace(stringOf(d, "Key"), d).second) << stringOf(d, "Key") << " twice";
        }
    }

    struct Expected {
        const char* key;
        const char* type;
        std::optional<bool> defaultValue;
    };
    const Expected expected[] = {
        {"switchJustMusic", "PSToggleSwitchSpecifier", false},
        {"switchMissingArtwork", "PSToggleSwitchSpecifier", true},
        {"searchUrl", "PSTextFieldSpecifier", std::nullopt},
        {"ButtonUseGoogle", "IASKButtonSpecifier", std::nullopt},
        {"ButtonUseCoverlandia", "IASKButtonSpecifier", std::nullopt},
        {"ButtonUseAAE", "IASKButtonSpecifier", std::nullopt},
    };
    EXPECT_EQ(byKey.size(), std::size(expected)) << "no other settings (no ringtone slider in this product)";
    for (const auto& e : expected) {
        ASSERT_TRUE(byKey.count(e.key)) << e.key;
        const auto& d = byKey[e.key];
        EXPECT_EQ(stringOf(d, "Type"), e.type) << e.key;
        const PlistValue* value = find(d, "DefaultValue");
        EXPECT_EQ(value != nullptr, e.defaultValue.has_value()) << e.key;
        if (value && e.defaultValue) {
            EXPECT_EQ(value->kind(), PlistValue::Kind::Boolean) << e.key;
            EXPECT_EQ(value->boolValue(), *e.defaultValue) << e.key;
        }
    }
}

TEST_F(BundleResourcesTest, TheProductsTextsAreInTheMainTable) {
    const auto texts = table("en.lproj/Localizable.strings");
    std::vector<std::string> keys = {
        "Albums", "Artists", "Songs", "About", "<Unknown>", "Change Artwork \n%@\n%@", "Cancel",
        "Choose from Photo Library", "Use Web Search", "Delete Artwork", "Action", "%@ (%i selected)",
        "Single selection", "Multiple selection", "Select all", "Select none", "Really remove all lyrics?",
        "Operation not yet supported", "Missing setting",
        "There is no URL for search stored in the settings. Please enter one as explained in the settings and try again.",
        "OK", "Meant for personal use only: please be aware of possible copyrights when using this app.",
        "Q: Does this work with iTunes Match? \n\nA: Yes, this app has been tested with iTunes Match and can work with "
        "both local and iCloud music.",
    };
    const auto product = plist("ProductTexts.plist");
    for (const char* key : {"CreditsText", "CopyrightText", "ShareText"}) {
        ASSERT_FALSE(stringOf(product, key).empty()) << key;
        keys.push_back(stringOf(product, key));
    }
    const std::string share = stringOf(product, "ShareText");
    EXPECT_EQ(share.find("%@"), share.rfind("%@")) << "one place for the bundle identifier";
    EXPECT_TRUE(share.ends_with("/package/%@"));
    keys.push_back(stringOf(plist("DelvoEngine.bundle/ProductFamily.plist"), "EngineCreditsText"));
    for (const auto& key : keys) EXPECT_TRUE(texts.lookup(key)) << key;
}

TEST_F(BundleResourcesTest, EngineTextsAndProductFamilySettings) {
    const auto texts = table("DelvoEngine.bundle/en.lproj/Localizable.strings");
    const auto family = plist("DelvoEngine.bundle/ProductFamily.plist");
    std::vector<std::string> keys = {"Apps", "Files", "Queue", "About", "FAQ", "More help", "Share", "Settings",
                                     "Version %@", "About %@", "Delvo Apps",
                                     "For major problems, please use the contact form in Cydia. ",
                                     "Mail not configured", "OK", "Loading %@", "%@\n%i of %i"};
    keys.push_back(stringOf(family, "HelpForumText"));
    keys.push_back(stringOf(family, "HelpDonationText"));
    for (const auto& key : keys) EXPECT_TRUE(texts.lookup(key)) << key;

    for (const char* key : {"HelpForumAddress", "HelpSocialText", "HelpSocialAddress", "HelpWebPageAddress",
                            "HelpDonationAddress", "PackageRepositoryAddress"}) {
        EXPECT_FALSE(stringOf(family, key).empty()) << key;
    }
    for (const char* key : {"HelpForumAddress", "HelpSocialAddress", "HelpWebPageAddress", "HelpDonationAddress"}) {
        auto url = foundation::NSURL::URLWithString(stringOf(family, key));
        EXPECT_TRUE(url && url->host()) << key;
    }

    auto engine = NSBundle::bundleWithPath(std::string(kApp) + "/DelvoEngine.bundle");
    ASSERT_TRUE(engine);
    const PlistValue* products = find(family, "Products");
    ASSERT_TRUE(products && products->asArray());
    const std::vector<std::string> names = {"Tamble", "Tamble+", "Orrin", "Pellam", "Lumarc", "Cadro", "Miltch", "Brevan"};
    ASSERT_EQ(products->asArray()->size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE((*products->asArray())[i].asDictionary());
        const auto& p = *(*products->asArray())[i].asDictionary();
        EXPECT_EQ(stringOf(p, "Name"), names[i]);
        EXPECT_TRUE(stringOf(p, "Description").starts_with(names[i])) << names[i];
        EXPECT_TRUE(engine->pathForResourceOfTypeInDirectory(stringOf(p, "Icon"), "png", "OtherAppIcons")) << names[i];
        EXPECT_TRUE(stringOf(p, "PackageAddress").starts_with("cydia://package/")) << names[i];
    }
}

TEST_F(BundleResourcesTest, SearchServicesAreASchemeAndHostEach) {
    const auto services = plist("SearchServices.plist");
    const struct {
        const char* button;
        const char* scheme;
        const char* pathAndQuery;
    } expected[] = {
        {"ButtonUseGoogle", "https", "/search?tbm=isch&q=%@"},
        {"ButtonUseCoverlandia", "http", "/search?q=%@"},
        {"ButtonUseAAE", "http", "/covers.php?q=%@"},
    };
    EXPECT_EQ(services.size(), std::size(expected));
    for (const auto& e : expected) {
        const std::string base = stringOf(services, e.button);
        auto url = foundation::NSURL::URLWithString(base);
        ASSERT_TRUE(url) << e.button;
        EXPECT_EQ(url->scheme(), e.scheme) << e.button;
        EXPECT_TRUE(url->host() && !url->host()->empty()) << e.button;
        EXPECT_EQ(url->path(), "") << e.button << ": the path is fixed by the template";
        // The template made from it is a valid address once the query is in.
        auto search = foundation::NSURL::URLWithString(base + std::string(e.pathAndQuery).replace(
                                                                  std::string(e.pathAndQuery).find("%@"), 2, "Abbey%20Road"));
        EXPECT_TRUE(search) << e.button;
    }
}

}  // namespace
