// The list's artwork commands as a user meets them, by taps on the screen (ui::EventInjection, the
// headless driver's input): the per-row sheet, the action menu in each state, the selection commands,
// the confirmations and their tags, the photo picker on a phone and on a pad, the web picker's
// opening, the interstitial, and the handlers' answers to tags and buttons they do not know.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ArtworkTestSupport.h"
#include "DelvoEngine/QueueEditTableViewController.h"
#include "app/GleanerController.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/PropertyList.h"
#include "graphics/CGImage.h"
#include "librarygen/PhotoLibrary.h"
#include "ui/EventInjection.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UIImagePickerController.h"
#include "ui/UINavigationController.h"
#include "ui/UIPopoverController.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"
#include "ui/UIWindow.h"

namespace apptest {
namespace {

using lumarc::MediaLibraryDatabaseEntry;
using lumarc::MusicLibraryHelper;
using lumarc::ViewController;
using ui::EventInjection;
using ui::NSIndexPath;

const char* const kConfirmation =
    "Really %s all album art for the current selection (%d item/s)? Please note that there may be other items "
    "affected (e.g. other songs in an album).";

std::string confirmation(const char* word, int count) {
    char text[512];
    std::snprintf(text, sizeof text, kConfirmation, word, count);
    return text;
}

// The web picker keeps its query as a URL's text.
std::optional<std::string> escaped(const std::string& query) {
    return foundation::NSString::stringByAddingPercentEscapesUsingEncoding(query);
}

std::shared_ptr<ui::UIActionSheet> frontSheet() {
    return std::dynamic_pointer_cast<ui::UIActionSheet>(EventInjection::frontAlert());
}
std::shared_ptr<ui::UIAlertView> frontAlertView() {
    return std::dynamic_pointer_cast<ui::UIAlertView>(EventInjection::frontAlert());
}

std::vector<std::string> buttonTitles(const ui::UIActionSheet& sheet) {
    std::vector<std::string> titles;
    for (ui::NSInteger i = 0; i < sheet.numberOfButtons(); ++i)
        titles.push_back(sheet.buttonTitleAtIndex(i).value_or("?"));
    return titles;
}

class ArtworkCommandsTest : public ArtworkTest {
protected:
    // A device of the idiom with the fixture library (and photos), the list of the type on screen.
    void useScreen(const std::string& version, std::int32_t type,
                   foundation::InterfaceIdiom idiom = foundation::InterfaceIdiom::Phone) {
        useLibrary(version, optionsFor(version));
        if (idiom == foundation::InterfaceIdiom::Pad) {
            ASSERT_TRUE(foundation::writePropertyList(foundation::PlistValue::Dictionary{{"Idiom", "pad"}},
                                                      std::string(foundation::DeviceProfile::kProfilePath)));
            foundation::DeviceProfile::reload();
        }
        ASSERT_TRUE(librarygen::generatePhotoLibrary(hostRoot(), 3));
        setCloudShown(true);
        setDefault("switchMissingArtwork", true);
        // The web picker's search page: a local page, so no search service is asked.
        foundation::NSUserDefaults::standardUserDefaults()->setObjectForKey(
            foundation::PlistValue(std::string("data:text/html,<p>results for %@</p>")), "searchUrl");
        installAppDelegate(1);
        show(type);
    }

