#include <gtest/gtest.h>

#include "support/ShellTestSupport.h"
#include "dispatch/MainLoop.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "librarygen/PhotoLibrary.h"
#include "shell/SampleAppDelegate.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UIImagePickerController.h"
#include "ui/UINavigationBar.h"
#include "ui/UITableView.h"
#include "ui/UITextField.h"
#include "ui/UIWindow.h"

namespace {

using shell::HeadlessDriver;
using shell::SampleAppDelegate;
using shelltest::SampleTest;
using ui::NSIndexPath;

std::shared_ptr<foundation::NSUserDefaults> defaults() { return foundation::NSUserDefaults::standardUserDefaults(); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

shell::DriverOptions optionsFor(const std::filesystem::path& root, const std::string& delegate) {
    shell::DriverOptions options;
    options.deviceRoot = root;
    options.delegateClassName = delegate;
    return options;
}

TEST(HeadlessDriverLaunch, RefusesAMissingDeviceOrClassAndLeavesNothingInstalled) {
    shell::registerSampleAppDelegate();
    shelltest::DeviceFolder device;
    testsupport::TempFolder empty;
    struct Case {
        std::filesystem::path root;
        std::string delegate;
        std::string reason;
    } cases[] = {
        {empty.path(), shell::kSampleDelegateClassName, "no device"},
        {device.root(), "NoSuchDelegate", "NoSuchDelegate"},
    };
    for (auto& c : cases) {
        std::string error;
        auto driver = HeadlessDriver::launch(optionsFor(c.root, c.delegate), &error);
        EXPECT_FALSE(driver);
        EXPECT_TRUE(contains(error, c.reason)) << error;
        EXPECT_EQ(dispatch::MainLoop::current(), nullptr);
        EXPECT_TRUE(foundation::DeviceRoot::current().empty());
    }
}

TEST(HeadlessDriverLaunch, StartsTheDelegateByNameAndPutsTheDeviceRootBackAtTheEnd) {
    shell::registerSampleAppDelegate();
    shelltest::DeviceFolder device;
    testsupport::TempFolder other;
    foundation::DeviceRoot::setCurrent(other.path());
    {
        auto driver = HeadlessDriver::launch(optionsFor(device.root(), shell::kSampleDelegateClassName));
        ASSERT_TRUE(driver);
        EXPECT_EQ(foundation::DeviceRoot::current(), std::filesystem::canonical(device.root()));
        EXPECT_TRUE(std::dynamic_pointer_cast<SampleAppDelegate>(driver->application()->delegate()));
        auto screen = driver->dumpScreen();
        EXPECT_TRUE(contains(screen, "Navigation: \"Albums\" [left: refresh] [right: action]")) << screen;
        EXPECT_TRUE(contains(screen, "Tab bar: *Albums* | Songs | About")) << screen;
        EXPECT_TRUE(contains(screen, "Label: \"Sample banner\"")) << screen;
        ASSERT_TRUE(driver->window());
        EXPECT_EQ(driver->window()->bounds().size, (ui::CGSize{320, 568})) << "the device profile's screen";
    }
    EXPECT_EQ(foundation::DeviceRoot::current(), std::filesystem::canonical(other.path()));
    EXPECT_EQ(dispatch::MainLoop::current(), nullptr);
    foundation::DeviceRoot::clearCurrent();
}

TEST_F(SampleTest, ARowTapOpensItsSheetWhoseButtonsArePressedByTitleOrIndex) {
    ASSERT_TRUE(driver_->tapText("Abbey Road"));
    auto sheet = std::dynamic_pointer_cast<ui::UIActionSheet>(driver_->frontAlert());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Abbey Road\nThe Beatles");
    EXPECT_TRUE(driver_->isShowing("Show Details"));
    EXPECT_EQ(defaults()->stringForKey(SampleAppDelegate::kLastSelectionKey), "Abbey Road");

    // The cancel button by its index closes the sheet and changes nothing.
    ASSERT_TRUE(driver_->pressAlertButton(sheet->cancelButtonIndex()));
    EXPECT_FALSE(driver_->frontAlert());
    EXPECT_FALSE(driver_->pressAlertButton(0)) << "nothing in front any more";

    // "Delete Artwork" asks first; "No" keeps the artwork, "Yes" removes it.
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(driver_->tapRow(rowTitled("Abbey Road")));
        ASSERT_TRUE(driver_->pressAlertButton("Delete Artwork"));
        auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(driver_->frontAlert());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "Really delete the artwork of 1 item(s)?");
        EXPECT_FALSE(driver_->pressAlertButton("Maybe"));
        ASSERT_TRUE(driver_->pressAlertButton(answer));
        EXPECT_FALSE(driver_->frontAlert());
    }
    EXPECT_EQ(rowLine("Abbey Road"), "[0,0] Abbey Road | The Beatles [no art] (i) > (selected)");
    auto deleted = defaults()->arrayForKey(SampleAppDelegate::kDeletedArtworkKey);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, (foundation::PlistValue::Array{"Abbey Road"}));
}

