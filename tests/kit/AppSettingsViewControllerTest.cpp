#include "kit/AppSettingsViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/TestMainLoop.h"
#include "foundation/NSBundle.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "kit/SettingsMultiValueViewController.h"
#include "support/TestDeviceRoot.h"
#include "ui/UIKit.h"

namespace {

namespace fs = std::filesystem;
using foundation::NSUserDefaults;
using foundation::PlistValue;
using kit::AppSettingsViewController;
using kit::SettingsSpecifier;
using ui::NSIndexPath;

constexpr const char* kApp = "/Applications/Settings Test.app";

PlistValue::Dictionary entry(std::initializer_list<std::pair<const std::string, PlistValue>> fields) {
    return PlistValue::Dictionary(fields);
}

// The page the tests show: two titled groups around every kind of row, plus an entry of a type the
// screen does not show and one that is not a dictionary.
PlistValue::Array rootSpecifiers() {
    return {
        entry({{"Type", "PSToggleSwitchSpecifier"}, {"Title", "Before any group"}, {"Key", "early"}}),
        entry({{"Type", "PSGroupSpecifier"}, {"Title", "General"}, {"FooterText", "Things in general"}}),
        entry({{"Type", "PSToggleSwitchSpecifier"}, {"Title", "Only music"}, {"Key", "switchJustMusic"},
               {"DefaultValue", true}}),
        entry({{"Type", "PSToggleSwitchSpecifier"}, {"Title", "Mode"}, {"Key", "mode"}, {"TrueValue", "fast"},
               {"FalseValue", "slow"}, {"DefaultValue", "slow"}}),
        entry({{"Type", "PSTextFieldSpecifier"}, {"Title", "Search URL"}, {"Key", "searchUrl"},
               {"KeyboardType", "URL"}}),
        entry({{"Type", "PSSliderSpecifier"}, {"Key", "ringtoneDurationSlider"}, {"MinimumValue", 5},
               {"MaximumValue", 60}, {"DefaultValue", 30}}),
        entry({{"Type", "PSMultiValueSpecifier"}, {"Title", "Quality"}, {"Key", "quality"},
               {"Titles", PlistValue::Array{"Low", "High"}}, {"Values", PlistValue::Array{1, 2}},
               {"DefaultValue", 1}}),
        entry({{"Type", "PSTitleValueSpecifier"}, {"Title", "Version"}, {"Key", "version"}, {"DefaultValue", "1.0"}}),
        entry({{"Type", "PSChildPaneSpecifier"}, {"Title", "More"}, {"File", "More"}}),
        PlistValue("not an entry"),
        entry({{"Type", "PSGroupSpecifier"}, {"Title", "Services"}}),
        entry({{"Type", "IASKButtonSpecifier"}, {"Title", "Use Google Images"}, {"Key", "ButtonUseGoogle"}}),
    };
}

class AppSettingsViewControllerTest : public ::testing::Test {
protected:
    AppSettingsViewControllerTest() : device_(tallDevice()) {
        app_ = device_.hostPath("/Applications") / "Settings Test.app";
        fs::create_directories(app_);
        write(app_ / "Info.plist", PlistValue::Dictionary{{"CFBundleIdentifier", "net.delvo.settingstest"},
                                                          {"CFBundleName", "Settings Test"}});
        foundation::NSBundle::setMainBundlePath(kApp);
        NSUserDefaults::resetStandardUserDefaults();
        changes_ = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
            kit::kAppSettingChanged, {}, [this](const foundation::NSNotification& n) {
                const std::string* key = n.object().asString();
                changed_.push_back({key ? *key : "(no key)", n.userInfo().value_or(PlistValue::Dictionary{})});
            });
    }
    ~AppSettingsViewControllerTest() override {
        ui::UIApplication::resetSharedApplication();
        NSUserDefaults::resetStandardUserDefaults();
    }

    // Tall enough that every row of the page is on screen at once.
    static devicegen::DeviceOptions tallDevice() {
        devicegen::DeviceOptions o;
        o.profile["ScreenHeight"] = 1200;
        return o;
    }
    static void write(const fs::path& file, const PlistValue& value) {
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(foundation::writePropertyListAtHostPath(value, file));
    }
    void installSettings(const std::string& bundle = "Settings.bundle", const std::string& file = "Root.plist") {
        write(app_ / bundle / file, PlistValue::Dictionary{{"PreferenceSpecifiers", rootSpecifiers()},
                                                           {"StringsTable", "Root"}});
        fs::create_directories(app_ / bundle / "en.lproj");
        std::ofstream(app_ / bundle / "en.lproj/Root.strings") << "\"General\" = \"In general\";\n";
    }

