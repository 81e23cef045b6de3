// The list screen's artwork commands: the per-row sheet, the action button's menu, the confirmations,
// the photo picker and the web picker, and the hand-over of a chosen image to the change or of a
// confirmed deletion to the deletion. The commands act on the table's selected rows, not on the row
// a sheet was opened for: a tap in single selection has just selected its row, an accessory tap
// leaves the selection as it is, and in multiple selection the checkmarked rows are the selection.

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/QueueEditTableViewController.h"
#include "app/LocalizedString.h"
#include "app/ViewController.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplication.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"
#include "ui/UITableView.h"

namespace lumarc {

using foundation::NSLog;
using foundation::NSString;
using ui::NSIndexPath;
using ui::NSInteger;

namespace {

// Sheet buttons.
constexpr NSInteger kChooseFromPhotoLibrary = 0, kUseWebSearch = 1, kDeleteArtwork = 2;  // per-row sheet
// These numbers are the positions at which showActionButtonMenu adds its buttons, so both must
// change together. The last three exist only when rows are selected in editing mode.
constexpr NSInteger kSelectionMode = 0, kSelectAll = 1, kSelectNone = 2, kMenuPhotoLibrary = 3, kMenuWebSearch = 4,
                    kMenuDeleteArtwork = 5;  // action menu
// "No" is passed as the cancel button and takes index 0, which puts the single other button,
// "Yes", at 1.
constexpr NSInteger kYes = 1;

}  // namespace

// ---- the per-row sheet and the action menu ----

void ViewController::artworkDelvoDidSelectRowAtIndexPathMediaItem(
    const NSIndexPath& indexPath, const std::shared_ptr<MediaLibraryDatabaseEntry>& item) {
    tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(indexPath, ui::UITableViewScrollPosition::Top, true);
    const auto title = item ? item->title() : std::nullopt;
    const auto subtitle = item ? item->subtitle() : std::nullopt;
    // A missing title or subtitle goes in as an argument without a value, so the format still gets
    // one argument for each of its two %@.
    const auto text = [](const std::optional<std::string>& t) {
        return t ? foundation::FormatArg(*t) : foundation::FormatArg();
    };
    auto sheet = std::make_shared<ui::UIActionSheet>(
        NSString::stringWithFormat(localizedString("Change Artwork \n%@\n%@"), text(title), text(subtitle)),
        self<ViewController>(), localizedString("Cancel"), std::nullopt,
        std::vector<std::string>{localizedString("Choose from Photo Library"), localizedString("Use Web Search"),
                                 localizedString("Delete Artwork")});
    // Both sheets report to the same delegate method and their button numbers overlap, so the tag
    // is what tells them apart there.
    sheet->setTag(kRowSheetTag);
    // Cancel comes after the three listed buttons, which makes four: 4 - 2 = 2, the index of
    // "Delete Artwork" and the value of kDeleteArtwork. A button added after the deletion would
    // shift this.
    sheet->setDestructiveButtonIndex(sheet->numberOfButtons() - 2);
    const auto parent = parentViewController();
    const auto tabs = parent ? parent->tabBarController() : nullptr;
    sheet->showInView(tabs ? tabs->view() : nullptr);
}

// Builds the menu from the table's current state: the title carries the count only while editing,
// and the three artwork commands appear only when at least one row is selected in that mode. With
// two rows selected the title reads "Action (2 selected)".
void ViewController::showActionButtonMenu() {
    auto table = tableView();
    const bool editing = table->isEditing();
    const auto selectedCount = static_cast<int>(table->indexPathsForSelectedRows().size());
    const std::string title = editing ? NSString::stringWithFormat(localizedString("%@ (%i selected)"),
                                                                   localizedString("Action"), selectedCount)
                                      : localizedString("Action");
    // No button is given to the initialiser, so the first one added below gets index 0 and the
    // order of the calls yields the action menu constants.
    auto sheet = std::make_shared<ui::UIActionSheet>(title, self<ViewController>(), std::nullopt, std::nullopt);
    // The label names the mode the tap switches to, not the one the table is in.
    sheet->addButtonWithTitle(localizedString(editing ? "Single selection" : "Multiple selection"));
    sheet->addButtonWithTitle(localizedString("Select all"));
    sheet->addButtonWithTitle(localizedString("Select none"));
    if (editing && selectedCount > 0) {
        sheet->addButtonWithTitle(localizedString("Choose from Photo Library"));
        sheet->addButtonWithTitle(localizedString("Use Web Search"));
        sheet->setDestructiveButtonIndex(sheet->addButtonWithTitle(localizedString("Delete Artwork")));
    }
    // Cancel is added last, so its index varies: 3 in the short menu, 6 when the artwork commands
    // are there. It therefore has to be taken from the return value and not from a constant.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(localizedString("Cancel")));
    sheet->setTag(kActionMenuTag);
    const auto parent = parentViewController();
    const auto tabs = parent ? parent->tabBarController() : nullptr;
    sheet->showInView(tabs ? tabs->view() : nullptr);
}

// Routes a tap by the sheet's tag first and the button index second. Commands that change or
// delete artwork carry no row with them; the methods they lead to read the table's selection
// again.
void ViewController::actionSheetDidDismissWithButtonIndex(ui::UIActionSheet& actionSheet, NSInteger buttonIndex) {
    // This test has to come before the switch: in the short menu Cancel has index 3, which is also
    // kMenuPhotoLibrary, and would otherwise start a change of artwork.
    if (buttonIndex == actionSheet.cancelButtonIndex()) return;
    auto table = tableView();
    switch (actionSheet.tag()) {
    case kRowSheetTag:
        switch (buttonIndex) {
        case kChooseFromPhotoLibrary: showChangeOrDeleteArtworkWarningUsingGoogle(false, false); break;
        case kUseWebSearch: showChangeOrDeleteArtworkWarningUsingGoogle(false, true); break;
        case kDeleteArtwork: showChangeOrDeleteArtworkWarningUsingGoogle(true, false); break;
        default: break;
        }
        break;
    case kActionMenuTag:
        // The export toolbar follows the selection mode and the selection, so each change tells it.
        switch (buttonIndex) {
        case kSelectionMode:
            // The flag and the table's editing state are each flipped from their own value, so
            // they stay in step only as long as they agreed before the tap.
            multipleSelectionMode_ = !multipleSelectionMode_;
            table->setEditingAnimated(!table->isEditing(), true);
            updateExportToolbar();
            break;
        case kSelectAll:
            multipleSelectionMode_ = true;
            // Editing is switched on before the rows are selected, since it is the state in which
            // the menu counts the selection and offers the artwork commands.
            table->setEditingAnimated(true, true);
            // Counts asked anew at each step: nothing here changes them, but nothing relies on that.
            for (NSInteger section = 0; section < table->numberOfSections(); ++section) {
                for (NSInteger row = 0; row < table->numberOfRowsInSection(section); ++row) {
                    // Neither animation nor scrolling is asked for, so the list keeps its position
                    // while the loop runs through all rows.
                    table->selectRowAtIndexPathAnimatedScrollPosition(
                        NSIndexPath::indexPathForRowInSection(row, section), false,
                        ui::UITableViewScrollPosition::None);
                }
            }
            updateExportToolbar();
            break;
        case kSelectNone:
            multipleSelectionMode_ = true;
            table->setEditingAnimated(true, true);
            // Reloading a table view drops its selection, which is how the checkmarks go while the
            // table stays in editing mode.
            table->reloadData();
            updateExportToolbar();
            break;
        case kMenuPhotoLibrary: showChangeOrDeleteArtworkWarningUsingGoogle(false, false); break;
        // From this menu the web picker opens at once, whereas the row sheet's web search goes
        // through the Yes/No question first.
        case kMenuWebSearch: openGleanerControllerForSelectedRow(); break;
        case kMenuDeleteArtwork: showChangeOrDeleteArtworkWarningUsingGoogle(true, false); break;
        default: NSLog("unknown!"); break;
        }
        break;
    default: NSLog("unknown!"); break;
    }
}

// ---- confirmations ----

void ViewController::showChangeOrDeleteArtworkWarningUsingGoogle(bool deleteArtwork, bool usingGoogle) {
    // The count serves the message alone. The selected rows are not stored with the alert, so
    // whatever is selected when "Yes" is handled is what gets changed or deleted.
    const auto count = static_cast<int>(tableView()->indexPathsForSelectedRows().size());
    auto alert = std::make_shared<ui::UIAlertView>(
        std::nullopt,
        NSString::stringWithFormat("Really %@ all album art for the current selection (%i item/s)? Please note that "
                                   "there may be other items affected (e.g. other songs in an album).",
                                   deleteArtwork ? "delete" : "change", count),
        self<ViewController>(), std::string("No"), std::vector<std::string>{"Yes"});
    // The tag carries the pending command to alertViewDidDismissWithButtonIndex. Deletion wins
    // over usingGoogle: (true, false) gives the delete tag, (false, true) the web search tag and
    // (false, false) the photo library tag.
    alert->setTag(deleteArtwork ? kDeleteAlertTag : usingGoogle ? kWebSearchAlertTag : kPhotoLibraryAlertTag);
    alert->show();
}

// Second half of the confirmations: the alert's tag selects the command that "Yes" releases. Any
// other button leaves the artwork untouched.
void ViewController::alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, NSInteger buttonIndex) {
    if (buttonIndex != kYes) return;
    switch (alertView.tag()) {
    case kDeleteAllSongsAlertTag: deleteArtworkOfAllSongsOfSelectedAlbum(); break;
    case kPhotoLibraryAlertTag: showImagePicker(); break;
    case kDeleteAlertTag: deleteAlbumArt(); break;
    case kWebSearchAlertTag: openGleanerControllerForSelectedRow(); break;
    default: break;  // the lyrics warning, the failure message and unknown tags
    }
}

