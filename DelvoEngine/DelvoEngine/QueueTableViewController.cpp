/*
 * Shows the queued files and carries out their removal and opening, keeping two Core Data contexts
 * apart: the list's own, read on the main thread, and a background one, changed on the serial
 * queue queueProcessing. Work crosses from the first to the second as object identifiers, and
 * comes back as a save notification that refreshes the list. Removals, swipes and badge counts all
 * run on that queue, so they follow one another in the order they were handed over. Until
 * initCoreDataHelperBackground has run there, the background helper is empty: deletions find no
 * context and the badge counts 0.
 */
#include "DelvoEngine/QueueTableViewController.h"

#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/QueueEditTableViewController.h"
#include "DelvoEngine/QueuedDelvoFile.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSPredicate.h"
#include "dispatch/DelayedPerform.h"
#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/SystemVersion.h"
#include "kit/PullToRefreshView.h"
#include "ui/UIBarItem.h"
#include "ui/UINavigationController.h"

namespace delvo {

using ui::NSIndexPath;

namespace {

// Taps closer together than this make a double tap.
constexpr double kDoubleTapInterval = 0.2;

// One slot shared by the lists and returned by reference, so that setProductHooks can replace its
// content.
std::shared_ptr<QueueProductHooks>& installedHooks() {
    static std::shared_ptr<QueueProductHooks> hooks;
    return hooks;
}

std::string describe(const std::optional<foundation::NSError>& error) { return error ? error->description() : "(null)"; }
std::string describeUserInfo(const std::optional<foundation::NSError>& error) {
    return error ? error->userInfoDescription() : "(null)";
}

}  // namespace

std::shared_ptr<QueueTableViewController> QueueTableViewController::initWithStyle(ui::UITableViewStyle style) {
    return std::make_shared<QueueTableViewController>(style);
}

// The queue is made with the object because the badge, the removals and the editors use it without
// testing that it exists.
QueueTableViewController::QueueTableViewController(ui::UITableViewStyle style)
    : ContentTableViewController(style), queueProcessing_(dispatch::dispatch_queue_create("queueProcessing")) {}

QueueTableViewController::~QueueTableViewController() = default;

void QueueTableViewController::setProductHooks(std::shared_ptr<QueueProductHooks> hooks) { installedHooks() = std::move(hooks); }

std::shared_ptr<QueueProductHooks> QueueTableViewController::productHooks() { return installedHooks(); }

bool QueueTableViewController::canEditItem() {
    if (auto hooks = installedHooks()) return hooks->canEditItem(*this);
    foundation::NSLog("QueueTableViewController: the product installed no queue hooks; canEditItem answers NO");
    return false;
}

void QueueTableViewController::initCoreDataHelperBackground() {
    auto helper = coreDataHelper();
    if (!helper) return;
    // The store opens here, on the caller's thread, rather than in the copy on queueProcessing.
    (void)helper->persistentStoreCoordinator();
    auto me = self<QueueTableViewController>();
    // The queue is serial, so work handed to it after this call finds the background helper in
    // place.
    dispatch::dispatch_async(queueProcessing_, [me, helper] {
        auto background = helper->copy();
        background->setSectionNameKeyPath(std::string("QueueType"));
        me->coreDataHelperBackground_ = background;
        // The list owns the token that keeps the block registered; a strong capture would keep the
        // list alive for good.
        std::weak_ptr<QueueTableViewController> weak = me;
        me->backgroundSaveObserver_ = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
            coredata::NSManagedObjectContextDidSaveNotification, foundation::NotificationObject(background->managedObjectContext()),
            [weak](const foundation::NSNotification& n) {
                if (auto list = weak.lock()) list->refreshData(n);
            });
        // Forced, so that a queue already holding, say, 23 files shows its number at start-up
        // instead of waiting for a multiple of ten.
        me->setTabbarBadge(true);
    });
}

void QueueTableViewController::setTabbarBadge(bool force) {
    // Already on the queue, as when saveDataBackground calls, the count is taken at once and so
    // reflects the save just made. From elsewhere it waits its turn behind the work already
    // queued.
    if (dispatch::dispatch_get_current_queue() == queueProcessing_) {
        setTabbarBadgeOnQueue(force);
        return;
    }
    // The background helper's results belong to queueProcessing: count them there.
    auto me = self<QueueTableViewController>();
    dispatch::dispatch_async(queueProcessing_, [me, force] { me->setTabbarBadgeOnQueue(force); });
}

