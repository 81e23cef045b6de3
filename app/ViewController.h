#pragma once
// ViewController: the artwork editor's list screen, a plain table of the library's albums, artists or
// songs in first-letter sections with a section index. Each row shows its artwork — from the music
// library (below system 8.0), from the artwork file (from 8.0 on), or from the remote artwork server —
// or the question-mark image when it has none.
//
// Selection: single selection (a tap hands the row on to artworkDelvoDidSelectRowAtIndexPathMediaItem)
// and multiple selection (editing mode with checkmarks; taps only toggle rows). A long press of a row
// switches between the two and leaves the pressed row selected.
//
// The class is split over several sources: this one holds the list itself (loading, sections, cells,
// selection); the artwork commands, writing, deletion and export live in sources of their own
// (ViewController+<Topic>.cpp) and declare what they add here.
//
// Owned through std::shared_ptr (create with initWithArtworkType). Main thread only, except
// backgroundThread's work.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CellArtworkCache.h"
#include "app/LibraryListRows.h"
#include "app/MediaLibraryDatabaseEntry.h"
#include "dispatch/Dispatch.h"
#include "ui/UIDocumentInteractionController.h"
#include "ui/UITableViewController.h"
// ---- artwork commands, writing and deletion
#include <array>

#include "app/GleanerController.h"
#include "foundation/NSData.h"
#include "graphics/GraphicsFwd.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UIImagePickerController.h"
#include "ui/UIPopoverController.h"
// ---- end of artwork commands, writing and deletion

namespace kit {
class WebImageOperation;
}

