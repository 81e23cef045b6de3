#include "app/AboutHooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicegen/AppBundle.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSBundle.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "support/TestDeviceRoot.h"
#include "ui/UIKit.h"

namespace {

namespace fs = std::filesystem;
using delvo::AboutViewController;
using foundation::NSUserDefaults;
using foundation::PlistValue;
using ui::NSIndexPath;
using Texts = std::vector<std::string>;

const std::string kApp(devicegen::kAppBundleDevicePath);

devicegen::DeviceOptions inLanguage(const std::string& language) {
    devicegen::DeviceOptions o;
    o.profile["Language"] = language;
    return o;
}

class AboutHooksTest : public ::testing::Test {
protected:
    explicit AboutHooksTest(const std::string& language = "en") : device_(inLanguage(language)) {
        std::string error;
        if (!devicegen::installAppBundle(device_.hostRoot(), devicegen::builtAppBundle(), &error)) {
            ADD_FAILURE() << "cannot install the application bundle: " << error;
        }
        app_ = device_.hostPath(kApp);
        foundation::NSBundle::setMainBundlePath(kApp);
        NSUserDefaults::resetStandardUserDefaults();
        lumarc::installAboutHooks();
    }
    ~AboutHooksTest() override {
        AboutViewController::setProductHooks(nullptr);
        ui::UIApplication::resetSharedApplication();
        NSUserDefaults::resetStandardUserDefaults();
    }

    static std::shared_ptr<AboutViewController> page(std::int64_t displayId) {
        auto p = AboutViewController::initWithStyleAndDisplayId(ui::UITableViewStyle::Grouped, displayId);
        p->view();
        return p;
    }
    std::string setting(const std::string& file, const std::string& key) const {
        auto settings = foundation::readPropertyListAtHostPath(app_ / (file + ".plist"));
        const PlistValue* value = settings ? settings->objectForKey(key) : nullptr;
        EXPECT_TRUE(value && value->isString()) << key << " in " << file;
        return value && value->isString() ? *value->asString() : std::string();
    }
    // Sends the button callback as the settings screen does for a row with this key.
    void tapButton(const std::string& key) {
        auto root = page(AboutViewController::kRootPage);
        kit::SettingsSpecifier button(PlistValue::Dictionary{{"Type", "IASKButtonSpecifier"}, {"Key", key}});
        root->settingsViewControllerButtonTappedForSpecifier(*root->appSettingsViewController(), button);
    }
    static std::optional<std::string> searchUrl() {
        return NSUserDefaults::standardUserDefaults()->stringForKey(lumarc::kSearchUrlKey);
    }

