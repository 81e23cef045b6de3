#pragma once
// The engine's list of queued files: the QueuedDelvoFile records (entity "QueuedAudioFile") that a
// product puts into the queue, in sections by "QueueType". A content list fed by its CoreDataHelper,
// with no section index and no pull-down refresh. The user removes the selected files in the background
// behind a progress text (the action menu's "Remove selected"), removes one file by a swipe, and opens a
// file in the queued-file editor by a double tap; the badge of the list's tab shows the number of
// queued files.
//
// Every deletion and save goes through the background helper, a copy of the list's helper with a
// context of its own, on the serial work queue queueProcessing, which the list makes at construction
// and hands to the editors it opens. A product queues files the same way: on queueProcessing, insert
// into coreDataHelperBackground's context, then saveDataBackground. Saves of that context reach the
// list's own context through refreshData (merge, re-fetch, reload on the main queue).
//
// No wait goes from queueProcessing to the main queue: the main thread waits on queueProcessing (the
// double tap, a swipe), so a removal reads the selection and the records' identifiers on the main thread
// before it hands the deletions to queueProcessing.
//
// Owned through std::shared_ptr: make it with initWithStyle. Main thread only, except:
// initCoreDataHelperBackground and setTabbarBadge may be called on any thread (their work runs on
// queueProcessing, the badge is set on the main queue); saveDataBackground and coreDataHelperBackground
// belong to queueProcessing; queueIsProcessing is atomic.

#include <atomic>
#include <memory>
#include <vector>

#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/QueueList.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSNotificationCenter.h"

namespace delvo {

class QueueTableViewController;

// What a product supplies to the queue list; required of a product that queues files. Install once with
// QueueTableViewController::setProductHooks before the first double tap.
class QueueProductHooks {
public:
    virtual ~QueueProductHooks() = default;
    // Sent on the main thread at every double tap; YES lets the editor open.
    virtual bool canEditItem(QueueTableViewController& list) = 0;
};

class QueueTableViewController : public ContentTableViewController, public QueueList {
public:
    // initWithStyle: — the content list's construction in that style (no CoreDataHelper: start-up
    // attaches one) and a new serial queue "queueProcessing".
    static std::shared_ptr<QueueTableViewController> initWithStyle(ui::UITableViewStyle style);
    explicit QueueTableViewController(ui::UITableViewStyle style);
    ~QueueTableViewController() override;

    // The product's hooks for every queue list; none removes them. Without hooks canEditItem answers NO
    // (logged).
    static void setProductHooks(std::shared_ptr<QueueProductHooks> hooks);
    static std::shared_ptr<QueueProductHooks> productHooks();

    bool isQueueTableViewController() const override { return true; }

    // On queueProcessing, later: coreDataHelperBackground becomes a copy of the list's helper with the
    // section key "QueueType", its saves start reaching the list, then setTabbarBadge(true). The list's
    // store is opened here first, on the calling thread (the main thread at start-up), so that its
    // alerts come from there. REQUIRES: the list's coreDataHelper is set; nothing without it.
    void initCoreDataHelperBackground();
    // The badge of the list's tab: the number of the background helper's fetched objects (0 until it
    // exists). From 11 on an unforced update changes it only at multiples of 10; else it is none for 0
    // and the number otherwise, set on the main queue. Counted on queueProcessing (at once when called
    // there, else handed to it).
    void setTabbarBadge(bool force);
    // On queueProcessing: saves the background context (a failure or exception is logged, nothing is
    // undone), then setTabbarBadge(true).
    void saveDataBackground();
    // The action menu's "Remove selected", on the main thread: scrolls to the top, shows the load screen
    // "Removing files from queue", then deletes the selected rows' records on queueProcessing with the
    // progress "<text>\n<n> of <total>" for n below 10 and every 10th, saves, and on the main queue
    // reloads the table and removes the load screen. Rows that have gone before the call are skipped.
    void removeSelectedDelvoFilesFromQueue() override;
    // Set by the product while it works through the queue; the engine never sets it.
    bool queueIsProcessing() const override { return queueIsProcessing_.load(); }
    void setQueueIsProcessing(bool processing) { queueIsProcessing_.store(processing); }

    // --- taps (the 0.2 s scheme): the first tap schedules singleTap, a second within 0.2 s cancels it
    // and runs doubleTap; further taps do nothing until the counter is reset.
    void tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;
    // Resets the tap counter; a single tap only selects the row (the table did that).
    void singleTap();
    // canEditItem NO: the counter is reset, nothing opens. YES: a new editor (grouped) sharing
    // queueProcessing and, through a helper of its own restricted to the record, the background context;
    // its record set and clearFields, initFields sent on queueProcessing while this thread waits; then it
    // is pushed. A row that has gone, or a record deleted meanwhile (by a removal that ran first), opens
    // nothing.
    void doubleTap();

    // Swipe deletion: for the delete style only, the row's record is deleted from the background context
    // and saved, on queueProcessing while this thread waits. The row goes when the save reaches the
    // list. Other styles, and a row that has gone, do nothing.
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::UITableView& tableView, ui::UITableViewCellEditingStyle style,
                                                     const ui::NSIndexPath& indexPath) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    bool tableViewCanEditRowAtIndexPath(ui::UITableView&, const ui::NSIndexPath&) override { return true; }
    // No section index, however many rows.
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(ui::UITableView&) override { return std::nullopt; }
    bool shouldAutorotateToInterfaceOrientation(ui::UIInterfaceOrientation) override { return true; }
    // The content list's, then: the selection stays when the view is shown again, and no pull-down
    // refresh (below 7.0 the pull-to-refresh view is hidden; from 7.0 the refresh control goes).
    void viewDidLoad() override;

    // --- product hook, run through the installed QueueProductHooks
    bool canEditItem();

    // --- accessors
    // queueProcessing only.
    const std::shared_ptr<CoreDataHelper>& coreDataHelperBackground() const { return coreDataHelperBackground_; }
    void setCoreDataHelperBackground(std::shared_ptr<CoreDataHelper> helper) { coreDataHelperBackground_ = std::move(helper); }
    const dispatch::dispatch_queue_t& queueProcessing() const { return queueProcessing_; }
    void setQueueProcessing(dispatch::dispatch_queue_t queue) { queueProcessing_ = std::move(queue); }
    // For the product's use (its buttons); the engine neither sets nor reads it.
    std::vector<std::shared_ptr<ui::UIView>>& actionAfterImportMissingButtons() { return actionAfterImportMissingButtons_; }
    void setActionAfterImportMissingButtons(std::vector<std::shared_ptr<ui::UIView>> buttons) {
        actionAfterImportMissingButtons_ = std::move(buttons);
    }

private:
    // setTabbarBadge's work, on queueProcessing.
    void setTabbarBadgeOnQueue(bool force);
    // The identifier of the list helper's record at the row; none when there is no such row.
    std::shared_ptr<const coredata::NSManagedObjectID> objectIDAtIndexPath(const ui::NSIndexPath& indexPath);

    std::atomic<bool> queueIsProcessing_{false};
    std::shared_ptr<CoreDataHelper> coreDataHelperBackground_;
    dispatch::dispatch_queue_t queueProcessing_;
    std::vector<std::shared_ptr<ui::UIView>> actionAfterImportMissingButtons_;
    // The scheduled singleTap's identity, so that a double tap cancels it alone.
    char singleTapRequest_ = 0;
    // Written on queueProcessing by initCoreDataHelperBackground; last, so that it ends first.
    foundation::NotificationToken backgroundSaveObserver_;
};

}  // namespace delvo