    // The screen on a navigation stack in a visible window, as the About tab shows it.
    std::shared_ptr<AppSettingsViewController> showScreen() {
        auto screen = std::make_shared<AppSettingsViewController>();
        nav_ = ui::UINavigationController::initWithRootViewController(screen);
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        return screen;
    }
    std::shared_ptr<ui::UITableViewCell> cell(AppSettingsViewController& screen, ui::NSInteger section,
                                              ui::NSInteger row) {
        auto c = screen.tableView()->cellForRowAtIndexPath(NSIndexPath(section, row));
        EXPECT_TRUE(c) << "no cell at " << section << "," << row;
        return c;
    }
    template <class T>
    static std::shared_ptr<T> find(const std::shared_ptr<ui::UIView>& view) {
        if (!view) return nullptr;
        if (auto t = std::dynamic_pointer_cast<T>(view)) return t;
        for (const auto& sub : view->subviews()) {
            if (auto t = find<T>(sub)) return t;
        }
        return nullptr;
    }

    struct Change {
        std::string key;
        PlistValue::Dictionary userInfo;
    };

    dispatch::TestMainLoop loop_;
    testsupport::TestDeviceRoot device_;
    fs::path app_;
    std::shared_ptr<ui::UINavigationController> nav_;
    std::shared_ptr<ui::UIWindow> window_;
    std::vector<Change> changed_;
    foundation::NotificationToken changes_;
};

TEST_F(AppSettingsViewControllerTest, BuildsSectionsAndRowsFromTheSettingsBundle) {
    installSettings();
    NSUserDefaults::standardUserDefaults()->setObjectForKey("fast", "mode");
    auto screen = showScreen();
    auto table = screen->tableView();

    EXPECT_EQ(screen->title(), "Settings");
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1) << "rows before the first group form their own section";
    EXPECT_EQ(table->numberOfRowsInSection(1), 6) << "the child pane and the non-entry are left out";
    EXPECT_EQ(table->numberOfRowsInSection(2), 1);
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(*table, 0), std::nullopt);
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(*table, 1), "In general") << "translated by Root.strings";
    EXPECT_EQ(screen->tableViewTitleForFooterInSection(*table, 1), "Things in general");
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(*table, 2), "Services");

    // Each row shows the stored value, else the default.
    auto music = find<ui::UISwitch>(cell(*screen, 1, 0));
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->isOn()) << "default YES";
    auto mode = find<ui::UISwitch>(cell(*screen, 1, 1));
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->isOn()) << "stored value equal to TrueValue";
    auto field = find<ui::UITextField>(cell(*screen, 1, 2));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "") << "no value, no default";
    EXPECT_EQ(field->keyboardType(), ui::UIKeyboardType::URL);
    auto slider = find<ui::UISlider>(cell(*screen, 1, 3));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->minimumValue(), 5.0f);
    EXPECT_EQ(slider->maximumValue(), 60.0f);
    EXPECT_EQ(slider->value(), 30.0f);
    auto quality = cell(*screen, 1, 4);
    EXPECT_EQ(quality->textLabel()->text(), "Quality");
    EXPECT_EQ(quality->detailTextLabel()->text(), "Low") << "the title paired with the value";
    EXPECT_EQ(quality->accessoryType(), ui::UITableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(cell(*screen, 1, 5)->detailTextLabel()->text(), "1.0");
    EXPECT_EQ(cell(*screen, 2, 0)->textLabel()->text(), "Use Google Images");
    EXPECT_TRUE(changed_.empty()) << "showing the screen changes nothing";
}