    bool tapActionButton() { return EventInjection::tapBarButtonItem(*vc().navigationItem()->rightBarButtonItem()); }
    std::vector<NSIndexPath> selectedRows() { return table().indexPathsForSelectedRows(); }
};

// ---- the per-row sheet -----------------------------------------------------------------------------

TEST_F(ArtworkCommandsTest, ATapOpensTheRowsSheetWithItsRowAtTheTop) {
    useScreen("9.3", MusicLibraryHelper::kSongs);
    const auto rows = allRows();
    ASSERT_GT(rows.size(), 20u);
    const NSIndexPath row = rows[12];
    const auto item = entry(row);
    ASSERT_TRUE(EventInjection::tapRow(table(), row));

    const auto sheet = frontSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Change Artwork \n" + item->title().value_or("") + "\n" + item->subtitle().value_or(""));
    EXPECT_EQ(sheet->tag(), ViewController::kRowSheetTag);
    EXPECT_EQ(buttonTitles(*sheet),
              (std::vector<std::string>{"Choose from Photo Library", "Use Web Search", "Delete Artwork", "Cancel"}));
    EXPECT_EQ(sheet->destructiveButtonIndex(), 2);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    // At the top, under its section's header.
    const double below = table().rectForRowAtIndexPath(row).origin.y - table().contentOffset().y;
    EXPECT_GE(below, 0);
    EXPECT_LE(below, table().rectForHeaderInSection(row.section()).size.height);
    EXPECT_EQ(selectedRows(), std::vector<NSIndexPath>{row});

    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Cancel"));
    EXPECT_FALSE(EventInjection::frontAlert());
}

TEST_F(ArtworkCommandsTest, TheRowSheetsButtonsAskFirst) {
    useScreen("9.3", MusicLibraryHelper::kAlbums);
    struct Case {
        const char* button;
        const char* word;
        ui::NSInteger tag;
    };
    for (const Case c : {Case{"Choose from Photo Library", "change", ViewController::kPhotoLibraryAlertTag},
                         Case{"Use Web Search", "change", ViewController::kWebSearchAlertTag},
                         Case{"Delete Artwork", "delete", ViewController::kDeleteAlertTag}}) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(EventInjection::tapRow(table(), allRows()[1]));
        ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle(c.button));
        const auto alert = frontAlertView();
        ASSERT_TRUE(alert);
        EXPECT_FALSE(alert->title());
        EXPECT_EQ(alert->message(), confirmation(c.word, 1));
        EXPECT_EQ(alert->tag(), c.tag);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "No");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Yes");
        // "No" ends the command with nothing changed.
        ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("No"));
        EXPECT_FALSE(EventInjection::frontAlert());
        EXPECT_EQ(nav_->topViewController(), vc_);
    }
}

// ---- the action menu -------------------------------------------------------------------------------

TEST_F(ArtworkCommandsTest, TheActionMenuFollowsModeAndSelection) {
    useScreen("9.3", MusicLibraryHelper::kAlbums);
    const auto rows = allRows();
    ASSERT_GE(rows.size(), 3u);
    struct Case {
        const char* what;
        bool editing;
        std::size_t selected;
        const char* title;
        std::vector<std::string> buttons;
        ui::NSInteger destructive, cancel;
    };
    const Case cases[] = {
        {"single selection", false, 0, "Action", {"Multiple selection", "Select all", "Select none", "Cancel"}, -1, 3},
        {"editing, none selected",
         true,
         0,
         "Action (0 selected)",
         {"Single selection", "Select all", "Select none", "Cancel"},
         -1,
         3},
        {"editing, three selected",
         true,
         3,
         "Action (3 selected)",
         {"Single selection", "Select all", "Select none", "Choose from Photo Library", "Use Web Search",
          "Delete Artwork", "Cancel"},
         5,
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table().setEditing(c.editing);
        for (std::size_t i = 0; i < c.selected; ++i)
            table().selectRowAtIndexPathAnimatedScrollPosition(rows[i], false, ui::UITableViewScrollPosition::None);
        ASSERT_TRUE(tapActionButton());
        const auto sheet = frontSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title(), c.title);
        EXPECT_EQ(sheet->tag(), ViewController::kActionMenuTag);
        EXPECT_EQ(buttonTitles(*sheet), c.buttons);
        EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructive);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.cancel);
        ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Cancel"));
        EXPECT_FALSE(EventInjection::frontAlert());
        EXPECT_EQ(table().isEditing(), c.editing) << "Cancel changes nothing";
    }
}

