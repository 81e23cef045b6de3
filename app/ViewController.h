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

#include "app/LibraryListRows.h"
#include "app/MediaLibraryDatabaseEntry.h"
#include "dispatch/Dispatch.h"
#include "ui/UIDocumentInteractionController.h"
#include "ui/UITableViewController.h"

namespace kit {
class WebImageOperation;
}

namespace lumarc {

class ViewController : public ui::UITableViewController, public ui::UIDocumentInteractionControllerDelegate {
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
    // Counts one row under the title's section key (none for an empty title).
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
};

}  // namespace lumarc
