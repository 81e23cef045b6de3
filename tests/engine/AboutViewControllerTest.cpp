#include "DelvoEngine/AboutViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicegen/AppBundle.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSBundle.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "graphics/NSStringDrawing.h"
#include "graphics/UIFont.h"
#include "support/TestDeviceRoot.h"
#include "ui/SLComposeViewController.h"
#include "ui/UIKit.h"

namespace {

namespace fs = std::filesystem;
using delvo::AboutViewController;
using foundation::NSUserDefaults;
using foundation::PlistValue;
using ui::NSIndexPath;

using Texts = std::vector<std::string>;

// A product's hooks that mark what they add, and record the button taps.
struct MarkingHooks : delvo::AboutProductHooks {
    void setTextsHelper(AboutViewController& page) override {
        ++textCalls;
        EXPECT_EQ(page.aboutTexts().size(), 0u) << "the engine hands over fresh lists";
        page.aboutTexts().push_back("Product description");
        page.aboutTexts().push_back("Product credits");
        page.FAQTexts().push_back("Product question");
        page.setShareText("Shared words");
    }
    void settingsViewControllerButtonTappedForSpecifier(AboutViewController& page, kit::AppSettingsViewController&,
                                                        const kit::SettingsSpecifier& specifier) override {
        buttons.push_back(specifier.key().value_or("(none)"));
        buttonPages.push_back(page.displayId());
    }
    int textCalls = 0;
    Texts buttons;
    std::vector<std::int64_t> buttonPages;
};

devicegen::DeviceOptions deviceOptions(const std::string& version, bool socialAccounts) {
    devicegen::DeviceOptions o;
    o.systemVersion = version;
    o.profile["FacebookAccount"] = socialAccounts;
    o.profile["TwitterAccount"] = socialAccounts;
    return o;
}

class AboutViewControllerTest : public ::testing::Test {
protected:
    explicit AboutViewControllerTest(const std::string& version = "9.3", bool socialAccounts = true)
        : device_(deviceOptions(version, socialAccounts)) {
        std::string error;
        if (!devicegen::installAppBundle(device_.hostRoot(), devicegen::builtAppBundle(), &error)) {
            ADD_FAILURE() << "cannot install the application bundle: " << error;
        }
        app_ = device_.hostPath(devicegen::kAppBundleDevicePath);
        foundation::NSBundle::setMainBundlePath(std::string(devicegen::kAppBundleDevicePath));
        NSUserDefaults::resetStandardUserDefaults();
        AboutViewController::setProductHooks(hooks_);
    }
    ~AboutViewControllerTest() override {
        AboutViewController::setProductHooks(nullptr);
        ui::UIApplication::resetSharedApplication();
        NSUserDefaults::resetStandardUserDefaults();
    }

    void setBundleName(const std::string& name) {
        auto info = foundation::readPropertyListAtHostPath(app_ / "Info.plist");
        ASSERT_TRUE(info && info->isDictionary());
        (*info->asDictionary())["CFBundleName"] = name;
        ASSERT_TRUE(foundation::writePropertyListAtHostPath(*info, app_ / "Info.plist"));
        // Bundles are kept per path: a new device root would be needed to see the change otherwise.
        useCopyNamed(name);
    }
    // Moves the installed bundle to a path of its own, so that nothing cached for another bundle shows.
    void useCopyNamed(const std::string& name) {
        const std::string devicePath = "/Applications/" + name + " copy.app";
        fs::rename(app_, device_.hostPath("/Applications") / (name + " copy.app"));
        app_ = device_.hostPath(devicePath);
        foundation::NSBundle::setMainBundlePath(devicePath);
    }

