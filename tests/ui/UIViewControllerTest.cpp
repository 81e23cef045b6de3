#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {

using namespace ui;
using uitest::UITest;

using Log = std::vector<std::string>;

// A screen that writes its life into a shared log.
class Screen : public UIViewController {
public:
    Screen(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    void loadView() override {
        log_->push_back(name_ + " loadView");
        UIViewController::loadView();
    }
    void viewDidLoad() override { log_->push_back(name_ + " viewDidLoad"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + " viewWillAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + " viewDidAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + " viewWillDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + " viewDidDisappear"); }

private:
    std::string name_;
    std::shared_ptr<Log> log_;
};

class UIViewControllerTest : public UITest {
protected:
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, log_); }
    Log take() {
        Log l = *log_;
        log_->clear();
        return l;
    }
};

TEST_F(UIViewControllerTest, ViewLoadsOnceOnFirstAccess) {
    auto a = screen("A");
    EXPECT_FALSE(a->isViewLoaded());
    auto v = a->view();
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view(), v);
    EXPECT_EQ(take(), (Log{"A loadView", "A viewDidLoad"}));
    EXPECT_EQ(v->frame(), UIScreen::mainScreen()->applicationFrame());
}

TEST_F(UIViewControllerTest, NavigationStackSendsAppearanceInOrder) {
    auto root = screen("Root");
    auto nav = UINavigationController::initWithRootViewController(root);
    EXPECT_FALSE(root->isViewLoaded()) << "nothing loads before the stack is shown";
    auto window = show(nav);
    EXPECT_EQ(take(), (Log{"Root loadView", "Root viewDidLoad", "Root viewWillAppear", "Root viewDidAppear"}));
    EXPECT_EQ(root->navigationController(), nav);

    auto detail = screen("Detail");
    nav->pushViewControllerAnimated(detail, true);
    EXPECT_EQ(take(), (Log{"Detail loadView", "Detail viewDidLoad", "Detail viewWillAppear", "Root viewWillDisappear",
                           "Root viewDidDisappear", "Detail viewDidAppear"}));
    EXPECT_EQ(detail->view()->superview(), nav->view());
    EXPECT_EQ(root->view()->superview(), nullptr) << "only the top screen's view is in the tree";
    EXPECT_EQ(nav->navigationBar()->shownBackTitle(), "Back") << "the root has no title";
    root->setTitle("Albums");
    EXPECT_EQ(nav->navigationBar()->shownBackTitle(), "Albums");
    detail->navigationItem()->setHidesBackButton(true);
    EXPECT_EQ(nav->navigationBar()->shownBackTitle(), std::nullopt);
    detail->navigationItem()->setHidesBackButton(false);

    EXPECT_TRUE(EventInjection::tapBackButton());
    EXPECT_EQ(take(), (Log{"Root viewWillAppear", "Detail viewWillDisappear", "Detail viewDidDisappear", "Root viewDidAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(detail->parentViewController(), nullptr);
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";

    nav->pushViewControllerAnimated(screen("B"), false);
    nav->pushViewControllerAnimated(screen("C"), false);
    take();
    auto popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped.size(), 2u);
    EXPECT_EQ(take(), (Log{"Root viewWillAppear", "C viewWillDisappear", "C viewDidDisappear", "Root viewDidAppear"}));
}

TEST_F(UIViewControllerTest, TabBarLoadsOnlyTheSelectedScreen) {
    auto songs = screen("Songs");
    auto albums = screen("Albums");
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({UINavigationController::initWithRootViewController(songs),
                              UINavigationController::initWithRootViewController(albums)});
    auto window = show(tabs);
    EXPECT_TRUE(songs->isViewLoaded());
    EXPECT_FALSE(albums->isViewLoaded()) << "the second tab loads when first selected";
    take();
    EventInjection::tapTab(1);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(take(), (Log{"Albums loadView", "Albums viewDidLoad", "Albums viewWillAppear", "Songs viewWillDisappear",
                           "Songs viewDidDisappear", "Albums viewDidAppear"}));
    EXPECT_EQ(albums->tabBarController(), tabs);

    // A pushed screen that hides the bottom bar takes the tab bar's place; popping brings it back.
    auto nav = albums->navigationController();
    CGFloat fullHeight = nav->view()->bounds().size.height;
    auto detail = screen("Detail");
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewControllerAnimated(detail, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_GT(nav->view()->bounds().size.height, fullHeight);
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(nav->view()->bounds().size.height, fullHeight);

    // A pushed screen that hides the tab bar itself while it loads keeps it hidden after the push.
    class HidesTabBar : public UIViewController {
    public:
        void viewDidLoad() override { tabBarController()->tabBar()->setHidden(true); }
    };
    nav->pushViewControllerAnimated(std::make_shared<HidesTabBar>(), false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
}

TEST_F(UIViewControllerTest, ModalPresentationCoversAndUncovers) {
    auto root = screen("Root");
    auto window = show(root);
    take();
    auto modal = screen("Modal");
    bool done = false;
    root->presentViewControllerAnimatedCompletion(modal, true, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(take(), (Log{"Modal loadView", "Modal viewDidLoad", "Modal viewWillAppear", "Root viewWillDisappear",
                           "Root viewDidDisappear", "Modal viewDidAppear"}));
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_EQ(modal->view()->window(), window);

    root->presentViewControllerAnimatedCompletion(screen("Second"), true, nullptr);
    EXPECT_EQ(root->presentedViewController(), modal) << "one presentation at a time";
    take();

    done = false;
    modal->dismissViewControllerAnimatedCompletion(true, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(take(), (Log{"Modal viewWillDisappear", "Root viewWillAppear", "Root viewDidAppear", "Modal viewDidDisappear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
}

TEST_F(UIViewControllerTest, ScreenInsidePresentedNavigationKnowsItsPresenterAndDismissesIt) {
    auto root = screen("Root");
    auto window = show(root);
    auto inner = screen("Inner");
    auto nav = UINavigationController::initWithRootViewController(inner);
    root->presentViewControllerAnimatedCompletion(nav, false, nullptr);
    EXPECT_EQ(inner->presentingViewController(), root);
    inner->dismissViewControllerAnimatedCompletion(false, nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UIViewControllerTest, PresentingFromAScreenOutsideAnyWindowIsRefused) {
    auto root = screen("Root");
    root->view();
    root->presentModalViewControllerAnimated(screen("Modal"), false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UIViewControllerTest, WindowJoinsTheApplicationWhenShown) {
    auto app = UIApplication::sharedApplication();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    EXPECT_TRUE(app->windows().empty());
    window->makeKeyAndVisible();
    ASSERT_EQ(app->windows().size(), 1u);
    EXPECT_EQ(app->windows().front(), window);
    EXPECT_EQ(app->keyWindow(), window);
    EXPECT_EQ(window->contentFrame(), CGRectMake(0, 20, 320, 548));
}

}  // namespace