// Unforced, 7 and 10 are shown, 23 returns early and leaves the old badge, and 30 is shown.
// Forced, 23 is shown too.
void QueueTableViewController::setTabbarBadgeOnQueue(bool force) {
    std::int32_t count = 0;
    if (coreDataHelperBackground_)
        if (auto results = coreDataHelperBackground_->fetchedResultsController())
            count = static_cast<std::int32_t>(results->fetchedObjects().count());
    // Long queues change their badge in steps of ten unless the caller insists.
    if (count >= 11 && !force && count % 10 != 0) return;
    auto me = self<QueueTableViewController>();
    // Only the number crosses to the main queue; the fetched objects stay with queueProcessing.
    dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [me, count] {
        auto nav = me->navigationController();
        if (!nav) return;
        nav->tabBarItem()->setBadgeValue(count < 1 ? std::nullopt
                                                   : std::optional<std::string>(foundation::NSString::stringWithFormat("%i", count)));
    });
}

// The exception is stopped here so that it does not leave the queue's task. The badge is updated
// after a failure too, and also when there is no context to save.
void QueueTableViewController::saveDataBackground() {
    try {
        auto context = coreDataHelperBackground_ ? coreDataHelperBackground_->managedObjectContext() : nullptr;
        std::optional<foundation::NSError> error;
        if (context && !context->save(&error)) foundation::NSLog("error %@, %@", describe(error), describeUserInfo(error));
    } catch (const foundation::NSException& e) {
        foundation::NSLog("Caught exception %@", e.description());
    }
    setTabbarBadge(true);
}

// Reads the list's own results, so it belongs on the main thread. It gives an identifier rather
// than the record because a managed object is bound to its context, while its identifier may pass
// to another thread and be resolved there.
std::shared_ptr<const coredata::NSManagedObjectID> QueueTableViewController::objectIDAtIndexPath(const NSIndexPath& indexPath) {
    auto results = coreDataHelper() ? coreDataHelper()->fetchedResultsController() : nullptr;
    if (!results) return nullptr;
    try {
        auto object = results->objectAtIndexPath(indexPath);
        return object ? object->objectID() : nullptr;
    } catch (const foundation::NSException&) {
        // The row went with a reload since the user chose it.
        return nullptr;
    }
}

void QueueTableViewController::removeSelectedDelvoFilesFromQueue() {
    auto table = tableView();
    table->scrollRectToVisibleAnimated({{0, 0}, {1, 1}}, true);
    createLoadScreen();
    const std::string text = DelvoLocalizedString("Removing files from queue");
    addTextToLoadScreen(text);

    // Read here, not from queueProcessing: the main thread may be waiting on queueProcessing (a double
    // tap, a swipe), and a wait back onto the main queue would never end.
    std::vector<std::shared_ptr<const coredata::NSManagedObjectID>> ids;
    for (const NSIndexPath& indexPath : table->indexPathsForSelectedRows())
        if (auto id = objectIDAtIndexPath(indexPath)) ids.push_back(std::move(id));

    auto me = self<QueueTableViewController>();
    dispatch::dispatch_async(queueProcessing_, [me, ids = std::move(ids), text] {
        auto context = me->coreDataHelperBackground_ ? me->coreDataHelperBackground_->managedObjectContext() : nullptr;
        coredata::ObjectVector objects;
        // Without a background context the vector stays empty and the total is 0; the task still
        // runs to its end, so the load screen goes away.
        if (context)
            for (const auto& id : ids) objects.push_back(context->objectWithID(id));
        const auto total = static_cast<std::int32_t>(objects.size());
        const std::string format = DelvoLocalizedString("%@\n%i of %i");
        std::int32_t n = 0;
        for (const auto& object : objects) {
            context->deleteObject(object);
            ++n;
            // The first nine, then every tenth: the main queue is not flooded by long removals.
            if (n < 10 || n % 10 == 0) {
                std::string progress = foundation::NSString::stringWithFormat(format, text, n, total);
                dispatch::dispatch_async(dispatch::dispatch_get_main_queue(),
                                         [me, progress = std::move(progress)] { me->addTextToLoadScreen(progress); });
            }
        }
        // One save after the loop gives a single save notification, and so one refresh of the
        // list, instead of one for each file.
        me->saveDataBackground();
        // Queued after the progress texts, and the main queue keeps that order, so no text arrives
        // once the load screen has been removed.
        dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [me] {
            me->tableView()->reloadData();
            me->removeLoadScreen();
        });
    });
}

