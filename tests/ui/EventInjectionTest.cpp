#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "foundation/NSNotificationCenter.h"

namespace {

using namespace ui;
using uitest::UITest;
using IP = NSIndexPath;

// A list screen: rows with a detail button, and a long-press recogniser on every cell (as the library
// lists have) that switches to multiple selection.
class ListScreen : public UITableViewController {
public:
    std::vector<std::string> calls;
    std::vector<UIGestureRecognizerState> pressStates;
    int rows = 30;

    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return rows; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, const IP& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Subtitle, "Cell");
            auto press = std::make_shared<UILongPressGestureRecognizer>(targetAction(self<ListScreen>(), &ListScreen::handleLongPress));
            press->setMinimumPressDuration(1.0);
            press->setDelegate(cell);
            cell->addGestureRecognizer(press);
        }
        cell->textLabel()->setText("Row " + std::to_string(ip.row()));
        cell->detailTextLabel()->setText("Artist " + std::to_string(ip.row()));
        cell->setAccessoryType(UITableViewCellAccessoryType::DetailDisclosureButton);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const IP& ip) override { calls.push_back("select " + ip.description()); }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView&, const IP& ip) override {
        calls.push_back("accessory " + ip.description());
    }
    void handleLongPress(UIGestureRecognizer& r) {
        pressStates.push_back(r.state());
        if (r.state() == UIGestureRecognizerState::Began) calls.push_back("long press");
    }
};

class EventInjectionTest : public UITest {
protected:
    void SetUp() override {
        list_ = std::make_shared<ListScreen>();
        list_->setTitle("Albums");
        nav_ = UINavigationController::initWithRootViewController(list_);
        window_ = show(nav_);
    }
    std::function<void(double)> advance() {
        return [this](double s) { loop_.advanceBySeconds(s); };
    }
    std::shared_ptr<ListScreen> list_;
    std::shared_ptr<UINavigationController> nav_;
    std::shared_ptr<UIWindow> window_;
};

TEST_F(EventInjectionTest, RowAndAccessoryTapsReachTheScreen) {
    auto table = list_->tableView();
    EXPECT_TRUE(EventInjection::tapRow(*table, IP(0, 2)));
    EXPECT_TRUE(EventInjection::tapAccessory(*table, IP(0, 3)));
    EXPECT_EQ(list_->calls, (std::vector<std::string>{"select [0, 2]", "accessory [0, 3]"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IP(0, 2)) << "the accessory leaves the selection alone";

    // A row out of view is scrolled to first.
    EXPECT_TRUE(EventInjection::tapRow(*table, IP(0, 25)));
    EXPECT_EQ(list_->calls.back(), "select [0, 25]");
    EXPECT_GT(table->contentOffset().y, 0);
}

TEST_F(EventInjectionTest, ALongPressBeginsOnTheClockAndCancelsTheRowTap) {
    auto table = list_->tableView();
    auto p = EventInjection::pointForRow(*table, IP(0, 1));
    ASSERT_TRUE(p);
    ASSERT_TRUE(EventInjection::touchDown(*p));
    loop_.advanceBySeconds(0.9);
    EXPECT_TRUE(list_->pressStates.empty()) << "not yet the minimum duration";
    loop_.advanceBySeconds(0.1);
    EXPECT_EQ(list_->pressStates, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerState::Began}));
    EventInjection::touchUp(*p);
    EXPECT_EQ(list_->pressStates.back(), UIGestureRecognizerState::Ended);
    EXPECT_EQ(list_->calls, (std::vector<std::string>{"long press"})) << "the recognised press cancels the row's tap";
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());

    // A short press is a tap: the recogniser fails and the row is selected.
    list_->calls.clear();
    EXPECT_TRUE(EventInjection::longPress(*p, 0.5, advance()));
    EXPECT_EQ(list_->calls, (std::vector<std::string>{"select [0, 1]"}));
}

// A tap recogniser on a screen's root view that reports where the tap was, and asks to work alongside
// others.
class TapScreen : public UIViewController, public UIGestureRecognizerDelegate {
public:
    std::vector<CGPoint> taps;
    bool simultaneous = true;
    int buttonPresses = 0;
    void viewDidLoad() override {
        auto tap = std::make_shared<UITapGestureRecognizer>(targetAction(self<TapScreen>(), &TapScreen::handleTap));
        tap->setDelegate(self<TapScreen>());
        view()->addGestureRecognizer(tap);
        auto press = std::make_shared<UILongPressGestureRecognizer>();
        view()->addGestureRecognizer(press);
        auto button = UIButton::buttonWithType(UIButtonType::RoundedRect);
        button->setFrame(CGRectMake(10, 300, 100, 44));
        button->setTitleForState("Go", UIControlState::Normal);
        button->addTargetActionForControlEvents(targetAction(self<TapScreen>(), &TapScreen::pressed), UIControlEvents::TouchUpInside);
        view()->addSubview(button);
    }
    void handleTap(UIGestureRecognizer& r) { taps.push_back(r.locationInView(view())); }
    void pressed() { ++buttonPresses; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer&, UIGestureRecognizer&) override {
        return simultaneous;
    }
};