TEST_F(ArtworkCommandsTest, TheSelectionCommandsSwitchModes) {
    useScreen("9.3", MusicLibraryHelper::kAlbums);
    const std::size_t rowCount = allRows().size();

    ASSERT_TRUE(tapActionButton());
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Multiple selection"));
    EXPECT_TRUE(vc().multipleSelectionMode());
    EXPECT_TRUE(table().isEditing());
    ASSERT_TRUE(tapActionButton());
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Single selection"));
    EXPECT_FALSE(vc().multipleSelectionMode());
    EXPECT_FALSE(table().isEditing());

    // From single selection both end in multiple selection.
    ASSERT_TRUE(tapActionButton());
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Select all"));
    EXPECT_TRUE(vc().multipleSelectionMode());
    EXPECT_TRUE(table().isEditing());
    EXPECT_EQ(selectedRows(), allRows());
    EXPECT_EQ(selectedRows().size(), rowCount);

    vc().setMultipleSelectionMode(false);
    table().setEditing(false);
    ASSERT_TRUE(tapActionButton());
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Select none"));
    EXPECT_TRUE(vc().multipleSelectionMode());
    EXPECT_TRUE(table().isEditing());
    EXPECT_TRUE(selectedRows().empty());
}

TEST_F(ArtworkCommandsTest, SelectAllOnAnEmptyListOnlySwitches) {
    useDevice("9.3");  // no library: the list is empty
    installAppDelegate(1);
    show(MusicLibraryHelper::kAlbums);
    ASSERT_TRUE(tapActionButton());
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Select all"));
    EXPECT_TRUE(vc().multipleSelectionMode());
    EXPECT_TRUE(table().isEditing());
    EXPECT_TRUE(selectedRows().empty());
}

TEST_F(ArtworkCommandsTest, TheMenusCommandsActOnTheSelection) {
    useScreen("9.3", MusicLibraryHelper::kAlbums);
    const auto rows = allRows();
    select({rows[2], rows[0]});
    for (const auto& [button, word, tag] :
         {std::tuple{"Delete Artwork", "delete", ViewController::kDeleteAlertTag},
          std::tuple{"Choose from Photo Library", "change", ViewController::kPhotoLibraryAlertTag}}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(tapActionButton());
        ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle(button));
        const auto alert = frontAlertView();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), confirmation(word, 2));
        EXPECT_EQ(alert->tag(), tag);
        ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("No"));
    }

    // The web search opens at once, for the first selected row; the choice goes to both.
    ASSERT_TRUE(tapActionButton());
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Use Web Search"));
    EXPECT_FALSE(EventInjection::frontAlert());
    const auto gleaner = std::dynamic_pointer_cast<lumarc::GleanerController>(nav_->topViewController());
    ASSERT_TRUE(gleaner);
    const auto first = entry(rows[2]);
    EXPECT_EQ(gleaner->query(), escaped(first->title().value_or("") + " " + first->subtitle().value_or("")));
    EXPECT_EQ(gleaner->delegate().get(), static_cast<lumarc::GleanerControllerDelegate*>(vc_.get()));

    const std::vector<std::string> paths{*entry(rows[2])->artworkPath(), *entry(rows[0])->artworkPath()};
    EXPECT_TRUE(vc().gleanerControllerDidSelectImage(*gleaner, testImage(50, 50, 0x30C040)));
    for (const auto& path : paths) {
        EXPECT_TRUE(
            nearColor(meanColor(graphics::UIImage::imageWithData(*readDeviceFile(originalPath(path)))), 0x30C040));
    }
    EXPECT_EQ(delegate_->interstitials, 1);
}

TEST_F(ArtworkCommandsTest, TheRowSheetsWebSearchOpensAfterYes) {
    useScreen("9.3", MusicLibraryHelper::kSongs);
    const NSIndexPath row = allRows()[3];
    ASSERT_TRUE(EventInjection::tapRow(table(), row));
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Use Web Search"));
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Yes"));
    const auto gleaner = std::dynamic_pointer_cast<lumarc::GleanerController>(nav_->topViewController());
    ASSERT_TRUE(gleaner);
    EXPECT_EQ(gleaner->query(), escaped(entry(row)->title().value_or("") + " " + entry(row)->subtitle().value_or("")));
}