TEST_F(AppSettingsViewControllerTest, EditsStoreAtOnceAndPostTheChangedKeyWithItsValue) {
    installSettings();
    auto screen = showScreen();
    auto defaults = NSUserDefaults::standardUserDefaults();

    auto flip = [](const std::shared_ptr<ui::UISwitch>& s) {
        s->setOn(!s->isOn());
        s->sendActionsForControlEvents(ui::UIControlEvents::ValueChanged);
    };
    flip(find<ui::UISwitch>(cell(*screen, 1, 0)));
    flip(find<ui::UISwitch>(cell(*screen, 1, 1)));
    auto field = find<ui::UITextField>(cell(*screen, 1, 2));
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(field->insertText("ht"));
    ASSERT_TRUE(field->insertText("tp"));
    auto slider = find<ui::UISlider>(cell(*screen, 1, 3));
    slider->setValue(59.5f);
    slider->sendActionsForControlEvents(ui::UIControlEvents::ValueChanged);

    struct Want {
        std::string key;
        PlistValue value;
    };
    const std::vector<Want> want = {
        {"switchJustMusic", false}, {"mode", "fast"}, {"searchUrl", "ht"},
        {"searchUrl", "http"},      {"ringtoneDurationSlider", 59.5},
    };
    ASSERT_EQ(changed_.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(changed_[i].key, want[i].key) << "the notification's object is the key";
        EXPECT_EQ(changed_[i].userInfo, (PlistValue::Dictionary{{want[i].key, want[i].value}}));
    }
    EXPECT_EQ(defaults->objectForKey("switchJustMusic"), PlistValue(false));
    EXPECT_EQ(defaults->objectForKey("mode"), PlistValue("fast")) << "TrueValue, not YES";
    EXPECT_EQ(defaults->stringForKey("searchUrl"), "http");
    EXPECT_EQ(defaults->doubleForKey("ringtoneDurationSlider"), 59.5);

    // Written through to the preferences file, before any synchronise.
    auto stored = NSUserDefaults::persistentDomainForName("net.delvo.settingstest");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["searchUrl"], PlistValue("http"));

    // A rebuilt row shows the stored values.
    screen->tableView()->reloadData();
    EXPECT_FALSE(find<ui::UISwitch>(cell(*screen, 1, 0))->isOn());
}

TEST_F(AppSettingsViewControllerTest, MultiValueRowPushesItsChoicesAndStoresTheChosenValue) {
    installSettings();
    auto screen = showScreen();
    screen->tableView()->tapRowAtIndexPath(NSIndexPath(1, 4));
    auto list = std::dynamic_pointer_cast<kit::SettingsMultiValueViewController>(nav_->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Quality");
    auto choices = list->tableView();
    ASSERT_EQ(choices->numberOfRowsInSection(0), 2);
    EXPECT_EQ(choices->cellForRowAtIndexPath(NSIndexPath(0, 0))->accessoryType(),
              ui::UITableViewCellAccessoryType::Checkmark);

    choices->tapRowAtIndexPath(NSIndexPath(0, 1));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("quality"), PlistValue(2));
    ASSERT_EQ(changed_.size(), 1u);
    EXPECT_EQ(changed_[0].key, "quality");
    EXPECT_EQ(choices->cellForRowAtIndexPath(NSIndexPath(0, 1))->accessoryType(),
              ui::UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(choices->cellForRowAtIndexPath(NSIndexPath(0, 0))->accessoryType(),
              ui::UITableViewCellAccessoryType::None);

    nav_->popViewControllerAnimated(true);
    EXPECT_EQ(cell(*screen, 1, 4)->detailTextLabel()->text(), "High");
}

struct RecordingDelegate : kit::AppSettingsViewControllerDelegate {
    void settingsViewControllerButtonTappedForSpecifier(AppSettingsViewController& sender,
                                                        const SettingsSpecifier& specifier) override {
        buttons.push_back(specifier.key().value_or("(none)"));
    }
    void settingsViewControllerDidEnd(AppSettingsViewController& sender) override { ++ended; }
    std::vector<std::string> buttons;
    int ended = 0;
};

TEST_F(AppSettingsViewControllerTest, ButtonRowsReportTheirSpecifierAndOtherRowsTakeNoTaps) {
    installSettings();
    auto screen = showScreen();
    auto delegate = std::make_shared<RecordingDelegate>();
    screen->setDelegate(delegate);
    auto table = screen->tableView();

    table->tapRowAtIndexPath(NSIndexPath(2, 0));
    EXPECT_EQ(delegate->buttons, std::vector<std::string>{"ButtonUseGoogle"});
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "the button row does not stay selected";

    for (auto row : {0, 1, 3, 5}) table->tapRowAtIndexPath(NSIndexPath(1, row));
    EXPECT_EQ(delegate->buttons.size(), 1u);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_EQ(nav_->topViewController(), screen);
    EXPECT_TRUE(changed_.empty()) << "a tap on a switch's row (not the switch) changes nothing";

    // A tap on the text field's row starts typing into the field.
    table->tapRowAtIndexPath(NSIndexPath(1, 2));
    EXPECT_TRUE(find<ui::UITextField>(cell(*screen, 1, 2))->isFirstResponder());

    // Without a delegate a button tap is harmless.
    delegate.reset();
    table->tapRowAtIndexPath(NSIndexPath(2, 0));
}

TEST_F(AppSettingsViewControllerTest, DoneButtonCanBeHiddenAndEndsAPresentedScreen) {
    installSettings();
    auto screen = showScreen();
    auto done = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->displayTitle(), "Done");
    screen->setShowDoneButton(false);
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem());
    EXPECT_FALSE(screen->showDoneButton());

    // Presented over another screen, Done closes it and tells the delegate.
    auto presented = std::make_shared<AppSettingsViewController>();
    auto delegate = std::make_shared<RecordingDelegate>();
    presented->setDelegate(delegate);
    auto sheet = ui::UINavigationController::initWithRootViewController(presented);
    nav_->presentViewControllerAnimatedCompletion(sheet, false, nullptr);
    ASSERT_EQ(nav_->presentedViewController(), sheet);
    ASSERT_TRUE(presented->navigationItem()->rightBarButtonItem());
    EXPECT_TRUE(presented->navigationItem()->rightBarButtonItem()->sendAction());
    EXPECT_FALSE(nav_->presentedViewController());
    EXPECT_EQ(delegate->ended, 1);
}