    // A page with its view loaded (its rows built).
    static std::shared_ptr<AboutViewController> page(std::int64_t displayId) {
        auto p = AboutViewController::initWithStyleAndDisplayId(ui::UITableViewStyle::Grouped, displayId);
        p->view();
        return p;
    }
    // The root page as the About tab, in a visible window.
    std::shared_ptr<AboutViewController> showRoot() {
        auto root = page(AboutViewController::kRootPage);
        nav_ = ui::UINavigationController::initWithRootViewController(root);
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        return root;
    }
    std::shared_ptr<AboutViewController> top() const {
        return std::dynamic_pointer_cast<AboutViewController>(nav_->topViewController());
    }
    static ui::CGFloat height(AboutViewController& p, ui::NSInteger row) {
        return p.tableViewHeightForRowAtIndexPath(*p.tableView(), NSIndexPath(0, row));
    }
    const std::vector<std::string>& opened() const { return ui::UIApplication::sharedApplication()->openedURLs(); }

    dispatch::TestMainLoop loop_;
    testsupport::TestDeviceRoot device_;
    fs::path app_;
    std::shared_ptr<MarkingHooks> hooks_ = std::make_shared<MarkingHooks>();
    std::shared_ptr<ui::UINavigationController> nav_;
    std::shared_ptr<ui::UIWindow> window_;
};

TEST_F(AboutViewControllerTest, EachDisplayNumberHasItsTitleAndRows) {
    const auto family = foundation::dictionaryWithContentsOfFile(
        std::string(devicegen::kAppBundleDevicePath) + "/DelvoEngine.bundle/ProductFamily.plist");
    ASSERT_TRUE(family);
    auto familyText = [&](const char* key) { return *family->at(key).asString(); };
    struct Case {
        std::int64_t displayId;
        std::optional<std::string> title;
        Texts rows;  // empty for the products page, checked on its own
    };
    const std::vector<Case> cases = {
        {0, "About", {"Lumarc Version 1.0", "About Lumarc", "FAQ", "More help", "Delvo Apps", "Share", "Settings"}},
        {1, "Lumarc", {"Product description", "Product credits"}},
        {2, "FAQ", {"Product question"}},
        {3,
         "More help",
         {familyText("HelpForumText"),
          "For major problems, please use the contact form in Cydia. Please check the FAQ before asking general "
          "questions. I am not able to reply to all messages.",
          familyText("HelpSocialText"), familyText("HelpWebPageAddress"), familyText("HelpDonationText")}},
        {4, std::nullopt, {}},
        {5, "Share", {"Facebook", "Twitter"}},
        {6, "Settings", {}},
        {7, std::nullopt, {}},
        {-1, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "display " << c.displayId);
        auto p = page(c.displayId);
        EXPECT_EQ(p->displayId(), c.displayId);
        EXPECT_EQ(p->title(), c.title);
        if (c.displayId == AboutViewController::kProductsPage) continue;
        EXPECT_EQ(p->texts(), c.rows);
        EXPECT_EQ(p->tableView()->numberOfRowsInSection(0), static_cast<ui::NSInteger>(c.rows.size()));
        EXPECT_EQ(bool(p->appSettingsViewController()), c.displayId == 0) << "only the root page has the settings";
        // Every page runs the product's hook and keeps what it gave.
        EXPECT_EQ(p->shareText(), "Shared words");
        EXPECT_EQ(p->aboutTexts(), (Texts{"Product description", "Product credits"}));
        EXPECT_EQ(p->commonLicenseText(), familyText("EngineCreditsText"));
    }
    EXPECT_EQ(hooks_->textCalls, static_cast<int>(cases.size()));
}

TEST_F(AboutViewControllerTest, ProductsPageListsTheFamilyWithIconsFromTheEngineBundle) {
    // One icon missing: its row keeps its place and shows no image.
    fs::remove(app_ / "DelvoEngine.bundle/OtherAppIcons/Cadro.png");
    fs::remove(app_ / "DelvoEngine.bundle/OtherAppIcons/Cadro@2x.png");
    auto root = showRoot();
    root->tableView()->tapRowAtIndexPath(NSIndexPath(0, 4));
    auto products = top();
    ASSERT_TRUE(products);
    ASSERT_EQ(products->texts().size(), 8u);
    ASSERT_EQ(products->images().size(), 8u);
    EXPECT_NE(products->texts()[4].find("Lumarc"), std::string::npos);
    EXPECT_EQ(products->images()[0], std::string(devicegen::kAppBundleDevicePath) + "/DelvoEngine.bundle/OtherAppIcons/Tamble.png");
    EXPECT_EQ(products->images()[5], "") << "Cadro's icon is missing";

    auto table = products->tableView();
    auto tamble = table->cellForRowAtIndexPath(NSIndexPath(0, 0));
    ASSERT_TRUE(tamble);
    EXPECT_TRUE(tamble->imageView()->image());
    EXPECT_EQ(tamble->imageView()->layer().cornerRadius(), 10.0);
    EXPECT_TRUE(tamble->imageView()->layer().masksToBounds());
    EXPECT_EQ(tamble->accessoryType(), ui::UITableViewCellAccessoryType::None);
    EXPECT_EQ(tamble->textLabel()->numberOfLines(), 0);
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath(0, 5), ui::UITableViewScrollPosition::Top, false);
    auto cadro = table->cellForRowAtIndexPath(NSIndexPath(0, 5));
    ASSERT_TRUE(cadro);
    EXPECT_FALSE(cadro->imageView()->image());