TEST_F(ArtworkCommandsTest, WithNoRowSelectedTheWebPickerStaysClosed) {
    useScreen("9.3", MusicLibraryHelper::kAlbums);
    // An accessory tap opens the row's sheet and leaves the selection empty.
    vc().showChangeOrDeleteArtworkWarningUsingGoogle(false, true);
    auto alert = frontAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), confirmation("change", 0));
    foundation::NSLogCapture log;
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Yes"));
    EXPECT_EQ(nav_->topViewController(), vc_) << "no query to search for, and no row to take the image";
    EXPECT_TRUE(log.contains("no row is selected"));
}

// ---- the photo library -----------------------------------------------------------------------------

class ArtworkPhotoPickerTest : public ArtworkCommandsTest,
                               public ::testing::WithParamInterface<foundation::InterfaceIdiom> {};

TEST_P(ArtworkPhotoPickerTest, APickedPhotoBecomesTheArtworkOfTheSelection) {
    const bool pad = GetParam() == foundation::InterfaceIdiom::Pad;
    useScreen("9.3", MusicLibraryHelper::kSongs, GetParam());
    // A row with artwork that is out of view until scrolled to.
    const auto candidates =
        rowsWhere([](const MediaLibraryDatabaseEntry& e) { return e.artworkPath() && !e.artworkPath()->empty(); });
    ASSERT_FALSE(candidates.empty());
    const NSIndexPath row = candidates.back();
    const std::string path = *entry(row)->artworkPath();
    select({row});
    table().setContentOffset({0, 0});
    const auto visible = table().indexPathsForVisibleRows();
    ASSERT_EQ(std::find(visible.begin(), visible.end(), row), visible.end()) << "the row should start out of view";

    vc().showChangeOrDeleteArtworkWarningUsingGoogle(false, false);
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Yes"));
    const auto picker = vc().picker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), ui::UIImagePickerControllerSourceType::PhotoLibrary);
    if (pad) {
        const auto popover = vc().popover();
        ASSERT_TRUE(popover);
        EXPECT_TRUE(popover->isPopoverVisible());
        EXPECT_EQ(popover->contentViewController(), picker);
        EXPECT_FALSE(vc().presentedViewController());
        // Scrolled into view, the popover points at the row's cell.
        auto cell = table().cellForRowAtIndexPath(row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(popover->anchorRect(), cell->convertRectToView(cell->bounds(), nullptr));
    } else {
        EXPECT_EQ(vc().presentedViewController(), picker);
        EXPECT_FALSE(vc().popover());
    }

    const auto photos = *librarygen::readPhotoIndex(hostRoot());
    const auto point = picker->pointForPhotoAtIndex(0);
    ASSERT_TRUE(point);
    ASSERT_TRUE(EventInjection::tap(*point));

    // The photo, fitted to the screen, is the row's artwork; the picker is closed; an ad is offered.
    auto original = graphics::UIImage::imageWithData(*readDeviceFile(originalPath(path)));
    ASSERT_TRUE(original);
    const auto expected =
        delvo::QueueEditTableViewController::imageFromAssetUrl(foundation::NSURL::URLWithString(photos[0].assetURL()));
    EXPECT_EQ(original->CGImage()->width(), expected->CGImage()->width());
    EXPECT_TRUE(nearColor(meanColor(original), meanColor(expected), 4));
    if (pad) {
        EXPECT_FALSE(vc().popover()->isPopoverVisible());
        EXPECT_TRUE(vc().popover()) << "kept after closing";
    } else {
        EXPECT_FALSE(vc().presentedViewController());
    }
    EXPECT_TRUE(vc().picker()) << "kept after closing";
    EXPECT_EQ(delegate_->interstitials, 1);
    // The list came back from under the modal picker, which clears a table controller's selection.
    EXPECT_EQ(selectedRows(), pad ? std::vector<NSIndexPath>{row} : std::vector<NSIndexPath>{});
}

