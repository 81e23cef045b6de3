#include "shell/SampleAppDelegate.h"

#include "SampleScreens.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/UIColor.h"
#include "ui/UIApplicationMain.h"
#include "ui/UIBarItem.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"
#include "ui/UIWindow.h"

namespace shell {

using namespace ui;

namespace {

std::shared_ptr<UINavigationController> inNavigation(const std::shared_ptr<UIViewController>& screen, sample::Shape shape) {
    auto nav = UINavigationController::initWithRootViewController(screen);
    auto tint = graphics::UIColor::colorWithRedGreenBlueAlpha(0, 122 / 255.0, 1, 1);
    auto item = UITabBarItem::initWithTitleImageTag(screen->title(), sample::drawnImage({25, 25}, shape, graphics::UIColor::grayColor()), 0);
    item->setSelectedImage(sample::drawnImage({25, 25}, shape, tint));
    nav->setTabBarItem(item);
    return nav;
}

}  // namespace

bool SampleAppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication&, const UIApplicationLaunchOptions&) {
    window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    tabs_ = std::make_shared<UITabBarController>();
    tabs_->setViewControllers({inNavigation(std::make_shared<sample::AlbumsScreen>(), sample::Shape::Square),
                               inNavigation(std::make_shared<sample::SongsScreen>(), sample::Shape::Circle),
                               inNavigation(std::make_shared<sample::AboutScreen>(), sample::Shape::Diamond)});
    window_->setRootViewController(std::make_shared<sample::FrameScreen>(tabs_));
    window_->makeKeyAndVisible();
    return true;
}

void SampleAppDelegate::applicationWillTerminate(UIApplication&) {
    auto defaults = foundation::NSUserDefaults::standardUserDefaults();
    defaults->setBoolForKey(true, kTerminatedKey);
    defaults->synchronize();
}

void registerSampleAppDelegate() { registerApplicationDelegateClass<SampleAppDelegate>(kSampleDelegateClassName); }

}  // namespace shell
