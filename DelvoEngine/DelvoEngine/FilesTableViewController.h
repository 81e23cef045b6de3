#pragma once
// The engine's browser over the device's file system. One browser shows one folder: its sub-folders
// that hold something of the product's kinds and its files of those kinds (the rules are in
// FilesTableViewControllerListing.h), in sections by first letter under a header with the folder's
// path. Tapping a folder pushes a browser for it, tapping a file hands the row to the product (both
// 0.2 s after the tap, unless a second tap makes it a double tap), and a swipe deletes a file from the
// disk after a confirmation. It is a content list without a Core Data helper: the listing fills the
// names and the section counts, and the content list's data source serves the table from them.
//
// The product completes the browser through FilesProductHooks (setFilesProductHooks(), once, before a
// browser is made) and, as for every content list, ContentProductHooks (initHelper, viewDidLoadHelper,
// the menus, helperForAlertViewDidDismissWithButtonIndex).
//
// Where it knowingly differs from the phone's browser: a delete removes what its row named when it was
// listed: a link itself, never its target; a name that stands for another item since the listing
// (device and inode or type changed) is refused with an alert; a folder is never removed.
//
// Threads. Each browser has its serial queue "fileViewer" (filesThread). A listing runs on the thread
// that calls openPath (the main thread for the root browser and for refreshes from 7.0 on, filesThread
// for a pushed browser's first listing and for refreshes before 7.0), builds its result apart and hands
// it to the main queue in one step, so the table never sees a half-made listing. Everything else, and
// every accessor, is main thread only, except that a browser that has not been handed to another
// thread yet may be made and listed on any thread.
//
// Owned through std::shared_ptr: make one with makeWithInit() or makeWithPath(), or construct it and
// call init() or initWithPath() before anything else.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/FilesTableViewControllerListing.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSFileManager.h"

namespace delvo {

class FilesTableViewController;

// What a product supplies to the file browser; sent without asking first.
class FilesProductHooks {
public:
    virtual ~FilesProductHooks() = default;
    // Sent by the engine's start-up to the root browser when the application was launched without a URL.
    virtual void defaultOpenFileView(FilesTableViewController& browser) = 0;
    // helperForTableView:cell:ForRowAtIndexPath:WithFile: — the cell of a file row (full device path of
    // the file); returns the cell to show (the same or another).
    virtual std::shared_ptr<ui::UITableViewCell> helperForTableViewCellForRowAtIndexPathWithFile(
        FilesTableViewController& browser, ui::UITableView& tableView, std::shared_ptr<ui::UITableViewCell> cell,
        const ui::NSIndexPath& indexPath, const std::string& file) = 0;
    // defaultSelectRowActionAtIndexPath: — a single tap on a file row, outside editing.
    virtual void defaultSelectRowActionAtIndexPath(FilesTableViewController& browser,
                                                   const std::optional<ui::NSIndexPath>& indexPath) = 0;
    // The second tap within 0.2 s. Expected to set the browser's tapCount back to 0: until then every
    // further tap is ignored.
    virtual void doubleTap(FilesTableViewController& browser) = 0;
};

class FilesTableViewController : public ContentTableViewController {
public:
    // The delete confirmation's tag.
    static constexpr ui::NSInteger kDeleteAlertTag = 10;
    // The cells' reuse identifier.
    static constexpr const char* kFilesCellIdentifier = "FilesCell";
    // The single tap's delay, and the time within which a second tap makes a double tap.
    static constexpr double kSingleTapDelay = 0.2;

    // The product's hooks for every browser; none removes them. Without hooks a hook does nothing
    // (logged once) and a file row keeps the engine's cell.
    static void setFilesProductHooks(std::shared_ptr<FilesProductHooks> hooks);
    static std::shared_ptr<FilesProductHooks> filesProductHooks();

    // A plain table; no CoreDataHelper. Call init() or initWithPath() next.
    FilesTableViewController();
    ~FilesTableViewController() override;

    // init: the same as initWithPath("/").
    static std::shared_ptr<FilesTableViewController> makeWithInit();
    void init() override;
    // initWithPath: — keeps the path, makes filesThread, lists the folder on the calling thread
    // (openPath), then sends initHelper. The content list's own creation steps are not run.
    static std::shared_ptr<FilesTableViewController> makeWithPath(const std::string& path);
    void initWithPath(const std::string& path);

    // One browser pushed for each component of path, outermost first ("/" or "" pushes nothing).
    void buildViewControllerStackFromPath(const std::string& path);
    // On filesThread, a new browser for path (its first listing runs there); then, on the main queue,
    // pushed onto this browser's navigation controller, animated.
    void openFileViewWithPath(const std::string& path);

