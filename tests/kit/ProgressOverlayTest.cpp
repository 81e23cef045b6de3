#include "kit/ProgressOverlay.h"

#include <gtest/gtest.h>

#include "dispatch/TestMainLoop.h"
#include "support/TestDeviceRoot.h"
#include "ui/EventInjection.h"
#include "ui/ScreenDump.h"
#include "ui/UIActivityIndicatorView.h"
#include "ui/UIApplication.h"
#include "ui/UIButton.h"
#include "ui/UIScreen.h"
#include "ui/UIViewController.h"
#include "ui/UIWindow.h"

namespace {

using kit::ProgressOverlay;

class ProgressOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        screen_ = std::make_shared<ui::UIViewController>();
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
        button_ = ui::UIButton::buttonWithType(ui::UIButtonType::System);
        button_->setTitleForState(std::string("Behind"), ui::UIControlState::Normal);
        button_->setFrame({{100, 200}, {120, 44}});
        button_->addTargetActionForControlEvents([this](ui::UIControl&) { ++taps_; }, ui::UIControlEvents::TouchUpInside);
        screen_->view()->addSubview(button_);
    }
    void TearDown() override { ui::UIApplication::resetSharedApplication(); }

    dispatch::TestMainLoop loop_;
    testsupport::TestDeviceRoot device_;
    std::shared_ptr<ui::UIWindow> window_;
    std::shared_ptr<ui::UIViewController> screen_;
    std::shared_ptr<ui::UIButton> button_;
    int taps_ = 0;
};

TEST_F(ProgressOverlayTest, CoversTheViewWithSpinnerAndLabelAndBlocksTouchesUntilHidden) {
    auto view = screen_->view();
    ASSERT_TRUE(ui::EventInjection::tapText("Behind"));
    ASSERT_EQ(taps_, 1);

    auto hud = ProgressOverlay::showHUDAddedToAnimated(view, true);
    ASSERT_TRUE(hud);
    hud->setLabelText(std::string("Zipping files"));
    EXPECT_TRUE(hud->isShown());
    EXPECT_EQ(view->subviews().back(), hud) << "on top of what it covers";
    EXPECT_EQ(hud->frame(), view->bounds());
    EXPECT_TRUE(hud->spinner()->isAnimating());
    EXPECT_EQ(ProgressOverlay::HUDForView(view), hud);
    const std::string dump = ui::dumpScreen();
    EXPECT_NE(dump.find("Activity indicator"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Label: \"Zipping files\""), std::string::npos) << dump;
    const ui::CGRect box = hud->boxRect();
    const ui::CGRect spin = hud->spinner()->frame();
    EXPECT_TRUE(graphics::CGRectContainsPoint(box, spin.origin));
    EXPECT_TRUE(graphics::CGRectContainsPoint(box, {spin.origin.x + spin.size.width, spin.origin.y + spin.size.height}));
    EXPECT_NEAR(box.origin.x + box.size.width / 2, view->bounds().size.width / 2, 0.5) << "centred";

    // The button behind cannot be reached while the overlay is up.
    ui::CGRect b = button_->convertRectToView(button_->bounds(), nullptr);
    ui::EventInjection::tap({b.origin.x + 10, b.origin.y + 10});
    EXPECT_EQ(taps_, 1);

    // Follows the size of the view it covers.
    view->setFrame({{0, 20}, {200, 300}});
    EXPECT_EQ(hud->frame(), view->bounds());

    EXPECT_TRUE(ProgressOverlay::hideHUDForViewAnimated(view, true));
    EXPECT_FALSE(hud->isShown());
    EXPECT_FALSE(hud->spinner()->isAnimating());
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(ui::dumpScreen().find("Zipping files"), std::string::npos);
    EXPECT_FALSE(ProgressOverlay::hideHUDForViewAnimated(view, true)) << "nothing left to hide";
    hud->hideAnimated(true);  // harmless a second time
    ui::EventInjection::tap({b.origin.x + 10, b.origin.y + 10});
    EXPECT_EQ(taps_, 2);
}

TEST_F(ProgressOverlayTest, HidesTheLastShownFirstAndRefusesANoneView) {
    auto view = screen_->view();
    auto first = ProgressOverlay::showHUDAddedToAnimated(view, false);
    auto second = ProgressOverlay::showHUDAddedToAnimated(view, false);
    EXPECT_TRUE(ProgressOverlay::hideHUDForViewAnimated(view, false));
    EXPECT_FALSE(second->isShown());
    EXPECT_TRUE(first->isShown());
    EXPECT_EQ(ProgressOverlay::HUDForView(view), first);

    // An empty label shows the spinner alone.
    first->setLabelText(std::string(""));
    EXPECT_EQ(ui::dumpScreen().find("Label:"), std::string::npos);
    EXPECT_GE(first->boxRect().size.width, 100);
    first->hideAnimated(false);

    EXPECT_EQ(ProgressOverlay::showHUDAddedToAnimated(nullptr, true), nullptr);
    EXPECT_FALSE(ProgressOverlay::hideHUDForViewAnimated(nullptr, true));
}

}  // namespace
