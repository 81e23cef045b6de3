/*
 * Drives the queue item editor with injected taps, key presses and bar button taps, and checks its
 * Save button, its keyboard handling and the product hooks it calls. The fixture installs one hook
 * object on the controller class, and that object logs calls by name. showEditor sets a product
 * number, runs the field hooks, shows the editor in the window and drains the main loop. A test
 * then injects events and compares the log, which it clears first when the set-up calls would get
 * in the way.
 */
#include "DelvoEngine/QueueEditTableViewController.h"

#include "CacheFixture.h"
#include "DelvoEngine/AppDelegate.h"
#include "ui/UIButton.h"
#include "ui/UINavigationController.h"
#include "ui/UITableView.h"
#include "ui/UITextField.h"

namespace enginetest {
namespace {

using delvo::QueueEditTableViewController;

// A product's editor hooks that count their calls; initFields puts one text field on the screen, the
// editor as its delegate, as a product's fields would be.
class CountingHooks : public delvo::QueueEditProductHooks {
public:
    void clearFields(QueueEditTableViewController&) override { calls.emplace_back("clearFields"); }
    void initFields(QueueEditTableViewController& editor) override {
        calls.emplace_back("initFields");
        auto field = std::make_shared<ui::UITextField>(ui::CGRect{{10, 10}, {200, 30}});
        // The Return key test depends on this: the editor's textFieldShouldReturn is reached as
        // the field's delegate.
        field->setDelegate(editor.self<QueueEditTableViewController>());
        // The header view is also where the fixture's field() finds the text field again.
        editor.tableView()->setTableHeaderView(field);
    }
    void saveItem(QueueEditTableViewController&) override { calls.emplace_back("saveItem"); }
    void dismissKeyboard(QueueEditTableViewController&) override { calls.emplace_back("dismissKeyboard"); }
    std::vector<std::string> calls;
};

class QueueEditTableViewControllerTest : public CacheFixture {
protected:
    QueueEditTableViewControllerTest() {
        delegate_ = std::make_shared<delvo::AppDelegate>();
        ui::UIApplication::sharedApplication()->setDelegate(delegate_);
        hooks_ = std::make_shared<CountingHooks>();
        QueueEditTableViewController::setProductHooks(hooks_);
    }
    // The hooks belong to the class and not to one editor, so they would stay in force for the
    // next test if they were not taken out here.
    ~QueueEditTableViewControllerTest() override { QueueEditTableViewController::setProductHooks(nullptr); }

    // An editor for the product number, its fields made and shown on a navigation stack in the window.
    std::shared_ptr<QueueEditTableViewController> showEditor(std::uint64_t product) {
        // The product number decides whether there is a Save button, so it is in place before the
        // editor is made.
        delegate_->setApplication(product);
        auto editor = QueueEditTableViewController::initWithStyle(ui::UITableViewStyle::Grouped);
        editor->clearFields();
        editor->initFields();
        nav_ = ui::UINavigationController::initWithRootViewController(editor);
        window_->setRootViewController(nav_);
        loop_.runUntilIdle();
        return editor;
    }
    // Null when the header is missing or is no text field, since the cast is a dynamic one.
    std::shared_ptr<ui::UITextField> field(QueueEditTableViewController& editor) {
        return std::dynamic_pointer_cast<ui::UITextField>(editor.tableView()->tableHeaderView());
    }
    // The point (50, 15) lies inside both the 200 by 30 field and the 200 by 40 TouchRecorder. A
    // null target view gives window coordinates, which the injected tap works in.
    ui::CGPoint pointIn(const std::shared_ptr<ui::UIView>& view) { return view->convertPointToView({50, 15}, nullptr); }

