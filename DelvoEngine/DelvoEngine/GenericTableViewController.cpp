#include "DelvoEngine/GenericTableViewController.h"

#include <algorithm>

#include "DelvoEngine/AppDelegate.h"
#include "coredata/NSManagedObjectContext.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/NSNumberFormatter.h"
#include "foundation/SystemVersion.h"
#include "graphics/NSStringDrawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "ui/UIApplication.h"
#include "ui/UIBarItem.h"
#include "ui/UINavigationController.h"

namespace delvo {

using ui::NSIndexPath;
using ui::NSInteger;
using ui::UIViewAutoresizing;

namespace {

constexpr UIViewAutoresizing kFlexibleAll = UIViewAutoresizing::FlexibleLeftMargin | UIViewAutoresizing::FlexibleWidth |
                                            UIViewAutoresizing::FlexibleRightMargin | UIViewAutoresizing::FlexibleTopMargin |
                                            UIViewAutoresizing::FlexibleHeight | UIViewAutoresizing::FlexibleBottomMargin;
constexpr UIViewAutoresizing kFlexibleMargins = UIViewAutoresizing::FlexibleLeftMargin | UIViewAutoresizing::FlexibleRightMargin |
                                                UIViewAutoresizing::FlexibleTopMargin | UIViewAutoresizing::FlexibleBottomMargin;

// The accessory frames the lists answer (Simple Remote lingo, button masks), written as the receiving
// component hands them over: each byte in lower-case hexadecimal without a leading zero.
enum class RemoteAction { NextRow, PreviousRow, OpenRow, Back, Ignore };

std::optional<RemoteAction> remoteActionFor(std::string_view frame) {
    struct Entry {
        std::string_view text;
        RemoteAction action;
    };
    static constexpr Entry kFrames[] = {
        {"556200002f6", RemoteAction::NextRow},      // down arrow
        {"556200001f7", RemoteAction::PreviousRow},  // up arrow
        {"55520008079", RemoteAction::OpenRow},      // select
        {"555200040b9", RemoteAction::Back},         // menu
        {"553201fa", RemoteAction::OpenRow},         // play/pause
        {"5532010eb", RemoteAction::Back},           // previous track
        {"553208f3", RemoteAction::OpenRow},         // next track
        {"553012fa", RemoteAction::Ignore},          // identify (General lingo)
    };
    for (const Entry& e : kFrames)
        if (e.text == frame) return e.action;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<GenericTableViewController> GenericTableViewController::init() {
    return std::make_shared<GenericTableViewController>(WithHelper{});
}

std::shared_ptr<GenericTableViewController> GenericTableViewController::initWithStyle(ui::UITableViewStyle style) {
    return std::make_shared<GenericTableViewController>(style);
}

GenericTableViewController::GenericTableViewController(WithHelper) : coreDataHelper_(CoreDataHelper::init()) {}

GenericTableViewController::GenericTableViewController(ui::UITableViewStyle style) : ui::UITableViewController(style) {
    if (foundation::SystemVersion::current().isAtLeast7_0()) tableView()->setSectionIndexBackgroundColor(graphics::UIColor::clearColor());
}

void GenericTableViewController::viewDidAppear(bool animated) {
    // The selected row stays selected when the user comes back to the list.
    setClearsSelectionOnViewWillAppear(false);
    ui::UITableViewController::viewDidAppear(animated);
}

std::shared_ptr<coredata::NSFetchedResultsController> GenericTableViewController::query() const {
    return coreDataHelper_ ? coreDataHelper_->fetchedResultsController() : nullptr;
}

NSInteger GenericTableViewController::numberOfSectionsInTableView(ui::UITableView&) {
    auto q = query();
    return q ? static_cast<NSInteger>(q->sections().size()) : 0;
}

NSInteger GenericTableViewController::tableViewNumberOfRowsInSection(ui::UITableView&, NSInteger section) {
    auto q = query();
    if (!q || section < 0 || static_cast<std::size_t>(section) >= q->sections().size()) return 0;
    return static_cast<NSInteger>(q->sections()[static_cast<std::size_t>(section)]->numberOfObjects());
}

std::optional<std::string> GenericTableViewController::tableViewTitleForHeaderInSection(ui::UITableView&, NSInteger section) {
    auto q = query();
    if (!q || section < 0 || static_cast<std::size_t>(section) >= q->sections().size()) return std::nullopt;
    return q->sections()[static_cast<std::size_t>(section)]->name();
}

std::optional<std::vector<std::string>> GenericTableViewController::sectionIndexTitlesForTableView(ui::UITableView&) {
    auto q = query();
    // Short lists show no index strip.
    if (!q || q->fetchedObjects().count() < 11) return std::nullopt;
    return q->sectionIndexTitles();
}

NSInteger GenericTableViewController::tableViewSectionForSectionIndexTitleAtIndex(ui::UITableView&, const std::string& title,
                                                                                  NSInteger index) {
    auto q = query();
    if (!q) return index;
    return static_cast<NSInteger>(q->sectionForSectionIndexTitleAtIndex(title, static_cast<std::size_t>(std::max<NSInteger>(index, 0))));
}

bool GenericTableViewController::charIsNum(std::string_view text) {
    return foundation::NSNumberFormatter().numberFromString(text).has_value();
}

bool GenericTableViewController::checkIfAppListExists(bool show) {
    if (AppDelegate::appList()) return true;
    foundation::NSLog("Applist not found");
    if (show) showAlertAppListMissing();
    return false;
}

void GenericTableViewController::showAlertAppListMissing() {
    auto alert = std::make_shared<ui::UIAlertView>(
        std::string("Library missing"),
        std::string("The AppList library is missing, so the file search won't work. Please reinstall the AppList library from Cydia."),
        self<GenericTableViewController>(), std::string("OK"));
    alert->setTag(200);
    alert->show();
}

void GenericTableViewController::beginBackgroundUpdateTask() {
    std::weak_ptr<GenericTableViewController> weak = self<GenericTableViewController>();
    backgroundUpdateTask_.store(ui::UIApplication::sharedApplication()->beginBackgroundTaskWithExpirationHandler([weak] {
        if (auto me = weak.lock()) me->endBackgroundUpdateTask();
    }));
}

void GenericTableViewController::endBackgroundUpdateTask() {
    // The exchange makes the expiry handler and the search queue's own call end the task once.
    const auto task = backgroundUpdateTask_.exchange(dispatch::UIBackgroundTaskInvalid);
    if (task == dispatch::UIBackgroundTaskInvalid) return;
    ui::UIApplication::sharedApplication()->endBackgroundTask(task);
}

void GenericTableViewController::createLoadScreen() {
    auto table = tableView();
    auto host = table->superview();
    if (overlay_ && host && overlay_->superview() == host) return;
    if (!host) return;

    overlay_ = std::make_shared<ui::UIView>();
    overlay_->setBackgroundColor(graphics::UIColor::colorWithRedGreenBlueAlpha(0, 0, 0, 0.5));
    overlay_->setFrame(table->frame());
    overlay_->setCenter(table->center());
    overlay_->setAutoresizingMask(kFlexibleAll);
    const ui::CGSize size = overlay_->frame().size;

    yourLabel_ = std::make_shared<ui::UILabel>(ui::CGRect{{10, 10}, {300, 210}});
    yourLabel_->setCenter({size.width * 0.5, size.height * 0.5 + 15});
    yourLabel_->setNumberOfLines(0);
    yourLabel_->setBackgroundColor(graphics::UIColor::colorWithRedGreenBlueAlpha(0, 0, 0, 0.5));
    yourLabel_->setTextColor(graphics::UIColor::whiteColor());
    yourLabel_->setAutoresizingMask(kFlexibleMargins);
    yourLabel_->setTextAlignment(graphics::NSTextAlignment::Center);
    yourLabel_->setAdjustsFontSizeToFitWidth(true);
    yourLabel_->setFont(graphics::UIFont::systemFontOfSize(25));
    overlay_->addSubview(yourLabel_);
    yourLabel_->layer().setCornerRadius(8);

    loading_ = std::make_shared<ui::UIActivityIndicatorView>(ui::UIActivityIndicatorViewStyle::WhiteLarge);
    const ui::CGSize labelSize = yourLabel_->frame().size;
    loading_->setCenter({labelSize.width * 0.5, labelSize.height * 0.5 - 75});
    loading_->setAutoresizingMask(kFlexibleAll);
    yourLabel_->addSubview(loading_);
    loading_->startAnimating();

    overlay_->setTag(1);
    host->insertSubviewAboveSubview(overlay_, table);

    auto item = navigationItem();
    if (item->leftBarButtonItem()) item->leftBarButtonItem()->setEnabled(false);
    if (item->rightBarButtonItem()) item->rightBarButtonItem()->setEnabled(false);
}

void GenericTableViewController::addTextToLoadScreen(const std::string& text) {
    if (yourLabel_) yourLabel_->setText(text);
}

void GenericTableViewController::removeIndicatorFromLoadScreen() {
    if (loading_) loading_->removeFromSuperview();
}

void GenericTableViewController::removeLoadScreen() {
    if (yourLabel_) {
        yourLabel_->setText(std::string());
        yourLabel_->removeFromSuperview();
    }
    if (overlay_) overlay_->removeFromSuperview();
    auto item = navigationItem();
    // A screen that wants its left button back after the load screen tags it 1.
    if (item->leftBarButtonItem() && item->leftBarButtonItem()->tag() == 1) item->leftBarButtonItem()->setEnabled(true);
    if (item->rightBarButtonItem()) item->rightBarButtonItem()->setEnabled(true);
}

void GenericTableViewController::setHeader() {
    const std::string text = getHeaderText().value_or("");
    auto table = tableView();
    auto label = std::make_shared<ui::UILabel>();
    label->setFont(graphics::UIFont::fontWithNameSize("Helvetica", 14));
    const ui::CGSize measured = graphics::sizeWithFontConstrainedToSizeLineBreakMode(
        text, label->font(), {table->bounds().size.width - 20, 80}, label->lineBreakMode());
    label->setFrame({{10, 0}, {measured.width - 10, measured.height}});
    label->setText(text);
    label->setNumberOfLines(0);
    label->setTextAlignment(graphics::NSTextAlignment::Center);
    label->setBackgroundColor(graphics::UIColor::lightGrayColor());
    label->layer().setBorderColor(graphics::UIColor::blackColor());
    label->layer().setBorderWidth(1);
    table->setTableHeaderView(label);
}

void GenericTableViewController::saveData() {
    try {
        auto context = coreDataHelper_ ? coreDataHelper_->managedObjectContext() : nullptr;
        if (!context) return;
        std::optional<foundation::NSError> error;
        if (!context->save(&error))
            foundation::NSLog("error %@, %@", error ? error->description() : std::string("(null)"),
                              error ? error->userInfoDescription() : std::string("(null)"));
    } catch (const foundation::NSException& e) {
        foundation::NSLog("Caught exception %@", e.description());
    }
}

void GenericTableViewController::reloadDataHelper() {
    auto table = tableView();
    const auto selected = table->indexPathForSelectedRow();
    table->reloadData();
    if (!selected) return;
    try {
        table->selectRowAtIndexPathAnimatedScrollPosition(selected, false, ui::UITableViewScrollPosition::None);
    } catch (const foundation::NSException&) {
        // The row has gone with the reload: the table stays without selection.
    }
}

void GenericTableViewController::controllerDidChangeContent(coredata::NSFetchedResultsController&) {
    auto me = self<GenericTableViewController>();
    dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [me] { me->reloadDataHelper(); });
}

void GenericTableViewController::refreshData(const foundation::NSNotification& notification) {
    std::size_t changes = 0;
    if (const auto& info = notification.userInfo())
        for (const char* key : {coredata::NSUpdatedObjectsKey, coredata::NSInsertedObjectsKey, coredata::NSDeletedObjectsKey})
            if (auto it = info->find(key); it != info->end())
                if (const auto* list = it->second.asArray()) changes += list->size();
    if (changes == 0) return;

    // The notification is delivered on the saving thread; the main queue's tasks get a copy of it.
    std::shared_ptr<const foundation::NSNotification> copy;
    if (const auto* save = dynamic_cast<const coredata::ContextDidSaveNotification*>(&notification))
        copy = std::make_shared<coredata::ContextDidSaveNotification>(*save);
    else
        copy = std::make_shared<foundation::NSNotification>(notification);
    auto me = self<GenericTableViewController>();
    auto main = dispatch::dispatch_get_main_queue();
    dispatch::dispatch_async(main, [me, copy] {
        if (auto context = me->coreDataHelper_ ? me->coreDataHelper_->managedObjectContext() : nullptr)
            context->mergeChangesFromContextDidSaveNotification(*copy);
    });
    dispatch::dispatch_async(main, [me] {
        if (auto q = me->query()) {
            std::optional<foundation::NSError> error;
            if (!q->performFetch(&error)) foundation::NSLog("error %@!", error ? error->description() : std::string("(null)"));
        }
        me->reloadDataHelper();
    });
}

void GenericTableViewController::externalControl(const std::optional<std::string>& frame) {
    if (!frame) return;
    const auto action = remoteActionFor(*frame);
    if (!action) return;
    auto table = tableView();
    const std::optional<NSIndexPath> s = table->indexPathForSelectedRow();

    std::optional<NSIndexPath> target;
    ui::UITableViewScrollPosition position = ui::UITableViewScrollPosition::None;
    switch (*action) {
        case RemoteAction::NextRow: {
            const NSInteger sections = table->numberOfSections();
            if (sections <= 0) return;
            NSInteger row = s ? s->row() + 1 : 0;
            NSInteger section = s ? s->section() : 0;
            if (row >= table->numberOfRowsInSection(section)) {
                row = 0;
                ++section;
            }
            // Past the end the selection stays on the list's last row.
            if (section >= sections) {
                section = sections - 1;
                row = table->numberOfRowsInSection(section) - 1;
            }
            target = NSIndexPath(section, row);
            position = ui::UITableViewScrollPosition::Bottom;
            break;
        }
        case RemoteAction::PreviousRow:
            if (!s) return;
            if (s->row() > 0) target = NSIndexPath(s->section(), s->row() - 1);
            else if (s->section() == 0) return;  // no wrap to the end
            else target = NSIndexPath(s->section() - 1, table->numberOfRowsInSection(s->section() - 1) - 1);
            position = ui::UITableViewScrollPosition::Top;
            break;
        case RemoteAction::OpenRow:
            if (!s) return;
            if (auto delegate = table->delegate()) delegate->tableViewDidSelectRowAtIndexPath(*table, *s);
            return;
        case RemoteAction::Back:
            if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
            return;
        case RemoteAction::Ignore:
            return;
    }
    if (!target || target->row() < 0) return;  // a list without rows there: nothing to move to

    // A row already in view below the topmost visible one needs no scrolling.
    auto visible = table->indexPathsForVisibleRows();
    if (!visible.empty()) visible.erase(visible.begin());
    if (std::find(visible.begin(), visible.end(), *target) != visible.end()) position = ui::UITableViewScrollPosition::None;
    try {
        table->selectRowAtIndexPathAnimatedScrollPosition(target, false, position);
    } catch (const foundation::NSException&) {
        // An empty section in the way: the selection stays as it was.
    }
}

}  // namespace delvo
