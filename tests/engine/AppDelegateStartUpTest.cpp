// The engine's own start-up and its URL opening, with a small file-finding product on a generated
// device whose application bundle holds the engine's resources.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DelvoEngine/AboutViewController.h"
#include "DelvoEngine/AppDelegate+PlaceholderScreens.h"
#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/CoreDataHelper.h"
#include "ads/AdBannerController.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/NSBundle.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "support/AppBundle.h"
#include "support/TestDeviceRoot.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplication.h"
#include "ui/UIBarItem.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBarController.h"
#include "ui/UIWindow.h"

namespace fs = std::filesystem;
using foundation::PlistValue;

namespace {

constexpr const char* kBundlePath = "/Applications/Finder.app";
constexpr const char* kSettingKey = "startUpSetting";

class StartUpApps : public delvo::AppsTableViewController {
public:
    void initHelper() override { setFileType(std::string("audio")); }
};

class StartUpFiles : public delvo::PlaceholderFilesTableViewController {
public:
    void defaultOpenFileView() override { ++defaultOpens; }
    int defaultOpens = 0;
};

// A file-finding product on the engine's start-up. With the hook, launchHelper records the setting it
// can read and whether the ads had started by then.
class StartUpProduct : public delvo::AppDelegate {
public:
    explicit StartUpProduct(bool withLaunchHelper) : withLaunchHelper_(withLaunchHelper) {}

    std::shared_ptr<delvo::AppsTableViewController> newAppsTableViewController() override {
        auto list = std::make_shared<StartUpApps>();
        list->init();
        return list;
    }
    std::shared_ptr<delvo::PlaceholderFilesTableViewController> newFilesTableViewController() override {
        files = std::make_shared<StartUpFiles>();
        return files;
    }
    std::shared_ptr<delvo::PlaceholderQueueTableViewController> newQueueTableViewControllerWithStyle(ui::UITableViewStyle style) override {
        queueStyle = style;
        return std::make_shared<delvo::PlaceholderQueueTableViewController>(style);
    }
    bool respondsToLaunchHelper() const override { return withLaunchHelper_; }
    void launchHelper() override {
        ++launchHelpers;
        settingAtLaunchHelper = foundation::NSUserDefaults::standardUserDefaults()->objectForKey(kSettingKey);
    }

    std::shared_ptr<StartUpFiles> files;
    std::optional<ui::UITableViewStyle> queueStyle;
    int launchHelpers = 0;
    std::optional<PlistValue> settingAtLaunchHelper;

private:
    bool withLaunchHelper_;
};

class AppDelegateStartUpTest : public ::testing::TestWithParam<const char*> {
protected:
    explicit AppDelegateStartUpTest(const std::string& version = "9.3") : device_(version) {
        const fs::path bundle = device_.hostPath("/Applications") / "Finder.app";
        fs::create_directories(bundle);
        for (const char* resource : {"DelvoDataModel.momd", "DelvoEngine.bundle"})
            fs::copy(testsupport::assembledAppBundle() / resource, bundle / resource, fs::copy_options::recursive);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            PlistValue::Dictionary{{"CFBundleName", "Finder"}, {"CFBundleIdentifier", "net.delvo.startuptest"}},
            bundle / "Info.plist"));
        fs::create_directories(bundle / "Settings.bundle");
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            PlistValue::Dictionary{{"PreferenceSpecifiers",
                                    PlistValue::Array{PlistValue::Dictionary{{"Key", kSettingKey}, {"DefaultValue", "registered"}}}}},
            bundle / "Settings.bundle" / "Root.plist"));
        foundation::NSBundle::setMainBundlePath(kBundlePath);
        foundation::NSUserDefaults::resetStandardUserDefaults();
    }
    ~AppDelegateStartUpTest() override {
        while (auto a = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert()))
            a->dismissWithClickedButtonIndexAnimated(0, false);
        ui::UIApplication::resetSharedApplication();
        ads::AdBannerController::resetSharedManager();
        foundation::NSUserDefaults::resetStandardUserDefaults();
        foundation::NSBundle::setMainBundlePath("");
    }

    std::shared_ptr<StartUpProduct> launch(const ui::UIApplicationLaunchOptions& options = {}, bool withLaunchHelper = false) {
        auto product = std::make_shared<StartUpProduct>(withLaunchHelper);
        auto app = ui::UIApplication::sharedApplication();
        app->setDelegate(product);
        product->setFileSearchIsActive(true);
        EXPECT_TRUE(product->applicationDidFinishLaunchingWithOptions(*app, options));
        return product;
    }

    static std::shared_ptr<ui::UIViewController> rootOfTab(const delvo::AppDelegate& product, std::size_t tab) {
        auto navigation = std::dynamic_pointer_cast<ui::UINavigationController>(product.tabBarController()->viewControllers().at(tab));
        return navigation ? navigation->viewControllers().front() : nullptr;
    }

    // Whether image holds the pixels of the engine bundle's tab image name.
    static bool isTabImage(const graphics::UIImageRef& image, const std::string& name) {
        auto expected = graphics::UIImage::imageWithContentsOfFile(std::string(kBundlePath) + "/DelvoEngine.bundle/GenericTabs/" + name + ".png");
        if (!image || !expected) return false;
        const auto& a = *image->CGImage();
        const auto& b = *expected->CGImage();
        if (a.width() != b.width() || a.height() != b.height()) return false;
        const std::size_t n = static_cast<std::size_t>(a.width()) * a.height();
        return std::equal(a.pixels(), a.pixels() + n, b.pixels());
    }

    testsupport::TestDeviceRoot device_;
    dispatch::TestMainLoop loop_;
};