TEST_F(SampleTest, ALongPressSwitchesSelectionModeOnlyOnceHeldLongEnough) {
    auto table = driver_->frontTable();
    ASSERT_TRUE(table);
    // Held for less than the recogniser's second, the press is a tap: the row's sheet opens.
    ASSERT_TRUE(driver_->longPressRow(rowTitled("Blue"), 0.5));
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::UIActionSheet>(driver_->frontAlert()));
    ASSERT_TRUE(driver_->pressAlertButton("Cancel"));

    // The clock decides: nothing at 0.9 s, multiple selection from 1.0 s on, with the row selected.
    auto p = ui::EventInjection::pointForRow(*table, rowTitled("Blue"));
    ASSERT_TRUE(p);
    ASSERT_TRUE(driver_->touchDown(*p));
    driver_->advanceClock(0.9);
    EXPECT_FALSE(table->isEditing());
    driver_->advanceClock(0.1);
    EXPECT_TRUE(table->isEditing());
    ASSERT_TRUE(driver_->touchUp(*p));
    EXPECT_FALSE(driver_->frontAlert()) << "a recognised long press is no tap";
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<NSIndexPath>{rowTitled("Blue")});

    // In multiple selection taps toggle checks and open nothing.
    ASSERT_TRUE(driver_->tapRow(rowTitled("Currents")));
    EXPECT_FALSE(driver_->frontAlert());
    EXPECT_EQ(table->indexPathsForSelectedRows().size(), 2u);
    EXPECT_TRUE(contains(rowLine("Currents"), "(x) Currents")) << driver_->dumpScreen();

    // The default hold switches back.
    ASSERT_TRUE(driver_->longPressText("Boxer"));
    EXPECT_FALSE(table->isEditing());
}

TEST_F(SampleTest, BarButtonsMenusAndSelectAll) {
    EXPECT_TRUE(driver_->tapBarButton(shell::BarButton::Right));
    auto sheet = std::dynamic_pointer_cast<ui::UIActionSheet>(driver_->frontAlert());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Action");
    ASSERT_TRUE(driver_->pressAlertButton("Select all"));
    auto table = driver_->frontTable();
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(table->indexPathsForSelectedRows().size(), 24u);

    ASSERT_TRUE(driver_->tapBarButton(shell::BarButton::Right));
    EXPECT_TRUE(driver_->isShowing("Action (24 selected)") || driver_->isShowing("Single selection"));
    ASSERT_TRUE(driver_->pressAlertButton("Single selection"));
    EXPECT_FALSE(table->isEditing());
    EXPECT_TRUE(driver_->tapBarButton(shell::BarButton::Left)) << "refresh";
}