void QueueTableViewController::tableViewDidSelectRowAtIndexPath(ui::UITableView&, const NSIndexPath& indexPath) {
    // Kept for doubleTap, which takes no row: it opens the row of the latest tap.
    tableSelection = indexPath;
    const std::int32_t old = tapCount;
    // A tap at 0 s makes the counter 1 and sets the timer; one at 0.15 s makes it 2 and runs
    // doubleTap. Had the second come at 0.3 s, the timer would have reset the counter and it would
    // count as a first tap.
    tapCount = old + 1;
    if (old == 0) {
        auto me = self<QueueTableViewController>();
        dispatch::performSelectorWithObjectAfterDelay(&singleTapRequest_, [me] { me->singleTap(); }, kDoubleTapInterval);
    } else if (old == 1) {
        // A request left pending could fire during the next pair of taps and reset their counter
        // halfway.
        dispatch::cancelPreviousPerformRequestsWithTarget(&singleTapRequest_);
        doubleTap();
    }
}

void QueueTableViewController::singleTap() { tapCount = 0; }

// Each way out sets the counter back to 0. Left at 2, it would match neither branch of the tap
// handling, and no later tap would open an editor.
void QueueTableViewController::doubleTap() {
    if (!canEditItem()) {
        tapCount = 0;
        return;
    }
    auto editor = QueueEditTableViewController::initWithStyle(ui::UITableViewStyle::Grouped);
    editor->setQueueProcessing(queueProcessing_);
    auto id = tableSelection ? objectIDAtIndexPath(*tableSelection) : nullptr;
    if (!id) {
        tapCount = 0;
        return;
    }
    auto me = self<QueueTableViewController>();
    bool opened = false;
    // The wait lets the block write to the local flag by reference, and lets removals queued
    // earlier finish first. Called from queueProcessing itself, it would never return.
    dispatch::dispatch_sync(queueProcessing_, [me, editor, id, &opened] {
        auto background = me->coreDataHelperBackground_;
        auto context = background ? background->managedObjectContext() : nullptr;
        if (!context) return;
        // The record must still be there: a removal that ran before this block may have taken it.
        auto record = std::dynamic_pointer_cast<QueuedDelvoFile>(context->existingObjectWithIDError(id, nullptr));
        if (!record) return;
        // The restriction to one record goes on a copy because the badge counts the fetched
        // objects of the original helper.
        auto helper = background->copy();
        // The editor works on this list's very context, from this queue.
        helper->setManagedObjectContext(context);
        helper->setEntityName(background->entityName());
        helper->setPredicate(coredata::NSPredicate::predicateWithFormat("self == %@", {coredata::Value(record)}));
        editor->setCoreDataHelperBackground(helper);
        editor->setQDelvoFile(record);
        editor->clearFields();
        editor->initFields();
        opened = true;
    });
    tapCount = 0;
    if (!opened) return;
    // Without a navigation controller nothing is pushed, and the prepared editor is dropped when
    // this method returns.
    if (auto nav = navigationController()) nav->pushViewControllerAnimated(editor, true);
}

void QueueTableViewController::tableViewCommitEditingStyleForRowAtIndexPath(ui::UITableView&, ui::UITableViewCellEditingStyle style,
                                                                            const NSIndexPath& indexPath) {
    if (style != ui::UITableViewCellEditingStyle::Delete) return;
    auto id = objectIDAtIndexPath(indexPath);
    if (!id) return;
    auto me = self<QueueTableViewController>();
    // A swipe made during a long removal waits here until that removal has ended, since both use
    // the same serial queue. On return the save has been attempted.
    dispatch::dispatch_sync(queueProcessing_, [me, id] {
        auto context = me->coreDataHelperBackground_ ? me->coreDataHelperBackground_->managedObjectContext() : nullptr;
        if (!context) return;
        // The identifier is resolved again in the background context, because a context can delete
        // only objects of its own.
        context->deleteObject(context->objectWithID(id));
        me->saveDataBackground();
    });
}

void QueueTableViewController::viewDidLoad() {
    // The base's set-up comes first, so that whatever refresh control it installs is there to be
    // taken away below.
    ContentTableViewController::viewDidLoad();
    setClearsSelectionOnViewWillAppear(false);
    if (!foundation::SystemVersion::current().isAtLeast7_0()) {
        kit::PullToRefreshView::setShowsPullToRefresh(*tableView(), false);
    } else {
        // Ended before it is detached, so that no refresh is still under way when the control
        // goes.
        if (auto control = refreshControl()) control->endRefreshing();
        setRefreshControl(nullptr);
    }
}

}  // namespace delvo
