#include "kit/PullToRefreshView.h"

#include <gtest/gtest.h>

#include "dispatch/TestMainLoop.h"
#include "support/TestDeviceRoot.h"
#include "ui/EventInjection.h"
#include "ui/UIApplication.h"
#include "ui/UIScreen.h"
#include "ui/UIViewController.h"
#include "ui/UIWindow.h"

namespace {

using kit::PullToRefreshView;

class PullToRefreshViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        auto screen = std::make_shared<ui::UIViewController>();
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
        scroll_ = std::make_shared<ui::UIScrollView>(screen->view()->bounds());
        scroll_->setContentSize({scroll_->bounds().size.width, 2000});
        screen->view()->addSubview(scroll_);
    }
    void TearDown() override { ui::UIApplication::resetSharedApplication(); }

    dispatch::TestMainLoop loop_;
    testsupport::TestDeviceRoot device_;
    std::shared_ptr<ui::UIWindow> window_;
    std::shared_ptr<ui::UIScrollView> scroll_;
};

TEST_F(PullToRefreshViewTest, APullPastItsHeightCallsTheHandlerUntilStopped) {
    int pulls = 0;
    auto view = PullToRefreshView::addPullToRefreshWithActionHandler(scroll_, [&] { ++pulls; });
    ASSERT_TRUE(view);
    EXPECT_EQ(PullToRefreshView::pullToRefreshView(*scroll_), view);
    EXPECT_TRUE(PullToRefreshView::showsPullToRefresh(*scroll_));

    EXPECT_TRUE(ui::EventInjection::scroll({160, 300}, 200));
    ui::EventInjection::scroll({160, 300}, -230);
    EXPECT_EQ(pulls, 0) << "pulled 30 points below the top: not far enough";
    ui::EventInjection::scroll({160, 300}, -80);
    EXPECT_EQ(pulls, 1);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(scroll_->contentOffset().y, -PullToRefreshView::kHeight) << "kept in view while loading";
    ui::EventInjection::scroll({160, 300}, -80);
    EXPECT_EQ(pulls, 1) << "no second call while loading";
    view->stopAnimating();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(scroll_->contentOffset().y, 0);
    EXPECT_EQ(scroll_->contentInset().top, 0);
    // A finger's drag reaches it too.
    EXPECT_TRUE(ui::EventInjection::drag({160, 100}, {160, 200}));
    EXPECT_EQ(pulls, 2);
}

TEST_F(PullToRefreshViewTest, TheFirstHandlerStaysAndHiddenItIgnoresPulls) {
    std::vector<int> calls;
    auto first = PullToRefreshView::addPullToRefreshWithActionHandler(scroll_, [&] { calls.push_back(1); });
    auto second = PullToRefreshView::addPullToRefreshWithActionHandler(scroll_, [&] { calls.push_back(2); });
    EXPECT_EQ(first, second);
    ui::EventInjection::scroll({160, 300}, -80);
    EXPECT_EQ(calls, std::vector<int>{1});
    first->stopAnimating();

    PullToRefreshView::setShowsPullToRefresh(*scroll_, false);
    EXPECT_FALSE(PullToRefreshView::showsPullToRefresh(*scroll_));
    EXPECT_TRUE(first->isHidden());
    ui::EventInjection::scroll({160, 300}, -80);
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_EQ(scroll_->contentOffset().y, 0);

    EXPECT_EQ(PullToRefreshView::addPullToRefreshWithActionHandler(nullptr, [] {}), nullptr);
    ui::UIScrollView bare;
    EXPECT_EQ(PullToRefreshView::pullToRefreshView(bare), nullptr);
    EXPECT_FALSE(PullToRefreshView::showsPullToRefresh(bare));
}

}  // namespace