class StartUpTabsTest : public AppDelegateStartUpTest {};

TEST_F(StartUpTabsTest, TabsInOrderWithTheirOwnTitlesInsideTheAdFrame) {
    auto product = launch();
    auto tabs = product->tabBarController();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->viewControllers().size(), 4u);
    EXPECT_EQ(rootOfTab(*product, 0), product->appsTableViewController());
    EXPECT_EQ(rootOfTab(*product, 1), product->filesView());
    EXPECT_EQ(rootOfTab(*product, 2), product->queue());
    EXPECT_EQ(rootOfTab(*product, 3), product->aboutView());
    // The titles are given in another order than the tabs'; each lands on its own tab.
    const std::vector<std::string> titles{"Apps", "Files", "Queue", "About"};
    for (std::size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(tabs->viewControllers()[i]->tabBarItem()->title(), titles[i]) << "tab " << i;

    ASSERT_TRUE(product->window());
    EXPECT_EQ(product->window()->rootViewController(), ads::AdBannerController::sharedManager());
    EXPECT_EQ(ui::UIApplication::sharedApplication()->keyWindow(), product->window());
    EXPECT_EQ(product->queueStyle, ui::UITableViewStyle::Grouped);
    EXPECT_FALSE(product->fileSearchIsActive());
}

TEST_F(StartUpTabsTest, TheAppsListSharesTheHelperAndTheQueueWorksOnACopy) {
    auto product = launch();
    ASSERT_TRUE(product->cdh());
    ASSERT_TRUE(product->cdh()->directoryPath());
    EXPECT_NE(product->cdh()->directoryPath()->path().find("/Caches/net.delvo.startuptest"), std::string::npos);

    auto apps = std::dynamic_pointer_cast<delvo::AppsTableViewController>(product->appsTableViewController());
    ASSERT_TRUE(apps);
    EXPECT_EQ(apps->coreDataHelper(), product->cdh());
    EXPECT_EQ(product->cdh()->entityName(), "AudioApp");
    EXPECT_EQ(product->cdh()->sectionNameKeyPath(), "uppercaseFirstLetterOfName");
    EXPECT_EQ(product->cdh()->fetchedResultsControllerDelegate(), apps);

    auto queue = std::dynamic_pointer_cast<delvo::PlaceholderQueueTableViewController>(product->queue());
    ASSERT_TRUE(queue);
    auto helper = queue->coreDataHelper();
    ASSERT_TRUE(helper);
    EXPECT_NE(helper, product->cdh());
    EXPECT_NE(helper->managedObjectContext(), product->cdh()->managedObjectContext());
    EXPECT_EQ(helper->managedObjectContext()->persistentStoreCoordinator(),
              product->cdh()->managedObjectContext()->persistentStoreCoordinator());
    EXPECT_EQ(helper->entityName(), "QueuedAudioFile");
    EXPECT_EQ(helper->sectionNameKeyPath(), "QueueType");
    EXPECT_FALSE(helper->predicate());
    const std::vector<std::pair<std::string, std::string>> sorts{{"id3tag.album", "localizedCaseInsensitiveCompare:"},
                                                                 {"id3tag.trackNumber", "compare:"},
                                                                 {"fileName", "localizedCaseInsensitiveCompare:"}};
    EXPECT_EQ(helper->sortKeyNamesAndSorters(), sorts);
    EXPECT_EQ(queue->forcedBadgeUpdates(), 1);
}