    // The listing (see the header comment). Every caller passes path().
    void openPath(const std::string& p);
    // The pull-down refresh: empties the list, lists again on this thread, then ends sender's refreshing
    // from 7.0 on or reloads the table (keeping the selection) before 7.0.
    void refresh(ui::UIRefreshControl* sender) override;
    // The single tap's delayed action: the tap count back to 0; outside editing, a folder opens and a
    // file goes to defaultSelectRowActionAtIndexPath.
    void singleTap();

    // The row's name, or none.
    ContentItem getItemAtPosition(const ui::NSIndexPath& indexPath) override;
    // file://localhost/<path>/<name>; none for a row without a name.
    std::shared_ptr<foundation::NSURL> getURLFromIndexPath(const ui::NSIndexPath& indexPath) override;
    // YES unless the row's item is a folder (a missing item is no folder).
    bool cellAtIndexPathCanHaveCheckmark(const ui::NSIndexPath& indexPath) override;
    // One row fewer in the name's section; the section stays, also at 0. Nothing for an empty name.
    void removeFromSectionsArray(const std::optional<std::string>& name);
    std::optional<std::string> getHeaderText() override { return path_; }

    void viewDidLoad() override;
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) override;
    // None for a folder; the check circle (InsertDelete) in multiple selection; Delete otherwise.
    ui::UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::UITableView& tableView,
                                                                          const ui::NSIndexPath& indexPath) override;
    // The delete confirmation (tag 10) for the row.
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::UITableView& tableView, ui::UITableViewCellEditingStyle style,
                                                     const ui::NSIndexPath& indexPath) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    // The tap scheme: the first tap schedules singleTap after 0.2 s, a second one within that time
    // cancels it and sends doubleTap, further ones do nothing until the count is back at 0.
    void tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;
    // Tag 10: the deletion on "Delete" (1). Every other alert: the selected row is selected in ctvc's
    // table and ctvc gets helperForAlertViewDidDismissWithButtonIndex; nothing without a ctvc.
    void alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, ui::NSInteger buttonIndex) override;

    // --- product hooks, sent to the installed FilesProductHooks
    void defaultOpenFileView();
    void defaultSelectRowActionAtIndexPath(const std::optional<ui::NSIndexPath>& indexPath);
    void doubleTap();

    // --- accessors: plain reads and writes; the setters keep a strong reference.
    const std::string& path() const { return path_; }
    const std::vector<std::string>& files() const { return files_; }
    void setFiles(std::vector<std::string> files) { files_ = std::move(files); }
    const std::shared_ptr<foundation::NSFileManager>& fileManager() const { return fileManager_; }
    const dispatch::dispatch_queue_t& filesThread() const { return filesThread_; }
    const std::optional<std::string>& fileEmoji() const { return fileEmoji_; }
    void setFileEmoji(std::optional<std::string> name) { fileEmoji_ = std::move(name); }
    const std::optional<ui::NSIndexPath>& indexPathToDelete() const { return indexPathToDelete_; }
    void setIndexPathToDelete(std::optional<ui::NSIndexPath> indexPath) { indexPathToDelete_ = std::move(indexPath); }
    const std::shared_ptr<ContentTableViewController>& ctvc() const { return ctvc_; }
    void setCtvc(std::shared_ptr<ContentTableViewController> list) { ctvc_ = std::move(list); }
    // For the product's use; the engine neither sets nor reads it.
    const std::shared_ptr<void>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<void> object) { delegate_ = std::move(object); }
    // The tap scheme's counter and last tapped row (the doubleTap hook sets the count back to 0).
    std::int32_t tapCount() const { return GenericTableViewController::tapCount; }
    void setTapCount(std::int32_t count) { GenericTableViewController::tapCount = count; }
    const std::optional<ui::NSIndexPath>& tableSelection() const { return GenericTableViewController::tableSelection; }

private:
    // Puts a finished listing in place and shows it (main thread).
    void installListing(FilesListing listing, std::shared_ptr<foundation::NSFileManager> fileManager);
    // The pull-to-refresh handler before 7.0.
    void pullToRefresh();
    // Removes the file of indexPathToDelete when it is still what was listed; the alerts otherwise.
    void deleteFileAtIndexPathToDelete();
    void showError(const std::string& message);
    // The folder test through fileManager: YES for a folder or a link to one; NO for a missing item.
    bool isFolder(const std::string& devicePath) const;
    std::optional<std::string> nameAt(const ui::NSIndexPath& indexPath);

    std::string path_;
    std::vector<std::string> files_;
    std::map<std::string, FilesItemIdentity, std::less<>> identities_;
    std::shared_ptr<foundation::NSFileManager> fileManager_;
    dispatch::dispatch_queue_t filesThread_;
    std::optional<std::string> fileEmoji_;
    std::optional<ui::NSIndexPath> indexPathToDelete_;
    std::shared_ptr<ContentTableViewController> ctvc_;
    std::shared_ptr<void> delegate_;
    // The pending single tap's identity on the run loop, kept apart from the long press's cleanup.
    char singleTapTarget_ = 0;
};

}  // namespace delvo
