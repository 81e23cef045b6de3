#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {

using namespace ui;
using uitest::UITest;

class UIControlTest : public UITest {
protected:
    // A window whose root view holds the given views.
    std::shared_ptr<UIWindow> showViews(std::vector<std::shared_ptr<UIView>> views) {
        auto screen = std::make_shared<UIViewController>();
        auto window = show(screen);
        for (auto& v : views) screen->view()->addSubview(v);
        return window;
    }
    static CGPoint centreInWindow(const UIView& v) {
        return v.convertPointToView(CGPointMake(v.bounds().size.width / 2, v.bounds().size.height / 2), nullptr);
    }
};

TEST_F(UIControlTest, SwitchSliderAndButtonSendTheirEvents) {
    auto sw = std::make_shared<UISwitch>(CGRectMake(10, 10, 0, 0));
    auto slider = std::make_shared<UISlider>(CGRectMake(10, 60, 228, 30));
    slider->setMinimumValue(10);
    slider->setMaximumValue(70);
    auto button = UIButton::buttonWithType(UIButtonType::RoundedRect);
    button->setFrame(CGRectMake(10, 120, 100, 44));
    button->setTitleForState("Go", UIControlState::Normal);
    auto window = showViews({sw, slider, button});
    std::vector<std::string> events;
    sw->addTargetActionForControlEvents([&](UIControl& c) { events.push_back(std::string("switch ") + (static_cast<UISwitch&>(c).isOn() ? "on" : "off")); },
                                        UIControlEvents::ValueChanged);
    slider->addTargetActionForControlEvents([&](UIControl&) { events.push_back("slider"); }, UIControlEvents::ValueChanged);
    button->addTargetActionForControlEvents([&](UIControl&) { events.push_back("button"); }, UIControlEvents::TouchUpInside);

    EXPECT_EQ(sw->frame().size, CGSizeMake(51, 31));
    EventInjection::tap(centreInWindow(*sw));
    EventInjection::tap(centreInWindow(*sw));
    // The track runs from 14 to 214 in the slider: its middle is the middle value.
    EventInjection::tap(slider->convertPointToView(CGPointMake(114, 15), nullptr));
    EXPECT_FLOAT_EQ(slider->value(), 40);
    EventInjection::tap(centreInWindow(*button));
    button->setEnabled(false);
    EventInjection::tap(centreInWindow(*button));
    EXPECT_EQ(events, (std::vector<std::string>{"switch on", "switch off", "slider", "slider", "button"}));
    // Leaving a button before lifting the finger does not press it.
    button->setEnabled(true);
    EventInjection::drag(centreInWindow(*button), {300, 400});
    EXPECT_EQ(events.size(), 5u);
}

TEST_F(UIControlTest, LabelShrinksItsFontToFitWhenAsked) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 30));
    label->setFont(graphics::UIFont::systemFontOfSize(25));
    label->setText("A rather long text for this label");
    EXPECT_EQ(label->fittedFont()->pointSize(), 25) << "no shrinking unless asked";
    label->setAdjustsFontSizeToFitWidth(true);
    auto fitted = label->fittedFont();
    EXPECT_LT(fitted->pointSize(), 25);
    EXPECT_LE(graphics::sizeWithFont(*label->text(), fitted).width, 200);
    label->setMinimumFontSize(20);
    EXPECT_EQ(label->fittedFont()->pointSize(), 20) << "never below the minimum";
    label->setText("Fits");
    EXPECT_EQ(label->fittedFont()->pointSize(), 25);
}

// A table screen as the engine's lists are: the selection is cleared when it comes back, unless told not to.
class Rows : public UITableViewController {
public:
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return 5; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        return std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::nullopt);
    }
};

TEST_F(UIControlTest, TableControllerClearsTheSelectionOnComingBack) {
    auto rows = std::make_shared<Rows>();
    auto nav = UINavigationController::initWithRootViewController(rows);
    auto window = show(nav);
    auto table = rows->tableView();
    EXPECT_EQ(table->dataSource(), rows);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_TRUE(EventInjection::tapRow(*table, NSIndexPath(0, 2)));
    nav->pushViewControllerAnimated(std::make_shared<UIViewController>(), false);
    nav->popViewControllerAnimated(false);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());

    rows->setClearsSelectionOnViewWillAppear(false);
    EventInjection::tapRow(*table, NSIndexPath(0, 3));
    nav->pushViewControllerAnimated(std::make_shared<UIViewController>(), false);
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 3));

    rows->setEditingAnimated(true, true);
    EXPECT_TRUE(table->isEditing());
}

// Two recognisers on one view: a long press that begins fails a tap that waits for the same touch,
// unless a delegate lets both recognise.
class Both : public UIGestureRecognizerDelegate {
public:
    bool allow = false;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer&, UIGestureRecognizer&) override {
        return allow;
    }
};

TEST_F(UIControlTest, SimultaneousRecognitionIsTheDelegatesChoice) {
    auto area = std::make_shared<UIView>(CGRectMake(0, 0, 320, 200));
    auto window = showViews({area});
    int taps = 0, presses = 0;
    auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; });
    auto press = std::make_shared<UILongPressGestureRecognizer>([&](UIGestureRecognizer& r) {
        if (r.state() == UIGestureRecognizerState::Began) ++presses;
    });
    auto both = std::make_shared<Both>();
    tap->setDelegate(both);
    area->addGestureRecognizer(tap);
    area->addGestureRecognizer(press);
    auto advance = [this](double s) { loop_.advanceBySeconds(s); };
    CGPoint p = area->convertPointToView(CGPointMake(100, 100), nullptr);
    EventInjection::longPress(p, 1, advance);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(taps, 0);
    both->allow = true;
    EventInjection::longPress(p, 1, advance);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(taps, 1);
    EventInjection::tap(p);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(presses, 2);
}

}  // namespace