namespace lumarc {

class ViewController : public ui::UITableViewController,
                       public ui::UIDocumentInteractionControllerDelegate,
                       // artwork commands: sheets, alerts, the photo picker and the web picker
                       public ui::UIActionSheetDelegate,
                       public ui::UIAlertViewDelegate,
                       public ui::UIImagePickerControllerDelegate,
                       public GleanerControllerDelegate {
public:
    // The setting that holds the remote artwork server's base address; an identifier is appended to it.
    // The default is empty: then only an identifier that is a whole http(s) address is downloaded (others
    // fail at once and show the question mark), and no server is asked unless one is configured.
    static constexpr const char* kRemoteArtworkServerKey = "remoteArtworkServer";
    static constexpr const char* kDefaultRemoteArtworkServer = "";

    // initWithArtworkType: — 0 Albums, 1 Artists, 2 Songs. A plain-style table; creates the serial queue
    // "viewController" as backgroundThread.
    static std::shared_ptr<ViewController> initWithArtworkType(std::int32_t artworkType);
    // Use initWithArtworkType; public for make_shared.
    explicit ViewController(std::int32_t artworkType);
    ~ViewController() override;

    // --- state
    const IndexDictionary& indexDictionary() const { return indexDictionary_; }
    void setIndexDictionary(IndexDictionary dictionary);
    bool multipleSelectionMode() const { return multipleSelectionMode_; }
    void setMultipleSelectionMode(bool on) { multipleSelectionMode_ = on; }
    std::int32_t artworkType() const { return artworkType_; }
    void setArtworkType(std::int32_t type) { artworkType_ = type; }
    // In query order (by title, ASCII case ignored).
    const std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>>& mediaLibraryDatabaseItems() const { return items_; }
    void setMediaLibraryDatabaseItems(std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> items);
    const dispatch::dispatch_queue_t& backgroundThread() const { return backgroundThread_; }
    void setBackgroundThread(dispatch::dispatch_queue_t queue) { backgroundThread_ = std::move(queue); }

    // The refresh button (left) and the action button (right), title by type, then the first load.
    void viewDidLoad() override;

    // --- loading
    // Reloads the rows and their sections from the library (the refresh button is disabled meanwhile);
    // the table is not redrawn.
    void executeSearchQuery();
    // The refresh button's action: executeSearchQuery, then the table is reloaded.
    void reloadSearchQuery();
    // Counts the last entry of mediaLibraryDatabaseItems under the title's section key, as the loading
    // does after appending an entry with that title: getItemAtPosition then finds it at the key's next
    // row, and the key's count is the number of rows it can find there. Nothing is counted for an empty
    // title, without entries, or when the last entry's title has another key (no row to reach); an
    // entry counted already is not counted again.
    void updateSectionsArray(const std::string& title);
    // YES for none, "" and "0".
    static bool artworkCacheIdIsEmpty(const std::optional<std::string>& artworkCacheID) {
        return lumarc::artworkCacheIdIsEmpty(artworkCacheID);
    }

    // --- rows
    // The entry shown at a row: the row-th entry of the section's key, in list order. None for a path
    // outside the sections. (The list is sorted by title, so these are the key's neighbouring rows; for
    // letters whose cases SQLite's ordering does not fold, such as "é" and "É", the key's rows are
    // picked out wherever they stand rather than counted on from the first.)
    std::shared_ptr<MediaLibraryDatabaseEntry> getItemAtPosition(const ui::NSIndexPath& indexPath) const;
    // Reloads the table and selects again the rows that were selected (not animated, no scrolling);
    // a remembered row that no longer exists is left out.
    void refreshTableKeepSelection();
    // Reloads only the selected rows and selects them again.
    void refreshSelectedCells();

    // The row's commands (the per-row sheet); sent for a tap in single selection and for an accessory
    // tap in either mode. This class offers the row and nothing more.
    virtual void artworkDelvoDidSelectRowAtIndexPathMediaItem(const ui::NSIndexPath& indexPath,
                                                              const std::shared_ptr<MediaLibraryDatabaseEntry>& item);

    // --- cells
    // Downloads the row's artwork from the remote artwork server when the identifier is a path (holds
    // "/"): the placeholder "731-cloud-download" meanwhile, "739-question" when no image comes. YES when
    // a download was started.
    bool getRemoteImageForCellIfArtworkIdHasSlash(const std::shared_ptr<ui::UITableViewCell>& cell,
                                                  const std::optional<std::string>& artworkCacheID);
    // The base address: the setting kRemoteArtworkServerKey, else kDefaultRemoteArtworkServer.
    static std::string remoteArtworkServer();

    // --- long press
    // Gives the cell the screen's long-press recogniser (1.0 s; the cell is its delegate) unless it has it.
    void addLongPressGestureRecognizerToCell(const std::shared_ptr<ui::UITableViewCell>& cell);
    // When the press begins: deselects the pressed row, flips multipleSelectionMode and the table's
    // editing mode, and 0.3 s later cleans up the row.
    void handleLongPress(ui::UIGestureRecognizer& recognizer);
    // Reloads the row (automatic animation) and selects it, when it still exists.
    void handleLongPressCleanupCellAtIndexPath(const ui::NSIndexPath& indexPath);

    // --- table data source and delegate
    ui::NSInteger numberOfSectionsInTableView(ui::UITableView& tableView) override;
    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::UITableView& tableView,
                                                                ui::NSInteger section) override;
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(ui::UITableView& tableView) override;
    ui::NSInteger tableViewSectionForSectionIndexTitleAtIndex(ui::UITableView& tableView, const std::string& title,
                                                             ui::NSInteger index) override;
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) override;
    // InsertDelete: the multiple-selection checkmarks in editing mode.
    ui::UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::UITableView& tableView,
                                                                          const ui::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::UITableView& tableView,
                                                          const ui::NSIndexPath& indexPath) override;

    // ==== Artwork commands, writing and deletion (ViewController+Artwork.cpp, +ArtworkWriting.cpp,
    // ==== +ArtworkDeletion.cpp). They act on the table's selected rows, on the main thread.

    // Tags of the sheets and alerts (an alert without a tag has 0).
    static constexpr ui::NSInteger kRowSheetTag = 0;                // the per-row sheet
    static constexpr ui::NSInteger kActionMenuTag = 1;              // the action button's menu
    static constexpr ui::NSInteger kDeleteAllSongsAlertTag = 2;     // "Yes": the artwork of the album's songs
    static constexpr ui::NSInteger kPhotoLibraryAlertTag = 3;       // "Yes": the photo picker
    static constexpr ui::NSInteger kDeleteAlertTag = 4;             // "Yes": deleteAlbumArt
    static constexpr ui::NSInteger kWebSearchAlertTag = 5;          // "Yes": the web picker
    static constexpr ui::NSInteger kLyricsAlertTag = 6;             // no action
    // The format identifiers of the framework's artwork calls (below 8.4), in the order they are made.
    static constexpr std::array<std::uint32_t, 9> artworkFormatIDs() {
        return {0x01100110, 0x11100110, 0x1000FEED, 0x1318C318, 0x01780268,
                0x01780178, 0x01960196, 0x01760176, 0x01000100};
    }

    // The photo picker and (on a pad) its popover: replaced by each showImagePicker, kept after closing.
    const std::shared_ptr<ui::UIImagePickerController>& picker() const { return picker_; }
    void setPicker(std::shared_ptr<ui::UIImagePickerController> picker) { picker_ = std::move(picker); }
    const std::shared_ptr<ui::UIPopoverController>& popover() const { return popover_; }
    void setPopover(std::shared_ptr<ui::UIPopoverController> popover) { popover_ = std::move(popover); }
    // The background task open while artwork is written; UIBackgroundTaskInvalid when none is.
    ui::UIBackgroundTaskIdentifier backgroundUpdateTask() const { return backgroundUpdateTask_; }
    void setBackgroundUpdateTask(ui::UIBackgroundTaskIdentifier task) { backgroundUpdateTask_ = task; }

    // -- commands (ViewController+Artwork.cpp)
    // The action button's menu (tag 1): selection mode, select all or none, and in editing mode with a
    // selection the three artwork commands.
    void showActionButtonMenu();
    // Both sheets' buttons, by tag and index (the cancel button does nothing).
    void actionSheetDidDismissWithButtonIndex(ui::UIActionSheet& actionSheet, ui::NSInteger buttonIndex) override;
    // The confirmation "Really delete/change all album art ..." (tag 4, 5 or 3).
    void showChangeOrDeleteArtworkWarningUsingGoogle(bool deleteArtwork, bool usingGoogle);
    // The confirmations' "Yes" (index 1), by tag.
    void alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, ui::NSInteger buttonIndex) override;
    // The photo picker: modal on a phone, in a popover from the selected row's cell on a pad.
    void showImagePicker();
    // A picked photo: loaded through the photo library, applied to the selection, picker closed, then
    // the interstitial.
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::UIImagePickerController& picker,
                                                           const ui::UIImagePickerControllerMediaInfo& info) override;
    // The web picker's choice: applied to the selection, then the interstitial; the change's result.
    bool gleanerControllerDidSelectImage(GleanerController& gleanerController,
                                         const graphics::UIImageRef& image) override;
    // The application delegate's interstitial, for products 1 and 2.
    void showInterstitial();
    // "Really remove all lyrics?" (tag 6) and "Artwork delete/change failed." (no tag); nothing sends them.
    void showDeleteLyricsWarning();
    void showChangeOrDeleteArtworkFailureMessage(bool deleteArtwork);

    // -- writing (ViewController+ArtworkWriting.cpp)
    // Stores the image as the artwork of every selected row, the way the system version stores it; a
    // row without an artwork identifier first gets one (8.4 on: the alert "Operation not yet
    // supported", and nothing is written for it). Then the list is loaded again with the selection
    // kept. The outcome of the last row (a row succeeds when all its writes did); NO when no row is
    // selected, and NO without touching anything when there is no image.
    bool changeAlbumArtToImage(const graphics::UIImageRef& image);
    // Writes a new artwork identifier (getHashFromImage of the PNG data) into the row's library row
    // where it has none (from 8.0 on the song's purchase-history token, for an album or artist its
    // representative song's, as the list shows that song's best token). The identifier when a row now holds it; none when nothing was written (8.4 on,
    // a failure, or no row without one).
    std::optional<std::string> executeMissingArtworkUpdateQueryForMediaItemUsingImage(
        const std::shared_ptr<MediaLibraryDatabaseEntry>& item, const foundation::NSData& imageData);
    // NSData's md5 (category Md5): 32 lower-case hexadecimal digits.
    static std::string md5(const foundation::NSData& data);
    // 18 decimal digits: each of the first 9 characters of the data's md5 as its code in "%02X".
    static std::string getHashFromImage(const foundation::NSData& data);
    // The update statement for the list type and system version, with the new identifier as ?1 and the
    // row's key as ?2 (both bound by the caller); "" for an unknown type, and on 8.4 on (which shows the
    // alert "Operation not yet supported").
    std::string getAddMissingArtworkUpdateQueryForIdentifierUsingArtworkIdentifier(
        const std::string& identifier, const std::string& artworkIdentifier);
    void beginBackgroundUpdateTask();
    // Harmless when no task is open (expiry, then the end of the write).
    void endBackgroundUpdateTask();

    // -- deletion (ViewController+ArtworkDeletion.cpp)
    // Deletes the artwork of every selected row that has an identifier, then loads the list again
    // with the selection kept.
    void deleteAlbumArt();
    // One row's artwork, the way the system version deletes it; YES when the deletion was reported done.
    bool deleteArtworkForItem(const std::shared_ptr<MediaLibraryDatabaseEntry>& item);
    // The songs of an album (identifier and artwork identifier set); empty when none or on a failure.
    std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> getAllSongsfromAlbumIdentifier(
        const std::string& albumIdentifier);
    // "Yes" on the alert with tag 2: the artwork of every song of the selected album (the list is not
    // loaded again).
    void deleteArtworkOfAllSongsOfSelectedAlbum();

    // ==== end of artwork commands, writing and deletion

    // --- media file export (ViewController+Export.cpp) --------------------------------------------
    // _sanitizeFileNameString: the text without / \ ? % * | " < > (sanitizeFileNameString).
    static std::string _sanitizeFileNameString(const std::string& text);
    // The selected songs' files, as hard links named after their titles in the link folder: one file
    // through docController's options menu, several through the share sheet. Main thread; runs to its
    // end. Songs whose file cannot be handed on are named in an alert.
    void activityViewForCurrentSelections();
    // The selected songs' files as one zip archive, written on backgroundThread behind a progress
    // overlay and then offered through docController's options menu. Returns at once.
    void activityViewForCurrentSelectionsZipped();
    // Opens docController's options menu: from the screen's view on the phone, at the row on the pad.
    void presentOptionsMenuFromIndexPath(const ui::NSIndexPath& indexPath);
    const std::shared_ptr<ui::UIDocumentInteractionController>& docController() const { return docController_; }
    void setDocController(std::shared_ptr<ui::UIDocumentInteractionController> c) { docController_ = std::move(c); }
    // Shows the navigation toolbar with "Export" and "Export as zip" while the Songs list is in multiple
    // selection with at least one row selected, and hides it otherwise. To be sent after every change of
    // the selection mode or of the selection; a deselection and the screen's appearing send it here.
    void updateExportToolbar();
    void tableViewDidDeselectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;
    void viewWillAppear(bool animated) override;

