#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {

using namespace ui;
using uitest::UITest;

class Recorder : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    std::vector<std::string> calls;
    std::function<void()> onDidDismiss;
    void alertViewClickedButtonAtIndex(UIAlertView& a, NSInteger i) override { record("clicked", a.tag(), i); }
    void alertViewWillDismissWithButtonIndex(UIAlertView& a, NSInteger i) override { record("willDismiss", a.tag(), i); }
    void alertViewDidDismissWithButtonIndex(UIAlertView& a, NSInteger i) override {
        record("didDismiss", a.tag(), i);
        if (onDidDismiss) onDidDismiss();
    }
    void actionSheetClickedButtonAtIndex(UIActionSheet& s, NSInteger i) override { record("sheet clicked", s.tag(), i); }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& s, NSInteger i) override { record("sheet didDismiss", s.tag(), i); }

private:
    void record(const std::string& what, NSInteger tag, NSInteger index) {
        calls.push_back(what + " tag " + std::to_string(tag) + " button " + std::to_string(index));
    }
};

class UIAlertViewTest : public UITest {};

std::vector<std::string> titles(const UIActionSheet& s) {
    std::vector<std::string> t;
    for (NSInteger i = 0; i < s.numberOfButtons(); ++i) t.push_back(*s.buttonTitleAtIndex(i));
    return t;
}

TEST_F(UIAlertViewTest, AlertButtonsCountFromTheCancelButton) {
    UIAlertView confirm(std::nullopt, "Really?", nullptr, "No", {"Yes"});
    EXPECT_EQ(confirm.cancelButtonIndex(), 0);
    EXPECT_EQ(confirm.buttonTitleAtIndex(0), "No");
    EXPECT_EQ(confirm.buttonTitleAtIndex(1), "Yes");
    EXPECT_EQ(confirm.firstOtherButtonIndex(), 1);
    EXPECT_EQ(confirm.buttonTitleAtIndex(2), std::nullopt);

    UIAlertView noCancel("t", std::nullopt, nullptr, std::nullopt, {"OK", "Later"});
    EXPECT_EQ(noCancel.cancelButtonIndex(), -1);
    EXPECT_EQ(noCancel.buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(noCancel.addButtonWithTitle("More"), 2);
    EXPECT_EQ(noCancel.numberOfButtons(), 3);
}

TEST_F(UIAlertViewTest, SheetButtonsAreNumberedAsAddedWithCancelLast) {
    // The per-row sheet: further titles from 0, cancel last; destructive set to the count minus 2.
    UIActionSheet row("Change Artwork \nAbbey Road\nThe Beatles", nullptr, "Cancel", std::nullopt,
                      {"Choose from Photo Library", "Use Web Search", "Delete Artwork"});
    EXPECT_EQ(titles(row), (std::vector<std::string>{"Choose from Photo Library", "Use Web Search", "Delete Artwork", "Cancel"}));
    EXPECT_EQ(row.cancelButtonIndex(), 3);
    EXPECT_EQ(row.destructiveButtonIndex(), -1);
    row.setDestructiveButtonIndex(row.numberOfButtons() - 2);
    EXPECT_EQ(row.destructiveButtonIndex(), 2);

    // A destructive title comes first.
    UIActionSheet destructive(std::nullopt, nullptr, "Cancel", "Delete", {"Keep"});
    EXPECT_EQ(titles(destructive), (std::vector<std::string>{"Delete", "Keep", "Cancel"}));
    EXPECT_EQ(destructive.destructiveButtonIndex(), 0);
    EXPECT_EQ(destructive.cancelButtonIndex(), 2);
    EXPECT_EQ(destructive.firstOtherButtonIndex(), 1);

    // The action menu in editing mode with rows selected: built by addButtonWithTitle.
    UIActionSheet menu("Action (3 selected)", nullptr, std::nullopt, std::nullopt);
    EXPECT_EQ(menu.cancelButtonIndex(), -1);
    for (const char* t : {"Single selection", "Select all", "Select none", "Choose from Photo Library", "Use Web Search"}) {
        menu.addButtonWithTitle(t);
    }
    menu.setDestructiveButtonIndex(menu.addButtonWithTitle("Delete Artwork"));
    menu.setCancelButtonIndex(menu.addButtonWithTitle("Cancel"));
    EXPECT_EQ(menu.numberOfButtons(), 7);
    EXPECT_EQ(menu.destructiveButtonIndex(), 5);
    EXPECT_EQ(menu.cancelButtonIndex(), 6);
}

TEST_F(UIAlertViewTest, PressingAButtonDismissesThenTellsTheDelegate) {
    auto rec = std::make_shared<Recorder>();
    auto alert = std::make_shared<UIAlertView>(std::nullopt, "Really delete?", rec, "No", std::vector<std::string>{"Yes"});
    alert->setTag(4);
    bool visibleAtDidDismiss = true;
    rec->onDidDismiss = [&] { visibleAtDidDismiss = alert->isVisible(); };
    alert->show();
    EXPECT_EQ(EventInjection::frontAlert(), alert);
    EXPECT_TRUE(EventInjection::pressAlertButtonWithTitle("Yes"));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"clicked tag 4 button 1", "willDismiss tag 4 button 1",
                                                    "didDismiss tag 4 button 1"}));
    EXPECT_FALSE(visibleAtDidDismiss);
    EXPECT_EQ(EventInjection::frontAlert(), nullptr);
    EXPECT_FALSE(EventInjection::pressAlertButtonAtIndex(0)) << "nothing is in front any more";

    // Dismissing from code tells only of the dismissal.
    rec->calls.clear();
    alert->show();
    alert->dismissWithClickedButtonIndexAnimated(0, true);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"willDismiss tag 4 button 0", "didDismiss tag 4 button 0"}));
}