    // Each row opens its product's page in the package manager.
    table->tapRowAtIndexPath(NSIndexPath(0, 4));
    EXPECT_EQ(opened(), Texts{"cydia://package/net.delvo.lumarc"});
}

TEST_F(AboutViewControllerTest, RootPageHasNoSettingsRowWithoutASettingsBundle) {
    fs::remove_all(app_ / "Settings.bundle");
    auto root = page(0);
    EXPECT_EQ(root->texts().size(), 6u);
    EXPECT_EQ(root->texts().back(), "Share");

    // The in-app bundle counts too.
    fs::create_directories(app_ / "InAppSettings.bundle");
    EXPECT_EQ(page(0)->texts().back(), "Settings");
}

TEST_F(AboutViewControllerTest, OnlyTheQueueProductsShowTheQueueQuestionFirst) {
    const std::string queue = "Q: What's up with this queue thing?";
    for (const std::string name : {"Orrin", "Tamble+", "Tamble"}) {
        SCOPED_TRACE(name);
        setBundleName(name);
        auto faq = page(AboutViewController::kFAQPage);
        const bool hasQueue = name != "Tamble";
        ASSERT_EQ(faq->texts().size(), hasQueue ? 2u : 1u);
        EXPECT_EQ(faq->texts()[0].rfind(queue, 0) == 0, hasQueue);
        EXPECT_EQ(faq->texts().back(), "Product question");
        EXPECT_EQ(page(AboutViewController::kDescriptionPage)->title(), name);
    }
}

TEST_F(AboutViewControllerTest, RowHeightsFollowTheMeasuredText) {
    const std::string oneLine = "Short";
    const std::string long_ =
        "A text long enough to wrap onto several lines when it is laid out in three hundred points at twenty points.";
    auto root = page(0);
    auto faq = page(AboutViewController::kFAQPage);
    auto products = page(AboutViewController::kProductsPage);
    for (auto& p : {root, faq, products}) p->setTexts(Texts{oneLine, long_});

    EXPECT_EQ(height(*root, 0), 44.0);
    EXPECT_EQ(height(*root, 1), 44.0) << "the root page ignores the text";
    EXPECT_EQ(height(*root, 2), 0.0) << "a row beyond the texts";

    const auto font = graphics::UIFont::systemFontOfSize(20);
    const double line = graphics::sizeWithFontConstrainedToSizeLineBreakMode(
                            oneLine, font, {300, graphics::CGFLOAT_MAX}, graphics::NSLineBreakMode::ByWordWrapping)
                            .height;
    EXPECT_GT(line, 0.0);
    EXPECT_EQ(height(*faq, 0), line + 20.0);
    EXPECT_EQ(height(*products, 0) - height(*faq, 0), 15.0);
    EXPECT_GT(height(*faq, 1), height(*faq, 0) + line) << "a wrapped text takes more lines";
    EXPECT_EQ(height(*faq, 2), 0.0);
}