void ViewController::showDeleteLyricsWarning() {
    auto alert =
        std::make_shared<ui::UIAlertView>(std::nullopt, localizedString("Really remove all lyrics?"),
                                          self<ViewController>(), std::string("No"), std::vector<std::string>{"Yes"});
    alert->setTag(kLyricsAlertTag);
    alert->show();
}

// The alert has no tag and needs none: its only button, "OK", has index 0, so the delegate method
// returns before it looks at the tag.
void ViewController::showChangeOrDeleteArtworkFailureMessage(bool deleteArtwork) {
    auto alert = std::make_shared<ui::UIAlertView>(
        std::nullopt, NSString::stringWithFormat("Artwork %@ failed.", deleteArtwork ? "delete" : "change"),
        self<ViewController>(), std::string("OK"));
    alert->show();
}

// ---- the pickers ----

void ViewController::openGleanerControllerForSelectedRow() {
    // With several rows selected, one row supplies the search words, but the image chosen later
    // goes to all selected rows through changeAlbumArtToImage.
    const auto indexPath = tableView()->indexPathForSelectedRow();
    const auto row = indexPath ? getItemAtPosition(*indexPath) : nullptr;
    if (!row) {
        // The query is made of the first selected row, and the choice would go to no row.
        NSLog("web search: no row is selected");
        return;
    }
    // Title and subtitle are joined by a space, so "Blue" and "Anna" give "Blue Anna". A missing
    // subtitle leaves the title with a trailing space.
    const std::string query =
        row->title().value_or("") + NSString::stringWithFormat(" %@", row->subtitle().value_or(""));
    auto gleaner = GleanerController::initWithQuery(query);
    // The choice comes back through gleanerControllerDidSelectImage, so the delegate is set before
    // the picker goes on screen.
    gleaner->setDelegate(self<ViewController>());
    if (auto navigation = navigationController()) navigation->pushViewControllerAnimated(gleaner, true);
}