    std::shared_ptr<delvo::AppDelegate> delegate_;
    std::shared_ptr<CountingHooks> hooks_;
    std::shared_ptr<ui::UINavigationController> nav_;
};

TEST_F(QueueEditTableViewControllerTest, TheSaveButtonByProductNumber) {
    struct Case {
        std::uint64_t product;
        bool hasSave;
    };
    // 8 and 10 sit on either side of 9, the one number here without a button.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{8, true}, Case{9, false}, Case{10, true}}) {
        SCOPED_TRACE(c.product);
        // The hook object is shared by all rounds; without this the exact comparison below would
        // also see the calls of earlier products.
        hooks_->calls.clear();
        auto editor = showEditor(c.product);
        EXPECT_EQ(editor->title(), "Edit");
        auto save = editor->navigationItem()->rightBarButtonItem();
        ASSERT_EQ(save != nullptr, c.hasSave);
        // With no button, asking for either state changes nothing and raises nothing.
        editor->enableSaveButton();
        // Where there is a button, the pair ends with it disabled, which the tap further down
        // relies on.
        editor->disableSaveButton();
        loop_.runUntilIdle();
        EXPECT_EQ(editor->navigationItem()->rightBarButtonItem(), save);
        if (!save) continue;
        EXPECT_EQ(save->title(), "Save");
        EXPECT_EQ(save->style(), ui::UIBarButtonItemStyle::Plain);
        EXPECT_FALSE(save->isEnabled()) << "disabled after set-up";
        (void)ui::EventInjection::tapBarButtonItem(*save);
        // Only the two set-up calls are logged, so the tap on the disabled button reached no
        // saveItem.
        EXPECT_EQ(hooks_->calls, (std::vector<std::string>{"clearFields", "initFields"}));
    }
}

TEST_F(QueueEditTableViewControllerTest, TheFirstKeystrokeInAnyFieldEnablesSaveForGood) {
    auto editor = showEditor(1);
    auto save = editor->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(save);
    // A field the editor's own hooks never made counts too.
    auto other = std::make_shared<ui::UITextField>(ui::CGRect{{0, 0}, {100, 30}});
    // This field has no delegate and sits in none of the editor's views, so typing in it shows
    // that the editor follows text changes beyond those of its own fields.
    ASSERT_TRUE(other->becomeFirstResponder());
    ASSERT_TRUE(ui::EventInjection::typeText("x"));
    EXPECT_FALSE(save->isEnabled()) << "the change reaches the button through the main queue";
    loop_.runUntilIdle();
    EXPECT_TRUE(save->isEnabled());
    (void)other->resignFirstResponder();

    ASSERT_TRUE(ui::EventInjection::tap(pointIn(field(*editor))));
    ASSERT_TRUE(ui::EventInjection::typeText("name"));
    loop_.runUntilIdle();
    EXPECT_TRUE(save->isEnabled()) << "nothing disables it again";
    // Drops the set-up calls, so that two taps must leave exactly two saveItem entries.
    hooks_->calls.clear();
    EXPECT_TRUE(ui::EventInjection::tapBarButtonItem(*save));
    EXPECT_TRUE(ui::EventInjection::tapBarButtonItem(*save));
    EXPECT_EQ(hooks_->calls, (std::vector<std::string>{"saveItem", "saveItem"}));
    EXPECT_EQ(nav_->topViewController(), editor) << "the editor stays on screen";
}

TEST_F(QueueEditTableViewControllerTest, ReturnClosesTheKeyboardAndAnswersNo) {
    auto editor = showEditor(1);
    auto f = field(*editor);
    ASSERT_TRUE(ui::EventInjection::tap(pointIn(f)));
    // Without this check the last expectation could pass on a field that never had the focus.
    ASSERT_TRUE(f->isEditing());
    EXPECT_FALSE(ui::EventInjection::pressReturn()) << "textFieldShouldReturn answers NO";
    EXPECT_FALSE(f->isEditing());
}

// A view of the product's under the finger, which sees whether its touch ended or was cancelled.
class TouchRecorder : public ui::UIView {
public:
    using ui::UIView::UIView;
    void touchesBeganWithEvent(const ui::UITouches&, const ui::UIEvent&) override { events.emplace_back("began"); }
    void touchesEndedWithEvent(const ui::UITouches&, const ui::UIEvent&) override { events.emplace_back("ended"); }
    void touchesCancelledWithEvent(const ui::UITouches&, const ui::UIEvent&) override { events.emplace_back("cancelled"); }
    std::vector<std::string> events;
};

TEST_F(QueueEditTableViewControllerTest, ATapOnTheViewReachesWhatIsUnderItAndDismissesTheKeyboard) {
    auto editor = showEditor(1);
    // Starting at y 60 keeps the view clear of the header field, whose frame ends at 40, so the
    // tap lands on the recorder.
    auto under = std::make_shared<TouchRecorder>(ui::CGRect{{10, 60}, {200, 40}});
    editor->tableView()->addSubview(under);
    hooks_->calls.clear();
    ASSERT_TRUE(ui::EventInjection::tap(pointIn(under)));
    EXPECT_EQ(hooks_->calls, (std::vector<std::string>{"dismissKeyboard"}));
    EXPECT_EQ(under->events, (std::vector<std::string>{"began", "ended"})) << "the recogniser cancels no touch";
}

TEST_F(QueueEditTableViewControllerTest, WithoutProductHooksTheHooksDoNothing) {
    // Undoes what the fixture's constructor installed, before the editor exists.
    QueueEditTableViewController::setProductHooks(nullptr);
    auto editor = QueueEditTableViewController::initWithStyle(ui::UITableViewStyle::Grouped);
    editor->clearFields();
    editor->initFields();
    editor->saveItem();
    editor->dismissKeyboard();
    // In these tests the header comes only from CountingHooks::initFields, so an empty header
    // shows that no hook ran.
    EXPECT_FALSE(editor->tableView()->tableHeaderView());
}

}  // namespace
}  // namespace enginetest
