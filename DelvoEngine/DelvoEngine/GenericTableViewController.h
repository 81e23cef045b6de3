#pragma once
// The base of the engine's lists: a table fed by the fetched-results query of its CoreDataHelper
// (sections, rows, titles, and a first-letter index from 11 fetched records on), a dimming load screen
// with a text and a spinner, a text header, a platform background task, saving and reloading that keeps
// the selection, the merge of other contexts' saves, the AppList check and the remote-control entry
// externalControl. It draws no cells: each subclass supplies tableViewCellForRowAtIndexPath.
//
// Owned through std::shared_ptr (make one with init() or initWithStyle(), or a subclass's own maker).
// Main thread only, except: controllerDidChangeContent and refreshData may be called on any thread and
// hand their work to the main queue; beginBackgroundUpdateTask and endBackgroundUpdateTask may be
// called from a work queue (backgroundUpdateTask is atomic).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DelvoEngine/CoreDataHelper.h"
#include "coredata/NSFetchedResultsController.h"
#include "dispatch/BackgroundTasks.h"
#include "foundation/NSNotificationCenter.h"
#include "ui/NSIndexPath.h"
#include "ui/UIActivityIndicatorView.h"
#include "ui/UIAlertView.h"
#include "ui/UILabel.h"
#include "ui/UISearchBar.h"
#include "ui/UITableViewController.h"
#include "ui/UIView.h"

namespace delvo {

class GenericTableViewController : public ui::UITableViewController,
                                   public coredata::NSFetchedResultsControllerDelegate,
                                   public ui::UISearchBarDelegate,
                                   public ui::UIAlertViewDelegate {
public:
    // init: a plain table and a new, empty CoreDataHelper as coreDataHelper.
    static std::shared_ptr<GenericTableViewController> init();
    // initWithStyle: the table in that style and no CoreDataHelper; from system 7.0 on the section
    // index background is clear.
    static std::shared_ptr<GenericTableViewController> initWithStyle(ui::UITableViewStyle style);

    // Subclasses construct through these (init()'s and initWithStyle:'s work respectively).
    struct WithHelper {};
    explicit GenericTableViewController(WithHelper);
    explicit GenericTableViewController(ui::UITableViewStyle style);

    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::UIInterfaceOrientation) override { return true; }

    // --- data source over coreDataHelper's fetchedResultsController (an empty table without one)
    ui::NSInteger numberOfSectionsInTableView(ui::UITableView& tableView) override;
    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    // The query's index titles from 11 fetched records on; none (no index) with 10 or fewer.
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(ui::UITableView& tableView) override;
    ui::NSInteger tableViewSectionForSectionIndexTitleAtIndex(ui::UITableView& tableView, const std::string& title,
                                                             ui::NSInteger index) override;
    bool tableViewCanEditRowAtIndexPath(ui::UITableView&, const ui::NSIndexPath&) override { return true; }

    // charIsNum: — whether a number formatter with default settings reads the text as a number.
    static bool charIsNum(std::string_view text);
    // checkIfAppListExists: — YES when AppDelegate::appList() has a list. Else logs "Applist not found",
    // shows the "Library missing" alert when show is YES, and answers NO.
    bool checkIfAppListExists(bool show);
    // The alert "Library missing" (tag 200, this list as delegate, one button "OK").
    void showAlertAppListMissing();

    // A platform background task whose expiry ends it through endBackgroundUpdateTask.
    void beginBackgroundUpdateTask();
    // Ends the running task, if any; afterwards backgroundUpdateTask is UIBackgroundTaskInvalid.
    void endBackgroundUpdateTask();

    // The load screen: a dimming overlay (tag 1) over the table in the view's superview, a label with the
    // text and a spinner inside the label; the bar buttons are disabled while it shows. Nothing when it
    // already shows or when the view has no superview to hold it.
    void createLoadScreen();
    virtual void addTextToLoadScreen(const std::string& text);
    void removeIndicatorFromLoadScreen();
    // Removes the overlay; gives back the right bar button, and the left one only when its tag is 1.
    void removeLoadScreen();

    // The header label from getHeaderText, as the table's header view.
    void setHeader();
    // Hook for setHeader: the header's text. Default: none (an empty header).
    virtual std::optional<std::string> getHeaderText() { return std::nullopt; }

    // Saves coreDataHelper's context; a failure or exception is logged, never raised.
    void saveData();
    // Reloads the table and selects again the row that was selected (nothing when it has gone).
    void reloadDataHelper();
    // Fetched-results callback, any thread: reloadDataHelper on the main queue.
    void controllerDidChangeContent(coredata::NSFetchedResultsController& controller) override;
    // The context-did-save handler, any thread: when the save changed anything, merges it into
    // coreDataHelper's context and then re-fetches and reloads, both on the main queue in that order.
    void refreshData(const foundation::NSNotification& notification);

    // Remote-control navigation: one accessory frame's text (see the .cpp for the eight texts).
    void externalControl(const std::optional<std::string>& frame);

    // --- accessors
    const std::shared_ptr<CoreDataHelper>& coreDataHelper() const { return coreDataHelper_; }
    void setCoreDataHelper(std::shared_ptr<CoreDataHelper> helper) { coreDataHelper_ = std::move(helper); }
    const std::shared_ptr<ui::UIView>& overlay() const { return overlay_; }
    void setOverlay(std::shared_ptr<ui::UIView> v) { overlay_ = std::move(v); }
    const std::shared_ptr<ui::UIActivityIndicatorView>& loading() const { return loading_; }
    void setLoading(std::shared_ptr<ui::UIActivityIndicatorView> v) { loading_ = std::move(v); }
    const std::shared_ptr<ui::UILabel>& yourLabel() const { return yourLabel_; }
    void setYourLabel(std::shared_ptr<ui::UILabel> v) { yourLabel_ = std::move(v); }
    dispatch::UIBackgroundTaskIdentifier backgroundUpdateTask() const { return backgroundUpdateTask_.load(); }
    void setBackgroundUpdateTask(dispatch::UIBackgroundTaskIdentifier id) { backgroundUpdateTask_.store(id); }
    const std::shared_ptr<ui::UISearchBar>& searchBar() const { return searchBar_; }
    void setSearchBar(std::shared_ptr<ui::UISearchBar> bar) { searchBar_ = std::move(bar); }

protected:
    // The subclasses' single/double-tap scheme.
    std::int32_t tapCount = 0;
    std::optional<ui::NSIndexPath> tableSelection;

private:
    std::shared_ptr<coredata::NSFetchedResultsController> query() const;

    std::shared_ptr<CoreDataHelper> coreDataHelper_;
    std::shared_ptr<ui::UIView> overlay_;
    std::shared_ptr<ui::UIActivityIndicatorView> loading_;
    std::shared_ptr<ui::UILabel> yourLabel_;
    std::atomic<dispatch::UIBackgroundTaskIdentifier> backgroundUpdateTask_{dispatch::UIBackgroundTaskInvalid};
    std::shared_ptr<ui::UISearchBar> searchBar_;
};

}  // namespace delvo