private:
    std::shared_ptr<ui::UIDocumentInteractionController> docController_;
    std::vector<std::shared_ptr<ui::UIBarButtonItem>> exportToolbarItems_;
    // --- end of media file export ------------------------------------------------------------------

private:
    // The section titles: indexDictionary's keys, sorted without regard to case.
    void sortSectionTitles();
    bool rowExists(const ui::NSIndexPath& indexPath);
    void setCellArtwork(ui::UITableViewCell& cell, const std::shared_ptr<ui::UITableViewCell>& shared,
                        const MediaLibraryDatabaseEntry* entry);
    void cancelRemoteImage(const ui::UITableViewCell* cell);

    std::int32_t artworkType_;
    IndexDictionary indexDictionary_;
    bool multipleSelectionMode_ = false;
    std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> items_;
    dispatch::dispatch_queue_t backgroundThread_;

    std::vector<std::string> sectionTitles_;
    std::map<std::string, std::vector<std::uint32_t>> sectionItems_;
    // The download each cell is waiting for; a cell given another row drops its old one, so a late
    // image never lands on the wrong row.
    std::map<const ui::UITableViewCell*, std::shared_ptr<kit::WebImageOperation>> remoteImages_;
    // The cells' artwork at the size they draw it, kept across reloads while its file stays the same.
    CellArtworkCache cellArtwork_;

    // ---- artwork commands, writing and deletion
    void openGleanerControllerForSelectedRow();
    std::shared_ptr<ui::UIImagePickerController> picker_;
    std::shared_ptr<ui::UIPopoverController> popover_;
    ui::UIBackgroundTaskIdentifier backgroundUpdateTask_ = ui::UIBackgroundTaskInvalid;
};

}  // namespace lumarc