TEST_F(AppSettingsViewControllerTest, SynchronizeEndsTypingAndWritesTheDefaults) {
    installSettings();
    auto screen = showScreen();
    auto field = find<ui::UITextField>(cell(*screen, 1, 2));
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(field->insertText("x"));
    EXPECT_TRUE(screen->synchronizeSettings());
    EXPECT_FALSE(field->isFirstResponder());
    auto stored = NSUserDefaults::persistentDomainForName("net.delvo.settingstest");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["searchUrl"], PlistValue("x"));
}

TEST_F(AppSettingsViewControllerTest, ReadsTheInAppBundleAndItsInAppFileAndSurvivesNoBundle) {
    {
        auto screen = showScreen();
        EXPECT_FALSE(screen->settingsReader().isLoaded());
        EXPECT_EQ(screen->tableView()->numberOfSections(), 0) << "no Settings bundle: an empty screen";
    }
    installSettings("InAppSettings.bundle", "Root.inApp.plist");
    auto screen = showScreen();
    EXPECT_TRUE(screen->settingsReader().isLoaded());
    EXPECT_EQ(screen->settingsReader().bundlePath(), std::string(kApp) + "/InAppSettings.bundle");
    EXPECT_EQ(screen->tableView()->numberOfSections(), 3);
    ASSERT_TRUE(screen->settingsReader().specifierForKey("ButtonUseGoogle"));
    EXPECT_EQ(screen->settingsReader().specifierForKey("ButtonUseGoogle")->type(), kit::SettingsSpecifierType::Button);
}

TEST(SettingsSpecifierTest, ReadsMalformedEntriesWithoutSurprises) {
    // Titles and Values of different lengths pair up as far as both go; a non-text title keeps its place.
    SettingsSpecifier choice(entry({{"Type", "PSMultiValueSpecifier"},
                                    {"Key", 7},
                                    {"Titles", PlistValue::Array{"A", 5, "C"}},
                                    {"Values", PlistValue::Array{"a", "b"}}}));
    EXPECT_EQ(choice.type(), kit::SettingsSpecifierType::MultiValue);
    EXPECT_EQ(choice.key(), std::nullopt) << "a key that is not text is no key";
    EXPECT_EQ(choice.titles(), (std::vector<std::string>{"A", "5"}));
    EXPECT_EQ(choice.titleForValue("b"), "5");
    EXPECT_EQ(choice.titleForValue("c"), std::nullopt);

    SettingsSpecifier bare(entry({{"Title", "No type"}}));
    EXPECT_EQ(bare.type(), kit::SettingsSpecifierType::Unknown);
    EXPECT_EQ(bare.minimumValue(), 0.0f);
    EXPECT_EQ(bare.maximumValue(), 1.0f);
    EXPECT_EQ(bare.trueValue(), PlistValue(true));
    EXPECT_TRUE(bare.isOnValue(1));
    EXPECT_FALSE(bare.isOnValue("NO"));
    EXPECT_EQ(bare.defaultValue(), nullptr);
}

}  // namespace