TEST_F(UIAlertViewTest, AGoneDelegateIsToldNothingAndTheShownAlertStaysAlive) {
    auto rec = std::make_shared<Recorder>();
    std::weak_ptr<UIAlertView> weakAlert;
    {
        auto alert = std::make_shared<UIAlertView>("Library missing", "msg", rec, "OK");
        alert->show();
        weakAlert = alert;
    }
    rec.reset();
    ASSERT_FALSE(weakAlert.expired()) << "a shown alert is kept until dismissed";
    EXPECT_TRUE(EventInjection::pressAlertButtonAtIndex(0));
    EXPECT_TRUE(weakAlert.expired());
}

TEST_F(UIAlertViewTest, ANewerAlertStacksInFrontAndTheOlderReturns) {
    auto window = show(std::make_shared<UIViewController>());
    auto rec = std::make_shared<Recorder>();
    auto sheet = std::make_shared<UIActionSheet>("Action", rec, "Cancel", std::nullopt, std::vector<std::string>{"Select all"});
    sheet->setTag(1);
    sheet->showInView(window);
    auto alert = std::make_shared<UIAlertView>(std::nullopt, "Really?", rec, "No", std::vector<std::string>{"Yes"});
    alert->setTag(3);
    alert->show();
    EXPECT_EQ(EventInjection::frontAlert(), alert);
    EXPECT_TRUE(sheet->isHidden()) << "the older waits behind";
    EXPECT_FALSE(sheet->pressButtonAtIndex(0)) << "only the front one can be pressed";
    EventInjection::pressAlertButtonAtIndex(0);
    EXPECT_EQ(EventInjection::frontAlert(), sheet);
    EXPECT_FALSE(sheet->isHidden());
    // A real tap on the sheet's button.
    CGRect r = sheet->rectForButtonAtIndex(0);
    EXPECT_TRUE(EventInjection::tap({r.origin.x + 10, r.origin.y + 10}));
    EXPECT_EQ(rec->calls.back(), "sheet didDismiss tag 1 button 0");
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(UIAlertViewTest, OnThePadASheetHidesCancelAndATapOutsideCancels) {
    useDevice(768, 1024, "pad");
    auto window = show(std::make_shared<UIViewController>());
    auto rec = std::make_shared<Recorder>();
    auto sheet = std::make_shared<UIActionSheet>("t", rec, "Cancel", std::nullopt, std::vector<std::string>{"One"});
    sheet->showFromRectInViewAnimated(CGRectMake(100, 100, 50, 50), window, true);
    EXPECT_FALSE(sheet->showsCancelButton());
    EXPECT_TRUE(CGRectIsEmpty(sheet->rectForButtonAtIndex(1)));
    EXPECT_GT(sheet->panelRect().origin.y, 150) << "below its anchor";
    EventInjection::tap({700, 1000});
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"sheet clicked tag 0 button 1", "sheet didDismiss tag 0 button 1"}));
}

}  // namespace