TEST_F(AboutViewControllerTest, SliderValuesRoundToTheStoredRingtoneDuration) {
    struct Case {
        double slider;
        PlistValue stored;
    };
    const std::vector<Case> cases = {
        {59.5, "Full length"}, {59.4, 59}, {60.4, "Full length"}, {60.5, 61}, {60.0, "Full length"}, {0.5, 1}, {-0.5, -1},
    };
    auto root = page(0);
    auto other = page(AboutViewController::kHelpPage);
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto post = [](const std::string& key, PlistValue value) {
        foundation::NSNotificationCenter::defaultCenter().postNotificationNameObjectUserInfo(
            kit::kAppSettingChanged, foundation::NotificationObject(key), PlistValue::Dictionary{{key, value}});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        post("ringtoneDurationSlider", c.slider);
        EXPECT_EQ(defaults->objectForKey("ringtoneDurationValue"), c.stored);
    }
    // Another key, or a notification without the key as its object, leaves the value alone.
    post("searchUrl", 12.0);
    foundation::NSNotificationCenter::defaultCenter().postNotificationNameObjectUserInfo(
        kit::kAppSettingChanged, {}, PlistValue::Dictionary{{"ringtoneDurationSlider", 3.0}});
    EXPECT_EQ(defaults->objectForKey("ringtoneDurationValue"), PlistValue(-1));

    // A page that is gone no longer observes.
    root.reset();
    other.reset();
    post("ringtoneDurationSlider", 7.0);
    EXPECT_EQ(defaults->objectForKey("ringtoneDurationValue"), PlistValue(-1));
}

TEST_F(AboutViewControllerTest, RootRowsPushTheirPagesAndTheSettingsScreen) {
    auto root = showRoot();
    auto table = root->tableView();

    auto header = table->cellForRowAtIndexPath(NSIndexPath(0, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->textLabel()->text(), "Lumarc Version 1.0");
    EXPECT_TRUE(header->imageView()->image()) << "the application's icon";
    EXPECT_EQ(header->accessoryType(), ui::UITableViewCellAccessoryType::None);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 3))->accessoryType(),
              ui::UITableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 3))->selectionStyle(), ui::UITableViewCellSelectionStyle::Blue);

    table->tapRowAtIndexPath(NSIndexPath(0, 0));
    EXPECT_EQ(nav_->viewControllers().size(), 1u) << "the header does nothing";

    for (std::int64_t row = 1; row <= 5; ++row) {
        SCOPED_TRACE(row);
        table->tapRowAtIndexPath(NSIndexPath(0, row));
        ASSERT_TRUE(top());
        EXPECT_EQ(top()->displayId(), row);
        EXPECT_EQ(top()->tableView()->style(), ui::UITableViewStyle::Grouped);
        nav_->popViewControllerAnimated(false);
    }

    // The settings screen: the root page's own, without a Done button, with the root page as delegate.
    table->tapRowAtIndexPath(NSIndexPath(0, 6));
    auto settings = std::dynamic_pointer_cast<kit::AppSettingsViewController>(nav_->topViewController());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings, root->appSettingsViewController());
    EXPECT_FALSE(settings->showDoneButton());
    EXPECT_FALSE(settings->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(settings->delegate(), root);
    EXPECT_EQ(settings->title(), "Settings");

    // Its button rows reach the product's hook through the root page.
    auto* button = settings->settingsReader().specifierForKey("ButtonUseAAE");
    ASSERT_TRUE(button);
    auto settingsTable = settings->tableView();
    for (ui::NSInteger s = 0; s < settingsTable->numberOfSections(); ++s) {
        for (ui::NSInteger r = 0; r < settingsTable->numberOfRowsInSection(s); ++r) {
            if (settings->specifierForIndexPath(NSIndexPath(s, r)) == button) {
                ASSERT_TRUE(ui::EventInjection::tapRow(*settingsTable, NSIndexPath(s, r)));
            }
        }
    }
    EXPECT_EQ(hooks_->buttons, Texts{"ButtonUseAAE"});
    EXPECT_EQ(hooks_->buttonPages, std::vector<std::int64_t>{0});

    // Pushing it again reuses the same screen.
    nav_->popViewControllerAnimated(false);
    table->tapRowAtIndexPath(NSIndexPath(0, 6));
    EXPECT_EQ(nav_->topViewController(), settings);
}

