#include <gtest/gtest.h>

#include <filesystem>

#include "UITestSupport.h"
#include "foundation/DeviceFiles.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "graphics/UIGraphics.h"

namespace {

using namespace ui;
using uitest::UITest;

class TestDelegate : public UIApplicationDelegate {
public:
    static inline std::vector<std::string>* log = nullptr;
    std::shared_ptr<UIWindow> window;
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const UIApplicationLaunchOptions& options) override {
        log->push_back(options.url ? "launched with " + options.url->absoluteString() : "launched");
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setRootViewController(std::make_shared<UIViewController>());
        window->makeKeyAndVisible();
        return true;
    }
    void applicationWillResignActive(UIApplication&) override { log->push_back("resign"); }
    void applicationDidEnterBackground(UIApplication&) override { log->push_back("background"); }
    void applicationWillEnterForeground(UIApplication&) override { log->push_back("foreground"); }
    void applicationDidBecomeActive(UIApplication&) override { log->push_back("active"); }
};

class UIApplicationTest : public UITest {
protected:
    std::vector<std::string> log_;
    void SetUp() override { TestDelegate::log = &log_; }
};

TEST_F(UIApplicationTest, LaunchMakesTheDelegateByClassName) {
    registerApplicationDelegateClass<TestDelegate>("TestDelegate");
    EXPECT_EQ(UIApplicationLaunch("NoSuchDelegate"), nullptr);
    UIApplicationLaunchOptions options;
    options.url = foundation::NSURL::URLWithString("file:///var/mobile/a.mp3");
    auto app = UIApplicationLaunch("TestDelegate", options);
    ASSERT_TRUE(app);
    EXPECT_EQ(app, UIApplication::sharedApplication());
    ASSERT_TRUE(std::dynamic_pointer_cast<TestDelegate>(app->delegate()));
    EXPECT_EQ(app->windows().size(), 1u);
    EXPECT_EQ(app->applicationState(), UIApplicationState::Active);
    app->enterBackground();
    app->enterForeground();
    EXPECT_EQ(log_, (std::vector<std::string>{"launched with file:///var/mobile/a.mp3", "active", "resign", "background",
                                              "foreground", "active"}));
}

TEST_F(UIApplicationTest, OpensOnlyTheSchemesTheDeviceAnswersAndRecordsThem) {
    auto app = UIApplication::sharedApplication();
    auto web = foundation::NSURL::URLWithString("https://example.org/search?q=a");
    auto cydia = foundation::NSURL::URLWithString("cydia://package/com.example");
    auto filza = foundation::NSURL::URLWithString("filza:///var/mobile");
    EXPECT_TRUE(app->canOpenURL(web));
    EXPECT_TRUE(app->canOpenURL(cydia));
    EXPECT_FALSE(app->canOpenURL(filza)) << "not among the default device's schemes";
    EXPECT_FALSE(app->openURL(nullptr));
    EXPECT_FALSE(app->openURL(filza));
    EXPECT_TRUE(app->openURL(web));
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"https://example.org/search?q=a"}));
    std::vector<std::string> handled;
    app->setOpenURLHandler([&](const foundation::NSURL& u) {
        handled.push_back(u.absoluteString());
        return false;
    });
    EXPECT_FALSE(app->openURL(cydia)) << "the handler's answer";
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(app->openedURLs().size(), 2u);
}

TEST_F(UIApplicationTest, OpensTheSchemesInstalledAppsDeclareAndKeepsARecordInTheDevice) {
    useDevice(320, 568);
    const auto bundle = root_.path() / "Applications/Filza.app";
    std::filesystem::create_directories(bundle);
    using foundation::PlistValue;
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(
        PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.filza"},
                               {"CFBundleURLTypes",
                                PlistValue::Array{PlistValue::Dictionary{{"CFBundleURLSchemes", PlistValue::Array{"Filza"}}},
                                                  "not a dictionary"}}},
        bundle / "Info.plist"));
    auto app = UIApplication::sharedApplication();
    auto filza = foundation::NSURL::URLWithString("filza:///var/mobile/My%20Music/a%20b.mp3");
    EXPECT_TRUE(app->canOpenURL(foundation::NSURL::URLWithString("FILZA://")));
    EXPECT_FALSE(app->canOpenURL(foundation::NSURL::URLWithString("ifile://"))) << "no app declares it";
    EXPECT_TRUE(app->openURL(filza));
    EXPECT_TRUE(app->openURL(foundation::NSURL::URLWithString("https://example.org/")));
    auto record = foundation::DeviceFiles::readFile(UIApplication::kOpenedURLsPath);
    ASSERT_TRUE(record);
    const std::string text(record->begin(), record->end());
    EXPECT_EQ(text, "com.example.filza\tfilza:///var/mobile/My%20Music/a%20b.mp3\n-\thttps://example.org/\n");
}

TEST_F(UIApplicationTest, AnUnwritableRecordDoesNotStopOpening) {
    useDevice(320, 568);
    // A folder where the record file should be.
    std::filesystem::create_directories(*foundation::DeviceRoot::resolve(UIApplication::kOpenedURLsPath));
    auto app = UIApplication::sharedApplication();
    EXPECT_TRUE(app->openURL(foundation::NSURL::URLWithString("https://example.org/")));
    EXPECT_EQ(app->openedURLs().size(), 1u);
}