TEST_F(EventInjectionTest, TapRecognizerReportsItsLocationAndLeavesControlsTheirTaps) {
    auto screen = std::make_shared<TapScreen>();
    nav_->pushViewControllerAnimated(screen, false);
    // The screen's view starts under the status bar and the navigation bar.
    EXPECT_TRUE(EventInjection::tap({100, 164}));
    ASSERT_EQ(screen->taps.size(), 1u);
    EXPECT_EQ(screen->taps[0], CGPointMake(100, 100));
    EXPECT_TRUE(EventInjection::tapText("Go"));
    EXPECT_EQ(screen->buttonPresses, 1);
    EXPECT_EQ(screen->taps.size(), 1u) << "a button's own tap wins over its superview's recogniser";
}

TEST_F(EventInjectionTest, TypingGoesToTheFirstResponderAndPostsChanges) {
    auto field = std::make_shared<UITextField>(CGRectMake(10, 10, 200, 30));
    list_->tableView()->setTableHeaderView(field);
    int changes = 0;
    auto token = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        std::string(UITextFieldTextDidChangeNotification), field, [&](const foundation::NSNotification& n) {
            ++changes;
            EXPECT_EQ(n.object().as<UITextField>(), field);
        });
    EXPECT_FALSE(EventInjection::typeText("x")) << "no field is editing yet";
    CGPoint p = field->convertPointToView(CGPointMake(50, 15), nullptr);
    EXPECT_TRUE(EventInjection::tap(p));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(EventInjection::typeText("abc"));
    EXPECT_TRUE(EventInjection::deleteBackward());
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(changes, 2);
    bool exited = false;
    field->addTargetActionForControlEvents([&](UIControl&) { exited = true; }, UIControlEvents::EditingDidEndOnExit);
    EXPECT_TRUE(EventInjection::pressReturn());
    EXPECT_TRUE(exited);
    EXPECT_FALSE(field->isEditing()) << "Return with a listener ends editing";
}

TEST_F(EventInjectionTest, BarButtonsAndScrollingThroughTouches) {
    int refreshes = 0;
    auto refresh = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem::Refresh,
                                                                           [&](UIBarButtonItem&) { ++refreshes; });
    list_->navigationItem()->setLeftBarButtonItem(refresh);
    nav_->navigationBar()->layoutSubviews();
    EXPECT_TRUE(EventInjection::tapBarButtonItem(*refresh));
    refresh->setEnabled(false);
    EventInjection::tapBarButtonItem(*refresh);
    EXPECT_EQ(refreshes, 1) << "a disabled button ignores taps";

    auto table = list_->tableView();
    EXPECT_TRUE(EventInjection::scroll({160, 300}, 200));
    EXPECT_EQ(table->contentOffset().y, 200);
    EXPECT_TRUE(EventInjection::drag({160, 400}, {160, 300}));
    EXPECT_EQ(table->contentOffset().y, 300) << "a drag moves the content with the finger";
    EXPECT_TRUE(list_->calls.empty()) << "a drag selects nothing";
    EventInjection::scroll({160, 300}, 100000);
    EXPECT_EQ(table->contentOffset(), table->maximumContentOffset());
}

TEST_F(EventInjectionTest, PullToRefreshSendsValueChanged) {
    auto control = std::make_shared<UIRefreshControl>();
    int pulled = 0;
    control->addTargetActionForControlEvents([&](UIControl&) { ++pulled; }, UIControlEvents::ValueChanged);
    list_->setRefreshControl(control);
    EventInjection::scroll({160, 300}, -30);
    EXPECT_EQ(pulled, 0) << "not pulled far enough";
    EventInjection::scroll({160, 300}, -80);
    EXPECT_EQ(pulled, 1);
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_EQ(list_->tableView()->contentOffset().y, -60);
    control->endRefreshing();
    EXPECT_EQ(list_->tableView()->contentOffset().y, 0);
}

TEST_F(EventInjectionTest, ScreenDumpShowsBarsRowsTabsAndTheFrontAlert) {
    auto tabs = std::make_shared<UITabBarController>();
    auto about = std::make_shared<UIViewController>();
    about->setTitle("About");
    auto aboutNav = UINavigationController::initWithRootViewController(about);
    aboutNav->tabBarItem()->setTitle("About");
    nav_->tabBarItem()->setTitle("Albums");
    nav_->tabBarItem()->setBadgeValue("3");
    window_->setRootViewController(nullptr);
    tabs->setViewControllers({nav_, aboutNav});
    window_->setRootViewController(tabs);
    list_->rows = 3;
    list_->tableView()->reloadData();
    list_->navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem::Action, nullptr));
    list_->tableView()->selectRowAtIndexPathAnimatedScrollPosition(IP(0, 1), false, UITableViewScrollPosition::None);
    auto alert = std::make_shared<UIAlertView>(std::nullopt, "Really?", nullptr, "No", std::vector<std::string>{"Yes"});
    alert->show();
    EXPECT_EQ(dumpScreen(),
              "Navigation: \"Albums\" [right: action]\n"
              "Table (plain): 1 section, 3 rows\n"
              "  Section 0\n"
              "    [0,0] Row 0 | Artist 0 [no art] (i) >\n"
              "    [0,1] Row 1 | Artist 1 [no art] (i) > (selected)\n"
              "    [0,2] Row 2 | Artist 2 [no art] (i) >\n"
              "Tab bar: *Albums* (badge 3) | About\n"
              "Alert: \"Really?\"\n"
              "  0: No (cancel)\n"
              "  1: Yes\n");
}

}  // namespace