    dispatch::TestMainLoop loop_;
    testsupport::TestDeviceRoot device_;
    fs::path app_;
};

const Texts kFAQ = {
    "Q: Does this work with iTunes Match? \n\nA: Yes, this app has been tested with iTunes Match and can work with "
    "both local and iCloud music.",
    "Q: Will changes sync back to my computer via iTunes? \n\nA: This depends on the music, but in general don't "
    "expect the changes to sync back via iTunes.",
    "Q: Why were the changes I made with this app deleted? \n\nA: This may happen after a sync where the music is "
    "updated, either via iTunes or iCloud (for example, when you download a song from iCloud, the database entry for "
    "this song is updated). To prevent this from happening, use selective sync in iTunes.",
    "Q: Why isn't the album artwork for individual songs in an album always updated when I change the album itself? "
    "\n\nA: If the artwork for the album and the songs are identical, then changing one will change the other. If "
    "however they are different (or don't have artwork), then you have to change album and song artwork "
    "individually.",
    "Q: Why is the artwork displayed sometimes small, sometimes large? \n\nA: This may happen when the images are "
    "downloaded from Apple's cloud servies, that first a smaller image is displayed while the larger is downloaded. "
    "It doesn't affect your music library, however.",
};

TEST_F(AboutHooksTest, DescriptionFAQAndShareTextsOfTheProduct) {
    auto description = page(AboutViewController::kDescriptionPage);
    EXPECT_EQ(description->title(), "Lumarc");
    EXPECT_EQ(description->texts(),
              (Texts{"Lumarc can change album, artist and song artwork. You can also change multiple items at once by "
                     "using the action button at the top right, or by pressing and holding an item to switch between "
                     "single and multiple selection modes.",
                     "Meant for personal use only: please be aware of possible copyrights when using this app.",
                     setting("ProductTexts", "CreditsText"), setting("ProductTexts", "CopyrightText")}));

    EXPECT_EQ(page(AboutViewController::kFAQPage)->texts(), kFAQ) << "no engine entry for this product";

    // Every page carries the share text, with the bundle identifier at the end of the store's address.
    auto share = page(AboutViewController::kSharePage);
    ASSERT_TRUE(share->shareText());
    std::string want = setting("ProductTexts", "ShareText");
    want.replace(want.find("%@"), 2, "net.delvo.lumarc");
    EXPECT_EQ(*share->shareText(), want);
    EXPECT_EQ(share->shareText()->substr(share->shareText()->size() - 16), "net.delvo.lumarc");

    // A page loaded again starts from fresh lists: nothing accumulates.
    auto again = page(AboutViewController::kFAQPage);
    again->setTexts();
    EXPECT_EQ(again->FAQTexts(), kFAQ);
    EXPECT_EQ(again->aboutTexts().size(), 4u);
}

class AboutHooksInGermanTest : public AboutHooksTest {
protected:
    AboutHooksInGermanTest() : AboutHooksTest("de") {
        fs::create_directories(app_ / "de.lproj");
        std::ofstream(app_ / "de.lproj/Localizable.strings")
            << "\"%@ can change album, artist and song artwork. You can also change multiple items at once by using "
               "the action button at the top right, or by pressing and holding an item to switch between single and "
               "multiple selection modes.\" = \"Mit %@ ändern Sie Cover.\";\n"
            << "\"Q: Does this work with iTunes Match? \\n\\nA: Yes, this app has been tested with iTunes Match and "
               "can work with both local and iCloud music.\" = \"F: iTunes Match? \\n\\nA: Ja.\";\n";
    }
};

TEST_F(AboutHooksInGermanTest, TranslatedTextsShowTranslatedAndTheOthersInEnglish) {
    auto description = page(AboutViewController::kDescriptionPage);
    ASSERT_FALSE(description->texts().empty());
    EXPECT_EQ(description->texts()[0], "Mit Lumarc ändern Sie Cover.") << "the name goes into the translation";
    auto faq = page(AboutViewController::kFAQPage)->texts();
    ASSERT_EQ(faq.size(), kFAQ.size());
    EXPECT_EQ(faq[0], "F: iTunes Match? \n\nA: Ja.");
    EXPECT_EQ(faq[1], kFAQ[1]);
}

TEST_F(AboutHooksTest, SearchButtonsStoreTheirServicesTemplate) {
    const std::string google = setting("SearchServices", "ButtonUseGoogle") + "/search?tbm=isch&q=%@";
    const std::string coverlandia = setting("SearchServices", "ButtonUseCoverlandia") + "/search?q=%@";
    const std::string aae = setting("SearchServices", "ButtonUseAAE") + "/covers.php?q=%@";
    EXPECT_EQ(google.rfind("https://", 0), 0u);
    EXPECT_EQ(coverlandia.rfind("http://", 0), 0u);
    EXPECT_EQ(aae.rfind("http://", 0), 0u);

    struct Case {
        Texts taps;
        std::optional<std::string> stored;
    };
    const std::vector<Case> cases = {
        {{"ButtonUseGoogle"}, google},
        {{"ButtonUseCoverlandia"}, coverlandia},
        {{"ButtonUseGoogle", "ButtonUseAAE"}, aae},
        {{"ButtonUseAAE", "ButtonSomethingElse"}, aae},
        {{"ButtonSomethingElse"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taps.back());
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(lumarc::kSearchUrlKey);
        for (const auto& key : c.taps) tapButton(key);
        EXPECT_EQ(searchUrl(), c.stored);
        auto stored = NSUserDefaults::persistentDomainForName("net.delvo.lumarc");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->count(lumarc::kSearchUrlKey), c.stored ? 1u : 0u) << "written to storage";
    }
}

TEST_F(AboutHooksTest, ServiceWithoutABuildSettingStoresNothing) {
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(
        PlistValue::Dictionary{{"ButtonUseGoogle", "https://images.example"}}, app_ / "SearchServices.plist"));
    tapButton("ButtonUseGoogle");
    tapButton("ButtonUseAAE");
    EXPECT_EQ(searchUrl(), "https://images.example/search?tbm=isch&q=%@");
    fs::remove(app_ / "SearchServices.plist");
    tapButton("ButtonUseCoverlandia");
    EXPECT_EQ(searchUrl(), "https://images.example/search?tbm=isch&q=%@");
    EXPECT_EQ(lumarc::AboutHooks::searchTemplateForButton("ButtonUseGoogle"), std::nullopt);
}

TEST_F(AboutHooksTest, TheSettingsScreensButtonRowChoosesTheService) {
    auto root = page(AboutViewController::kRootPage);
    auto nav = ui::UINavigationController::initWithRootViewController(root);
    auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();

    ASSERT_TRUE(ui::EventInjection::tapRow(*root->tableView(), NSIndexPath(0, AboutViewController::kSettingsPage)));
    ASSERT_EQ(nav->topViewController(), root->appSettingsViewController());
    auto settings = root->appSettingsViewController();
    auto table = settings->tableView();
    const auto last = table->numberOfSections() - 1;
    ASSERT_GE(last, 0);
    ASSERT_TRUE(ui::EventInjection::tapRow(*table, NSIndexPath(last, table->numberOfRowsInSection(last) - 1)));
    EXPECT_EQ(searchUrl(), setting("SearchServices", "ButtonUseAAE") + "/covers.php?q=%@");
}

}  // namespace