// Shows the photo picker as a modal screen, or on an iPad in a popover pointing at the selected
// row. The picker is held in a member because it must outlive this method; the result arrives in
// imagePickerControllerDidFinishPickingMediaWithInfo.
void ViewController::showImagePicker() {
    auto table = tableView();
    const std::optional<NSIndexPath> selected = table->indexPathForSelectedRow();
    picker_ = std::make_shared<ui::UIImagePickerController>();
    picker_->setDelegate(self<ViewController>());
    picker_->setSourceType(ui::UIImagePickerControllerSourceType::PhotoLibrary);
    if (ui::UIDevice::currentDevice()->userInterfaceIdiom() != ui::UIUserInterfaceIdiom::Pad) {
        presentModalViewControllerAnimated(picker_, true);
        return;
    }
    auto popover = ui::UIPopoverController::initWithContentViewController(picker_);
    // Stays an empty rectangle when no row is selected or the table has no cell for the row.
    ui::CGRect anchor{};
    if (selected) {
        const auto visible = table->indexPathsForVisibleRows();
        // A table view has cells only for rows on screen, so a selected row that is out of sight
        // is scrolled in first. The scroll is not animated, because the cell's frame is read right
        // after it.
        if (std::find(visible.begin(), visible.end(), *selected) == visible.end()) {
            table->scrollToRowAtIndexPathAtScrollPositionAnimated(*selected, ui::UITableViewScrollPosition::Middle,
                                                                  false);
        }
        // The frame is in the table's coordinates, which is why the popover below is presented in
        // the table and not in another view.
        if (auto cell = table->cellForRowAtIndexPath(*selected)) anchor = cell->frame();
    }
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor, table,
                                                                          ui::UIPopoverArrowDirection::Any, true);
    // A popover controller has to be kept alive by its owner while it is visible, and the
    // dismissal after a pick needs it too.
    popover_ = std::move(popover);
}

void ViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    ui::UIImagePickerController&, const ui::UIImagePickerControllerMediaInfo& info) {
    // Blocks until the photo library has answered (it answers on a global queue, not here).
    const graphics::UIImageRef image = delvo::QueueEditTableViewController::imageFromAssetUrl(info.referenceURL);
    // The change runs before the picker is closed. Its result is not used here;
    // changeAlbumArtToImage itself logs the rows that failed.
    if (image) (void)changeAlbumArtToImage(image);
    // The same idiom test as in showImagePicker, so the picker is closed the way it was opened.
    if (ui::UIDevice::currentDevice()->userInterfaceIdiom() != ui::UIUserInterfaceIdiom::Pad) {
        dismissModalViewControllerAnimated(true);
    } else if (popover_) {
        popover_->dismissPopoverAnimated(true);
    }
    if (!image) {
        // A photo the decoder cannot read changes nothing: the user is told so, and no ad follows.
        foundation::NSLog("the picked photo cannot be decoded: %@", info.referenceURL ? info.referenceURL->absoluteString()
                                                                                     : std::string("(no address)"));
        // The alert has no delegate, so its button does not reach this controller's alert
        // handling.
        auto alert = std::make_shared<ui::UIAlertView>(
            localizedString("Cannot Use This Photo"),
            localizedString("The photo cannot be read, so the artwork was not changed."), nullptr,
            localizedString("OK"));
        alert->show();
        return;
    }
    showInterstitial();
}

// Applies the web picker's image to the selected rows and returns the outcome to the picker. The
// interstitial call follows whether or not the change succeeded.
bool ViewController::gleanerControllerDidSelectImage(GleanerController&, const graphics::UIImageRef& image) {
    const bool result = changeAlbumArtToImage(image);
    showInterstitial();
    return result;
}

void ViewController::showInterstitial() {
    // The cast gives null when the application's delegate is of another class or absent, and then
    // nothing is shown.
    auto delegate = std::dynamic_pointer_cast<delvo::AppDelegate>(ui::UIApplication::sharedApplication()->delegate());
    // Values of application() other than 1 and 2 show no interstitial.
    if (delegate && (delegate->application() == 2 || delegate->application() == 1)) delegate->showInterstitial();
}

}  // namespace lumarc