TEST_F(UIApplicationTest, BackgroundTasksForwardToTheLoopAndExpire) {
    auto app = UIApplication::sharedApplication();
    UIBackgroundTaskIdentifier id = UIBackgroundTaskInvalid;
    id = app->beginBackgroundTaskWithExpirationHandler([&] {
        app->endBackgroundTask(id);
        id = UIBackgroundTaskInvalid;
    });
    EXPECT_NE(id, UIBackgroundTaskInvalid);
    EXPECT_TRUE(dispatch::BackgroundTasks::shared().isRunning(id));
    dispatch::BackgroundTasks::shared().expireAll();
    loop_.runUntilIdle();
    EXPECT_EQ(id, UIBackgroundTaskInvalid);
    EXPECT_EQ(dispatch::BackgroundTasks::shared().runningCount(), 0u);
    app->endBackgroundTask(UIBackgroundTaskInvalid);  // harmless
}

TEST_F(UIApplicationTest, DeviceAndScreenFollowTheDeviceProfile) {
    EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRectMake(0, 0, 320, 568));
    EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiom::Phone);
    useDevice(768, 1024, "pad", 2, "7.1");
    EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRectMake(0, 0, 768, 1024));
    EXPECT_EQ(UIScreen::mainScreen()->applicationFrame(), CGRectMake(0, 20, 768, 1004));
    EXPECT_EQ(UIScreen::mainScreen()->scale(), 2);
    EXPECT_EQ(UIDevice::currentDevice()->systemVersion(), "7.1");
    EXPECT_EQ(UI_USER_INTERFACE_IDIOM(), UIUserInterfaceIdiom::Pad);
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientation::Portrait);
}

TEST_F(UIApplicationTest, PopoverShowsNextToItsAnchorAndClosesOnATapOutside) {
    useDevice(768, 1024, "pad");
    auto screen = std::make_shared<UIViewController>();
    auto nav = UINavigationController::initWithRootViewController(screen);
    auto window = show(nav);
    auto content = std::make_shared<UIViewController>();
    auto popover = UIPopoverController::initWithContentViewController(content);
    struct Delegate : UIPopoverControllerDelegate {
        int dismissed = 0;
        void popoverControllerDidDismissPopover(UIPopoverController&) override { ++dismissed; }
    };
    auto delegate = std::make_shared<Delegate>();
    popover->setDelegate(delegate);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRectMake(100, 200, 300, 44), screen->view(),
                                                                          UIPopoverArrowDirection::Any, true);
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirection::Up);
    CGRect anchor = screen->view()->convertRectToView(CGRectMake(100, 200, 300, 44), nullptr);
    EXPECT_GE(popover->popoverFrame().origin.y, anchor.origin.y + anchor.size.height) << "below its anchor";
    EXPECT_EQ(content->view()->window(), window);
    std::weak_ptr<UIPopoverController> weak = popover;
    popover.reset();
    ASSERT_FALSE(weak.expired()) << "a shown popover is kept by its window";
    EventInjection::tap({5, 1000});
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_EQ(content->view()->superview(), nullptr);

    // From a bar button item: the box hangs under the button.
    auto item = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem::Action, nullptr);
    screen->navigationItem()->setRightBarButtonItem(item);
    auto again = UIPopoverController::initWithContentViewController(content);
    again->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, UIPopoverArrowDirection::Any, false);
    ASSERT_TRUE(again->isPopoverVisible());
    EXPECT_GT(again->anchorRect().origin.x, 700);
    again->dismissPopoverAnimated(true);
    EXPECT_FALSE(again->isPopoverVisible());
    EXPECT_EQ(delegate->dismissed, 1) << "dismissing from code tells nobody";
}

TEST_F(UIApplicationTest, APopoversArrowPointsFromItsBoxToTheMiddleOfItsAnchor) {
    useDevice(768, 1024, "pad");
    auto screen = std::make_shared<UIViewController>();
    auto window = show(screen);
    screen->view()->setBackgroundColor(graphics::UIColor::redColor());
    auto popover = UIPopoverController::initWithContentViewController(std::make_shared<UIViewController>());
    const CGRect anchorInView = CGRectMake(0, 200, 768, 44);  // a whole row, as the lists anchor the picker
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchorInView, screen->view(),
                                                                          UIPopoverArrowDirection::Any, false);
    ASSERT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirection::Up);
    const CGRect anchor = screen->view()->convertRectToView(anchorInView, nullptr), box = popover->popoverFrame();

    graphics::UIGraphicsBeginImageContextWithOptions(window->bounds().size, true, 1);
    window->layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
    auto picture = graphics::UIGraphicsGetImageFromCurrentImageContext()->CGImage();
    graphics::UIGraphicsEndImageContext();
    auto white = [&](CGFloat x, CGFloat y) {
        auto c = picture->colorAt(static_cast<int>(x), static_cast<int>(y));
        return c.r > 230 && c.g > 230 && c.b > 230;
    };
    const CGFloat midX = anchor.origin.x + anchor.size.width / 2, gapY = (anchor.origin.y + anchor.size.height + box.origin.y) / 2;
    EXPECT_TRUE(white(midX, gapY + 2)) << "the arrow between the anchor and the box, under the anchor's middle";
    EXPECT_FALSE(white(midX - 40, gapY + 2)) << "beside the arrow the screen shows";
    EXPECT_FALSE(white(midX, anchor.origin.y + anchor.size.height - 2)) << "the arrow stops at its anchor";
    popover->dismissPopoverAnimated(false);
}

}  // namespace