INSTANTIATE_TEST_SUITE_P(Idioms, ArtworkPhotoPickerTest,
                         ::testing::Values(foundation::InterfaceIdiom::Phone, foundation::InterfaceIdiom::Pad),
                         [](const auto& info) {
                             return info.param == foundation::InterfaceIdiom::Pad ? "Pad" : "Phone";
                         });

TEST_F(ArtworkCommandsTest, OnlyProductsOneAndTwoOfferTheInterstitial) {
    useScreen("9.3", MusicLibraryHelper::kAlbums);
    for (const auto& [product, shown] : {std::pair{1u, 1}, std::pair{2u, 1}, std::pair{3u, 0}, std::pair{0u, 0}}) {
        installAppDelegate(product);
        vc().showInterstitial();
        EXPECT_EQ(delegate_->interstitials, shown) << product;
    }
}

// ---- what the handlers do not know ---------------------------------------------------------------

TEST_F(ArtworkCommandsTest, UnknownTagsAndButtonsDoNothing) {
    useScreen("7.0", MusicLibraryHelper::kAlbums);
    select({allRows()[0]});
    const auto before = query("SELECT * FROM artwork_info ORDER BY cache_id, format_id");

    foundation::NSLogCapture log;
    ui::UIActionSheet other(std::string("x"), nullptr, std::nullopt, std::nullopt, {"a", "b", "c"});
    other.setTag(9);
    vc().actionSheetDidDismissWithButtonIndex(other, 0);
    EXPECT_TRUE(log.contains("unknown!"));
    log.clear();
    ui::UIActionSheet menu(std::string("Action"), nullptr, std::nullopt, std::nullopt,
                           {"a", "b", "c", "d", "e", "f", "g", "h"});
    menu.setTag(ViewController::kActionMenuTag);
    menu.setCancelButtonIndex(7);
    vc().actionSheetDidDismissWithButtonIndex(menu, 6);
    EXPECT_TRUE(log.contains("unknown!"));
    log.clear();
    vc().actionSheetDidDismissWithButtonIndex(menu, 7);  // its cancel button
    EXPECT_FALSE(log.contains("unknown!"));

    // Alerts: "Yes" of tags without an action, and "No" of those with one.
    for (ui::NSInteger tag : {0, 1, 6, 7}) {
        ui::UIAlertView alert(std::nullopt, std::string("?"), nullptr, std::string("No"), {"Yes"});
        alert.setTag(tag);
        vc().alertViewDidDismissWithButtonIndex(alert, 1);
    }
    for (ui::NSInteger tag : {2, 3, 4, 5}) {
        ui::UIAlertView alert(std::nullopt, std::string("?"), nullptr, std::string("No"), {"Yes"});
        alert.setTag(tag);
        vc().alertViewDidDismissWithButtonIndex(alert, 0);
    }
    EXPECT_FALSE(EventInjection::frontAlert());
    EXPECT_FALSE(vc().presentedViewController());
    EXPECT_EQ(nav_->topViewController(), vc_);
    EXPECT_EQ(query("SELECT * FROM artwork_info ORDER BY cache_id, format_id"), before);
}

TEST_F(ArtworkCommandsTest, TheLyricsWarningAndTheFailureMessage) {
    useScreen("9.3", MusicLibraryHelper::kAlbums);
    vc().showDeleteLyricsWarning();
    auto alert = frontAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Really remove all lyrics?");
    EXPECT_EQ(alert->tag(), ViewController::kLyricsAlertTag);
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Yes"));
    EXPECT_FALSE(EventInjection::frontAlert());

    for (const auto& [remove, text] :
         {std::pair{true, "Artwork delete failed."}, std::pair{false, "Artwork change failed."}}) {
        vc().showChangeOrDeleteArtworkFailureMessage(remove);
        alert = frontAlertView();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), text);
        EXPECT_EQ(alert->tag(), 0);
        EXPECT_EQ(alert->numberOfButtons(), 1);
        ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("OK"));
    }
}

}  // namespace
}  // namespace apptest
