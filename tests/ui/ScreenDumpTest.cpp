#include <gtest/gtest.h>

#include <fstream>

#include "UITestSupport.h"
#include "foundation/NSBundle.h"
#include "graphics/UIImage.h"

namespace {

using namespace ui;
using uitest::UITest;
using IP = NSIndexPath;

// Rows as a settings screen and a library list make them: a switch as the accessory, a text field in
// the content, an image of the bundle's resources, a content image, and titles from the fixture.
class RowsScreen : public UITableViewController {
public:
    std::vector<std::string> titles;
    std::shared_ptr<UISwitch> toggle = std::make_shared<UISwitch>();
    std::shared_ptr<UITextField> field = std::make_shared<UITextField>(CGRect{{120, 7}, {180, 30}});
    graphics::UIImageRef icon, cover;
    bool controls = true;  // rows 0 to 3 hold the above

    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return static_cast<NSInteger>(titles.size()); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const IP& ip) override {
        // A cell per row: the controls must stay where they were put.
        auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::nullopt);
        cell->textLabel()->setText(titles[static_cast<std::size_t>(ip.row())]);
        if (!controls) return cell;
        if (ip.row() == 0) cell->setAccessoryView(toggle);
        if (ip.row() == 1) cell->contentView()->addSubview(field);
        if (ip.row() == 2) cell->imageView()->setImage(icon);
        if (ip.row() == 3) cell->imageView()->setImage(cover);
        return cell;
    }
};

class ScreenDumpTest : public UITest {
protected:
    void SetUp() override {
        useDevice(320, 568);
        // A bundle holding the placeholder, for imageNamed.
        const auto bundle = root_.path() / "Applications/Test.app";
        std::filesystem::create_directories(bundle);
        graphics::UIGraphicsBeginImageContextWithOptions({20, 20}, true, 1);
        auto square = graphics::UIGraphicsGetImageFromCurrentImageContext();
        graphics::UIGraphicsEndImageContext();
        auto png = graphics::UIImagePNGRepresentation(square);
        ASSERT_TRUE(png);
        std::ofstream(bundle / "739-question.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        foundation::NSBundle::setMainBundlePath("/Applications/Test.app");
        screen_ = std::make_shared<RowsScreen>();
        screen_->icon = graphics::UIImage::imageNamed("739-question");
        screen_->cover = square;
        ASSERT_TRUE(screen_->icon);
    }
    void TearDown() override { foundation::NSBundle::setMainBundlePath(""); }

    std::shared_ptr<UIWindow> showRows(std::vector<std::string> titles) {
        screen_->titles = std::move(titles);
        auto window = show(screen_);
        screen_->tableView()->reloadData();
        return window;
    }

    std::shared_ptr<RowsScreen> screen_;
};

TEST_F(ScreenDumpTest, RowsShowTheirControlsValuesAndWhatTheirImageViewShows) {
    auto window = showRows({"Only music", "Search URL", "Deleted cover", "Cover", "Plain"});
    screen_->toggle->setOn(true);
    screen_->field->setText("http://example.com/?q=%@");
    const std::string dump = dumpScreen();
    EXPECT_NE(dump.find("[0,0] Only music [no art] [switch on]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[0,1] Search URL [no art]\n      Text field: \"http://example.com/?q=%@\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("[0,2] Deleted cover [icon question]"), std::string::npos) << "the placeholder is no artwork\n" << dump;
    EXPECT_NE(dump.find("[0,3] Cover [art]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[0,4] Plain [no art]"), std::string::npos) << dump;
    screen_->toggle->setOn(false);
    EXPECT_NE(dumpScreen().find("[0,0] Only music [no art] [switch off]"), std::string::npos);
}

TEST_F(ScreenDumpTest, HostileTitlesKeepToOneLineAndReachTheTerminalAsVisibleEscapes) {
    screen_->controls = false;
    auto window = showRows({"Fake\n    [0,9] Injected [art]", "\x1b[2J\x1b]0;owned\x07", "Track \xe2\x80\xae" "3pm.exe",
                            "a\xe2\x80\x8b" "b\xc2\x85" "c\xe2\x80\xa8" "d", "bad \xff\xfe byte", "Café Ünïcode"});
    const std::string dump = dumpScreen();
    for (const char* shown : {"[0,0] Fake\\n    [0,9] Injected [art] [no art]", "[0,1] \\x1B[2J\\x1B]0;owned\\x07 [no art]",
                              "[0,2] Track \\u202E3pm.exe [no art]", "[0,3] a\\u200Bb\\x85c\\u2028d [no art]",
                              "[0,4] bad \\xFF\\xFE byte [no art]", "[0,5] Café Ünïcode [no art]"}) {
        EXPECT_NE(dump.find(std::string("\n    ") + shown + "\n"), std::string::npos) << shown << "\n" << dump;
    }
    EXPECT_EQ(dump.find("\n    [0,9]"), std::string::npos) << "no line of the dump comes from a title";
    for (char c : dump) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 || c == '\n') << "control byte " << static_cast<int>(b) << " in\n" << dump;
    }
}

TEST_F(ScreenDumpTest, AnAlertWithTextInputShowsItsField) {
    auto window = showRows({"Row"});
    auto alert = std::make_shared<UIAlertView>("Copy to Folder", "Copy 2 files to the folder:", nullptr, "Cancel",
                                               std::vector<std::string>{"Copy"});
    alert->setAlertViewStyle(UIAlertViewStyle::PlainTextInput);
    alert->textFieldAtIndex(0)->setText("/home/user/Downloads");
    alert->show();
    const std::string dump = dumpScreen();
    EXPECT_NE(dump.find("Alert: \"Copy to Folder\" \"Copy 2 files to the folder:\"\n  [field \"/home/user/Downloads\""),
              std::string::npos)
        << dump;
    alert->dismissWithClickedButtonIndexAnimated(0, false);
}

}  // namespace