TEST_F(SampleTest, NavigationTypingAndGoingBack) {
    EXPECT_FALSE(driver_->canGoBack());
    EXPECT_FALSE(driver_->goBack());
    ASSERT_TRUE(driver_->tapAccessory(rowTitled("Currents")));
    EXPECT_FALSE(driver_->frontAlert()) << "the detail button opens no sheet";
    EXPECT_TRUE(contains(driver_->dumpScreen(), "Navigation: \"Currents\" [back: Albums]")) << driver_->dumpScreen();
    EXPECT_TRUE(driver_->isShowing("Artist: Tame Impala"));

    EXPECT_FALSE(driver_->typeText("x")) << "no field is being edited yet";
    ASSERT_TRUE(driver_->tapText("Add a note")) << "a text field is found by its placeholder";
    auto field = driver_->frontMostView<ui::UITextField>();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(driver_->typeText("Great albumm"));
    EXPECT_TRUE(driver_->deleteBackward());
    EXPECT_EQ(field->text(), "Great album");
    EXPECT_TRUE(driver_->pressReturn());
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(driver_->isShowing("Saved note: Great album"));
    EXPECT_EQ(defaults()->stringForKey(std::string(SampleAppDelegate::kNoteKeyPrefix) + "Currents"), "Great album");

    ASSERT_TRUE(driver_->canGoBack());
    ASSERT_TRUE(driver_->goBack());
    EXPECT_TRUE(contains(driver_->dumpScreen(), "Navigation: \"Albums\"")) << driver_->dumpScreen();
}

TEST_F(SampleTest, TabsScrollingAndAlerts) {
    EXPECT_FALSE(driver_->switchTab("Artists"));
    ASSERT_TRUE(driver_->switchTab("Songs"));
    EXPECT_TRUE(contains(driver_->dumpScreen(), "Tab bar: Albums | *Songs* | About"));
    EXPECT_TRUE(driver_->isShowing("Song 1"));
    EXPECT_FALSE(driver_->isShowing("Song 20")) << "out of view";
    EXPECT_FALSE(driver_->scrollFrontTable(-100)) << "already at the top";

    ASSERT_TRUE(driver_->scrollFrontTable(500));
    EXPECT_FALSE(driver_->isShowing("Song 1"));
    EXPECT_TRUE(driver_->isShowing("Song 14"));
    // Far past the end, the table settles at its last rows.
    ASSERT_TRUE(driver_->scrollFrontTable(100000));
    EXPECT_TRUE(driver_->isShowing("Song 40"));
    EXPECT_FALSE(driver_->scrollFrontTable(100)) << "already at the end";
    ASSERT_TRUE(driver_->tapRow(NSIndexPath(0, 2))) << "a row out of view is scrolled to first";
    EXPECT_TRUE(driver_->isShowing("Song 3"));

    ASSERT_TRUE(driver_->switchTab(2));
    ASSERT_TRUE(driver_->tapText("Show Alert"));
    auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(driver_->frontAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "About");
    EXPECT_TRUE(driver_->tapText("OK")) << "an alert's button is tapped by its title too";
    EXPECT_FALSE(driver_->frontAlert());
}

TEST_F(SampleTest, TheImagePickerPicksAPhotoByItsThumbnailOrCancels) {
    auto assets = librarygen::generatePhotoLibrary(device_.root());
    ASSERT_TRUE(assets);
    ASSERT_GE(assets->size(), 2u);
    ASSERT_TRUE(driver_->switchTab("About"));
    EXPECT_FALSE(driver_->pickPhoto(0)) << "no picker yet";

    ASSERT_TRUE(driver_->tapText("Choose Photo"));
    ASSERT_TRUE(driver_->frontImagePicker());
    ASSERT_TRUE(driver_->tapText("Cancel"));
    EXPECT_FALSE(driver_->frontImagePicker());

    ASSERT_TRUE(driver_->tapText("Choose Photo"));
    auto picker = driver_->frontImagePicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->numberOfPhotos(), static_cast<ui::NSInteger>(assets->size()));
    EXPECT_FALSE(driver_->pickPhoto(static_cast<ui::NSInteger>(assets->size())));
    ASSERT_TRUE(driver_->pickPhoto(1));
    EXPECT_EQ(defaults()->stringForKey(SampleAppDelegate::kPickedPhotoKey), (*assets)[1].assetURL());
    EXPECT_FALSE(driver_->frontImagePicker()) << "the sample closes the picker";
}

