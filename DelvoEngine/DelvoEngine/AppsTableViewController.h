#pragma once
// The engine's "Apps" list: one row per app record with found files (icon, name, file count badge).
// It asks when to search (first start, an interrupted search, the refresh button), runs each search on
// a new serial queue "fileSearch" targeted at the high-priority global queue inside a background task,
// shows the search's progress on its load screen, keeps the search-completed flag file beside the
// cache's store, and shows the result. Tapping an app pushes its content list; deleting a row deletes
// the app's file records (not its files, not the app record).
//
// The product derives its list from this class and supplies initHelper and fileType.
//
// Owned through std::shared_ptr: make it with std::make_shared, then call init() before anything else.
// Main thread only, except fileType(), which the search reads from its queue (set it before the first
// search), and the totals' and contentTableViewController's readers, which the search's tasks use on
// the main queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DelvoEngine/GenericTableViewController.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSNotificationCenter.h"

namespace delvo {

class ContentTableViewController;
class FileSearch;

class AppsTableViewController : public GenericTableViewController {
public:
    AppsTableViewController();

    // init's work after construction: title "Apps", the iPad's selection rule, the section key path
    // "uppercaseFirstLetterOfName", then the product's initHelper.
    void init();
    // Product hook sent by init.
    virtual void initHelper() = 0;

    void viewDidLoad() override;

    void loadDelvoFiles();
    void callPopUpStartFirstSearch();
    void callPopUpStartLastSearchIncomplete();
    void startFileSearchPopup();
    void alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, ui::NSInteger buttonIndex) override;

    // The base's text, then the same on the pushed content list's load screen.
    void addTextToLoadScreen(const std::string& text) override;

    void startFileSearchWithDelete() { startFileSearch(true); }
    void startFileSearchWithoutDelete() { startFileSearch(false); }
    void startFileSearch(bool withDelete) { startFileSearchForApp(withDelete, std::nullopt); }
    void startFileSearchForApp(bool withDelete, const std::optional<std::string>& bundleID);

    void fullFileSearchDidComplete();
    void partialFileSearchDidComplete();
    void singleAppFileSearchDidComplete(const std::optional<std::string>& bundleID);
    void fileSearchDidCompleteUsingAppId(bool full, const std::optional<std::string>& bundleID);

    // The completion operations by name, as the search sends them.
    static bool respondsToCompletion(const std::string& selector);
    void performCompletion(const std::string& selector, const std::optional<std::string>& bundleID);

    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::UITableView& tableView, ui::UITableViewCellEditingStyle style,
                                                     const ui::NSIndexPath& indexPath) override;
    bool respondsToCommitEditingStyle() const override { return true; }

    // --- accessors
    std::int64_t totalDelvoFilesFound() const { return totalDelvoFilesFound_; }
    void setTotalDelvoFilesFound(std::int64_t n) { totalDelvoFilesFound_ = n; }
    std::int64_t totalDelvoAppsFound() const { return totalDelvoAppsFound_; }
    void setTotalDelvoAppsFound(std::int64_t n) { totalDelvoAppsFound_ = n; }
    std::int64_t totalAppsRemoved() const { return totalAppsRemoved_; }
    void setTotalAppsRemoved(std::int64_t n) { totalAppsRemoved_ = n; }
    const std::shared_ptr<ContentTableViewController>& contentTableViewController() const { return contentTableViewController_; }
    void setContentTableViewController(std::shared_ptr<ContentTableViewController> c) { contentTableViewController_ = std::move(c); }
    const std::optional<std::string>& fileType() const { return fileType_; }
    void setFileType(std::optional<std::string> type) { fileType_ = std::move(type); }
    const dispatch::dispatch_queue_t& fileSearchQueue() const { return fileSearchQueue_; }
    void setFileSearchQueue(dispatch::dispatch_queue_t q) { fileSearchQueue_ = std::move(q); }
    // The search object of the current or last search (set on the search's queue).
    std::shared_ptr<FileSearch> fileSearch() const;

private:
    void createFlagFile();
    void showQuestion(ui::NSInteger tag, const std::string& title, const std::string& message, std::vector<std::string> buttons);

    std::int64_t totalDelvoFilesFound_ = 0;
    mutable std::mutex fileSearchMutex_;  // guards fileSearch_, set on the search queue
    std::shared_ptr<FileSearch> fileSearch_;
    std::int64_t totalDelvoAppsFound_ = 0;
    std::int64_t totalAppsRemoved_ = 0;
    std::shared_ptr<ContentTableViewController> contentTableViewController_;
    std::optional<std::string> fileType_;
    dispatch::dispatch_queue_t fileSearchQueue_;
    foundation::NotificationToken saveObserver_;
};

}  // namespace delvo