TEST_F(StartUpTabsTest, LaunchHelperRunsOnlyWhenThereAndAfterTheDefaultsAreRegistered) {
    auto without = launch({}, false);
    EXPECT_EQ(without->launchHelpers, 0);
    EXPECT_TRUE(without->tabBarController());

    ui::UIApplication::resetSharedApplication();
    ads::AdBannerController::resetSharedManager();
    foundation::NSUserDefaults::resetStandardUserDefaults();
    auto with = launch({}, true);
    EXPECT_EQ(with->launchHelpers, 1);
    ASSERT_TRUE(with->settingAtLaunchHelper);
    EXPECT_EQ(with->settingAtLaunchHelper->asString() ? *with->settingAtLaunchHelper->asString() : "", "registered");
}

TEST_F(StartUpTabsTest, WithoutALaunchURLTheBrowserOpensItsDefaultFolder) {
    auto product = launch();
    ASSERT_TRUE(product->files);
    EXPECT_EQ(product->files->defaultOpens, 1);
    EXPECT_EQ(product->tabBarController()->selectedIndex(), 0u);
}

TEST_F(StartUpTabsTest, ALaunchByURLOpensTheFilesTabAtTheFilesFolderInstead) {
    ui::UIApplicationLaunchOptions options;
    options.url = foundation::NSURL::URLWithString("file:///var/mobile/Media/Music/song.mp3");
    auto product = launch(options);
    ASSERT_TRUE(product->files);
    EXPECT_EQ(product->files->defaultOpens, 0);
    EXPECT_FALSE(product->files->openedPath());

    // The application delivers the URL once it has launched.
    EXPECT_TRUE(ui::UIApplication::sharedApplication()->deliverOpenURL(options.url, {}));
    EXPECT_EQ(product->files->openedPath(), "/var/mobile/Media/Music");
    EXPECT_EQ(product->tabBarController()->selectedIndex(), 1u);
    EXPECT_EQ(product->files->defaultOpens, 0);
}

class StartUpImagesTest : public AppDelegateStartUpTest {
protected:
    StartUpImagesTest() : AppDelegateStartUpTest(GetParam()) {}
};

TEST_P(StartUpImagesTest, EveryTabHasItsImageAndFromSevenOnItsSelectedImage) {
    auto product = launch();
    const bool selected = std::string(GetParam()) >= "7.0";
    const std::vector<std::string> images{"708-search", "710-folder", "1100-list-2", "724-info"};
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto item = product->tabBarController()->viewControllers()[i]->tabBarItem();
        EXPECT_TRUE(isTabImage(item->image(), images[i])) << "tab " << i;
        if (selected) {
            EXPECT_TRUE(isTabImage(item->selectedImage(), images[i] + "-selected")) << "tab " << i;
        } else {
            EXPECT_FALSE(item->selectedImage()) << "tab " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SystemVersions, StartUpImagesTest, ::testing::Values("6.1", "7.0", "9.3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return "System" + name;
                         });

}  // namespace