TEST_F(SampleTest, RendersTheWindowAtAnyScale) {
    auto row = driver_->findTexts("Abbey Road");
    ASSERT_EQ(row.size(), 1u);
    auto cell = driver_->frontTable()->cellForRowAtIndexPath(rowTitled("Abbey Road"));
    ASSERT_TRUE(cell);
    const ui::CGRect rowRect = cell->convertRectToView(cell->bounds(), nullptr);
    const ui::CGPoint cover{rowRect.origin.x + 35, rowRect.origin.y + rowRect.size.height / 2};
    auto colourAt = [](const graphics::CGImageRef& image, ui::CGPoint p, double scale) {
        return image->colorAt(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale));
    };
    // How many pixels of the row show the colour.
    auto countInRow = [&](const graphics::CGImageRef& image, graphics::CGImage::RGBA colour) {
        int n = 0;
        for (int y = static_cast<int>(rowRect.origin.y); y < static_cast<int>(rowRect.origin.y + rowRect.size.height); ++y) {
            for (int x = 0; x < 120; ++x) n += image->colorAt(x, y) == colour;
        }
        return n;
    };
    const graphics::CGImage::RGBA white{255, 255, 255, 255};

    auto image = driver_->renderWindow(1);
    ASSERT_TRUE(image);
    auto bitmap = image->CGImage();
    EXPECT_EQ(bitmap->width(), 320);
    EXPECT_EQ(bitmap->height(), 568);
    const auto coverColour = colourAt(bitmap, cover, 1);
    EXPECT_NE(coverColour, white) << "the cover is drawn";
    EXPECT_GT(countInRow(bitmap, coverColour), 900) << "a cover of about 36 x 36 points";
    auto banner = colourAt(bitmap, {160, 560}, 1);
    EXPECT_LT(banner.r, banner.b) << "the banner's blue strip at the bottom";

    // At the device's scale (2) the same places hold the same things.
    auto sharp = driver_->renderWindow()->CGImage();
    EXPECT_EQ(sharp->width(), 640);
    EXPECT_EQ(colourAt(sharp, cover, 2), coverColour);

    // Once the artwork is deleted the cover is gone from the row.
    ASSERT_TRUE(driver_->tapText("Abbey Road"));
    ASSERT_TRUE(driver_->pressAlertButton("Delete Artwork"));
    ASSERT_TRUE(driver_->pressAlertButton("Yes"));
    EXPECT_EQ(countInRow(driver_->renderWindow(1)->CGImage(), coverColour), 0) << driver_->dumpScreen();

    testsupport::TempFolder out;
    ASSERT_TRUE(driver_->writePNG(out.path() / "screen.png", 1));
    auto bytes = shelltest::readFile(out.path() / "screen.png");
    auto decoded = graphics::UIImage::imageWithData(foundation::NSData(bytes.begin(), bytes.end()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->CGImage()->width(), 320);
    EXPECT_FALSE(driver_->writePNG(out.path() / "missing-folder" / "screen.png"));
}

TEST_F(SampleTest, TerminateTellsTheDelegateWritesTheDefaultsAndEndsInput) {
    ASSERT_TRUE(driver_->tapText("Abbey Road"));
    driver_->terminate();
    EXPECT_FALSE(driver_->isRunning());
    EXPECT_FALSE(driver_->pressAlertButton("Cancel")) << "no input after the end";
    driver_->terminate();
    driver_.reset();
    auto stored = device_.defaults(program_invocation_short_name);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->count(SampleAppDelegate::kTerminatedKey));
    EXPECT_TRUE(stored->at(SampleAppDelegate::kTerminatedKey).boolValue());
    EXPECT_EQ(stored->at(SampleAppDelegate::kLastSelectionKey).stringValue(), "Abbey Road");

    // The next driver starts afresh on the same device and sees what was stored.
    SetUp();
    EXPECT_FALSE(driver_->frontAlert());
    EXPECT_EQ(defaults()->stringForKey(SampleAppDelegate::kLastSelectionKey), "Abbey Road");
}

}  // namespace