TEST_F(AboutViewControllerTest, HelpRowsOpenTheFamilyAddresses) {
    const auto family = foundation::dictionaryWithContentsOfFile(
        std::string(devicegen::kAppBundleDevicePath) + "/DelvoEngine.bundle/ProductFamily.plist");
    ASSERT_TRUE(family);
    auto address = [&](const char* key) { return *family->at(key).asString(); };
    auto help = page(AboutViewController::kHelpPage);
    for (ui::NSInteger row = 0; row < 5; ++row) help->tableView()->tapRowAtIndexPath(NSIndexPath(0, row));
    EXPECT_EQ(opened(), (Texts{address("HelpForumAddress"), address("HelpSocialAddress"),
                               address("HelpWebPageAddress"), address("HelpDonationAddress")}))
        << "row 1 opens nothing; row 3 opens its own text";

    // Pages without taps.
    for (std::int64_t id : {1, 2, 7}) page(id)->tableView()->tapRowAtIndexPath(NSIndexPath(0, 0));
    EXPECT_EQ(opened().size(), 4u);
}

TEST_F(AboutViewControllerTest, ShareRowsPresentTheComposerWithTheShareText) {
    auto root = showRoot();
    root->tableView()->tapRowAtIndexPath(NSIndexPath(0, AboutViewController::kSharePage));
    auto share = top();
    ASSERT_TRUE(share);
    const std::pair<ui::NSInteger, const char*> rows[] = {{0, ui::SLServiceTypeFacebook}, {1, ui::SLServiceTypeTwitter}};
    for (auto [row, service] : rows) {
        SCOPED_TRACE(service);
        share->tableView()->tapRowAtIndexPath(NSIndexPath(0, row));
        auto composer = std::dynamic_pointer_cast<ui::SLComposeViewController>(nav_->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->serviceType(), service);
        EXPECT_EQ(composer->text(), "Shared words");
        composer->cancel();
        EXPECT_FALSE(nav_->presentedViewController());
    }
}

class AboutWithoutAccountsTest : public AboutViewControllerTest {
protected:
    AboutWithoutAccountsTest() : AboutViewControllerTest("9.3", false) {}
};

TEST_F(AboutWithoutAccountsTest, ShareRowsDoNothingWithoutAnAccount) {
    auto root = showRoot();
    root->tableView()->tapRowAtIndexPath(NSIndexPath(0, AboutViewController::kSharePage));
    ASSERT_TRUE(top());
    top()->tableView()->tapRowAtIndexPath(NSIndexPath(0, 0));
    top()->tableView()->tapRowAtIndexPath(NSIndexPath(0, 1));
    EXPECT_FALSE(nav_->presentedViewController());
}

class AboutOnOldSystemTest : public AboutViewControllerTest {
protected:
    AboutOnOldSystemTest() : AboutViewControllerTest("5.1", true) {}
};

TEST_F(AboutOnOldSystemTest, ShareRowsDoNothingBeforeSix) {
    auto root = showRoot();
    root->tableView()->tapRowAtIndexPath(NSIndexPath(0, AboutViewController::kSharePage));
    ASSERT_TRUE(top());
    top()->tableView()->tapRowAtIndexPath(NSIndexPath(0, 0));
    EXPECT_FALSE(nav_->presentedViewController());
}

TEST_F(AboutViewControllerTest, WithoutProductHooksThePagesShowTheEngineTextsOnly) {
    AboutViewController::setProductHooks(nullptr);
    EXPECT_EQ(page(0)->texts().size(), 7u);
    auto description = page(AboutViewController::kDescriptionPage);
    EXPECT_TRUE(description->texts().empty());
    EXPECT_EQ(description->shareText(), std::nullopt);
    EXPECT_EQ(hooks_->textCalls, 0);
}

}  // namespace
