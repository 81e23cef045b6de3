#include "DelvoEngine/ContentTableViewController.h"

#include <algorithm>

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "DelvoEngine/ProductHooks.h"
#include "DelvoEngine/QueueList.h"
#include "coredata/NSFetchedResultsController.h"
#include "dispatch/DelayedPerform.h"
#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/SystemVersion.h"
#include "kit/BadgeTableViewCell.h"
#include "kit/PullToRefreshView.h"
#include "ui/TargetAction.h"
#include "ui/UIBarItem.h"

namespace delvo {

using foundation::NSString;
using ui::NSIndexPath;
using ui::NSInteger;

namespace {

// The hooks a product must supply (the folder browser sends initHelper from its "fileViewer" queue).
ProductHooks<ContentProductHooks>& hooksSlot() {
    static ProductHooks<ContentProductHooks> slot("ContentTableViewController");
    return slot;
}
std::shared_ptr<ContentProductHooks> hooksOrLog() { return hooksSlot().orLog(); }

bool queueIsProcessing() {
    auto delegate = AppDelegate::sharedDelegate();
    auto queue = delegate ? delegate->queueList() : nullptr;
    return queue && queue->queueIsProcessing();
}

bool hasQuery(const std::shared_ptr<CoreDataHelper>& helper) { return helper && helper->fetchedResultsController(); }

}  // namespace

void ContentTableViewController::setProductHooks(std::shared_ptr<ContentProductHooks> hooks) {
    hooksSlot().install(std::move(hooks));
}
std::shared_ptr<ContentProductHooks> ContentTableViewController::productHooks() { return hooksSlot().installed(); }

const std::vector<ContentTableViewController::FileManager>& ContentTableViewController::knownFileManagers() {
    static const std::vector<FileManager> managers{{"ifile", "iFile"}, {"filza", "Filza"}, {"myfile", "myFile"}};
    return managers;
}

// --- construction

ContentTableViewController::ContentTableViewController(WithHelper) : GenericTableViewController(WithHelper{}) {}

ContentTableViewController::ContentTableViewController(ui::UITableViewStyle style)
    : GenericTableViewController(style) {}

ContentTableViewController::ContentTableViewController(std::shared_ptr<DelvoApp> app)
    : GenericTableViewController(ui::UITableViewStyle::Plain), delvoApp_(std::move(app)) {}

ContentTableViewController::~ContentTableViewController() = default;

std::shared_ptr<ContentTableViewController> ContentTableViewController::makeWithInit() {
    auto list = std::make_shared<ContentTableViewController>(WithHelper{});
    list->init();
    return list;
}

void ContentTableViewController::init() {
    if (coreDataHelper()) coreDataHelper()->setSectionNameKeyPath(std::string("uppercaseFirstLetterOfName"));
    initHelper();
    // The list keeps its files through its app record, not through a query.
    setCoreDataHelper(nullptr);
}

std::shared_ptr<ContentTableViewController> ContentTableViewController::initWithDelvoApp(
    std::shared_ptr<DelvoApp> app) {
    return std::make_shared<ContentTableViewController>(std::move(app));
}

// --- screen life cycle

void ContentTableViewController::viewDidLoad() {
    GenericTableViewController::viewDidLoad();
    if (delvoApp_) {
        setTitle(delvoApp_->appName());
        if (!coreDataHelper()) updateSectionsArray();
    }

    auto delegate = AppDelegate::sharedDelegate();
    auto actionButton = ui::UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        ui::UIBarButtonSystemItem::Action,
        ui::targetAction(self<ContentTableViewController>(), &ContentTableViewController::showActionButtonMenu));
    // Product 9 has buttons of its own there.
    if (!navigationItem()->rightBarButtonItem() && (!delegate || delegate->application() != 9))
        navigationItem()->setRightBarButtonItem(actionButton);

    multipleSelectionMode_ = false;
    initActionSheetMenus();

    if (queueIsProcessing()) createLoadScreen();

    std::weak_ptr<ContentTableViewController> weak = self<ContentTableViewController>();
    if (!foundation::SystemVersion::current().isAtLeast7_0()) {
        kit::PullToRefreshView::addPullToRefreshWithActionHandler(tableView(), [weak] {
            if (auto me = weak.lock()) me->refresh(nullptr);
        });
    } else {
        auto control = std::make_shared<ui::UIRefreshControl>();
        control->addTargetActionForControlEvents(
            [weak](ui::UIControl& sender) {
                if (auto me = weak.lock()) me->refresh(dynamic_cast<ui::UIRefreshControl*>(&sender));
            },
            ui::UIControlEvents::ValueChanged);
        setRefreshControl(control);
        tableView()->addSubview(control);
    }

    openOriginalInExternalAppSelectedURIs_ = std::vector<std::string>{};
    viewDidLoadHelper();
}

void ContentTableViewController::viewWillAppear(bool animated) { GenericTableViewController::viewWillAppear(animated); }

void ContentTableViewController::refresh(ui::UIRefreshControl* sender) {
    sections_.reset();
    if (auto bundleID = delvoApp_ ? delvoApp_->bundleID() : std::nullopt) {
        auto delegate = AppDelegate::sharedDelegate();
        if (auto apps = delegate
                            ? std::dynamic_pointer_cast<AppsTableViewController>(delegate->appsTableViewController())
                            : nullptr)
            apps->startFileSearchForApp(true, bundleID);
    }
    if (!foundation::SystemVersion::current().isAtLeast7_0()) {
        if (auto pull = kit::PullToRefreshView::pullToRefreshView(*tableView())) pull->stopAnimating();
    } else if (sender) {
        sender->endRefreshing();
    }
}

// --- sections and items

std::optional<std::string> ContentTableViewController::sectionKeyForName(const std::optional<std::string>& name) {
    if (!name || name->empty()) return std::nullopt;
    const std::string first = NSString::substringToIndex(*name, 1);
    if (charIsNum(first)) return std::string("#");
    return NSString::uppercaseString(first);
}

void ContentTableViewController::updateSectionsArray() {
    sortedFiles_.reset();
    if (sections_) sections_->clear();
    if (delvoApp_)
        for (const auto& object : delvoApp_->delvoFiles())
            if (auto file = std::dynamic_pointer_cast<GenericDelvoFile>(object)) updateSectionsArray(file->fileName());
    if (!sections_) {
        sectionsSorted_.reset();
        return;
    }
    std::vector<std::string> keys;
    keys.reserve(sections_->size());
    for (const auto& [key, count] : *sections_) keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return NSString::caseInsensitiveCompare(a, b) == foundation::NSComparisonResult::Ascending;
    });
    sectionsSorted_ = std::move(keys);
}

void ContentTableViewController::updateSectionsArray(const std::optional<std::string>& name) {
    auto key = sectionKeyForName(name);
    if (!key) return;
    if (!sections_) sections_.emplace();
    ++(*sections_)[*key];
}

ContentItem ContentTableViewController::getItemAtPosition(const NSIndexPath& indexPath) {
    if (!sectionsSorted_ || indexPath.section() < 0 ||
        static_cast<std::size_t>(indexPath.section()) >= sectionsSorted_->size())
        return {};
    const std::string& key = (*sectionsSorted_)[static_cast<std::size_t>(indexPath.section())];
    if (!delvoApp_) return {};
    if (!sortedFiles_) {
        std::vector<std::shared_ptr<DelvoFile>> files;
        for (const auto& object : delvoApp_->delvoFiles())
            if (auto file = std::dynamic_pointer_cast<DelvoFile>(object)) files.push_back(file);
        std::stable_sort(files.begin(), files.end(),
                         [](const std::shared_ptr<DelvoFile>& a, const std::shared_ptr<DelvoFile>& b) {
                             return a->caseInsensitiveCompare(*b) == foundation::NSComparisonResult::Ascending;
                         });
        sortedFiles_ = std::move(files);
    }
    const auto& files = *sortedFiles_;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto name = files[i]->fileName();
        if (!name || name->empty()) continue;
        const std::string first = NSString::substringToIndex(*name, 1);
        // Numbers stand under "#".
        const bool matches = (key == "#" && charIsNum(first)) ||
                             NSString::caseInsensitiveCompare(first, key) == foundation::NSComparisonResult::Same;
        if (!matches) continue;
        const auto at = static_cast<NSInteger>(i) + indexPath.row();
        if (indexPath.row() < 0 || at >= static_cast<NSInteger>(files.size())) return {};
        return files[static_cast<std::size_t>(at)];
    }
    return {};
}

std::shared_ptr<foundation::NSURL> ContentTableViewController::getURLFromIndexPath(const NSIndexPath& indexPath) {
    const auto item = getItemAtPosition(indexPath);
    const auto* file = std::get_if<std::shared_ptr<DelvoFile>>(&item);
    return file && *file ? getURLFromDelvoFile(*file) : nullptr;
}

bool ContentTableViewController::cellAtIndexPathCanHaveCheckmark(const NSIndexPath&) { return true; }

// --- table data source and delegate

NSInteger ContentTableViewController::numberOfSectionsInTableView(ui::UITableView& tableView) {
    if (coreDataHelper()) return GenericTableViewController::numberOfSectionsInTableView(tableView);
    return sections_ ? static_cast<NSInteger>(sections_->size()) : 0;
}

NSInteger ContentTableViewController::tableViewNumberOfRowsInSection(ui::UITableView& tableView, NSInteger section) {
    if (coreDataHelper()) return GenericTableViewController::tableViewNumberOfRowsInSection(tableView, section);
    if (!sections_ || !sectionsSorted_ || section < 0 || static_cast<std::size_t>(section) >= sectionsSorted_->size())
        return 0;
    auto it = sections_->find((*sectionsSorted_)[static_cast<std::size_t>(section)]);
    return it == sections_->end() ? 0 : it->second;
}

std::optional<std::string> ContentTableViewController::tableViewTitleForHeaderInSection(ui::UITableView& tableView,
                                                                                        NSInteger section) {
    if (coreDataHelper()) return GenericTableViewController::tableViewTitleForHeaderInSection(tableView, section);
    if (!sections_ || sections_->empty() || !sectionsSorted_ || section < 0 ||
        static_cast<std::size_t>(section) >= sectionsSorted_->size())
        return std::nullopt;
    return (*sectionsSorted_)[static_cast<std::size_t>(section)];
}

std::optional<std::vector<std::string>> ContentTableViewController::sectionIndexTitlesForTableView(
    ui::UITableView& tableView) {
    if (coreDataHelper()) return GenericTableViewController::sectionIndexTitlesForTableView(tableView);
    return sectionsSorted_;
}

NSInteger ContentTableViewController::tableViewSectionForSectionIndexTitleAtIndex(ui::UITableView& tableView,
                                                                                  const std::string& title,
                                                                                  NSInteger index) {
    if (coreDataHelper())
        return GenericTableViewController::tableViewSectionForSectionIndexTitleAtIndex(tableView, title, index);
    if (!sectionsSorted_) return 0;
    auto it = std::find(sectionsSorted_->begin(), sectionsSorted_->end(), title);
    // A title that is not there counts as the first section.
    return it == sectionsSorted_->end() ? 0 : static_cast<NSInteger>(it - sectionsSorted_->begin());
}

std::shared_ptr<ui::UITableViewCell> ContentTableViewController::tableViewCellForRowAtIndexPath(
    ui::UITableView& tableView, const NSIndexPath& indexPath) {
    return helperTableViewCellForRowAtIndexPath(tableView, indexPath);
}

std::shared_ptr<ui::UITableViewCell> ContentTableViewController::helperTableViewCellForRowAtIndexPath(
    ui::UITableView& tableView, const NSIndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    std::optional<std::string> name;
    try {
        if (hasQuery(coreDataHelper())) {
            if (auto file = std::dynamic_pointer_cast<GenericDelvoFile>(
                    coreDataHelper()->fetchedResultsController()->objectAtIndexPath(indexPath)))
                name = file->fileName();
        } else {
            const auto item = getItemAtPosition(indexPath);
            if (const auto* file = std::get_if<std::shared_ptr<DelvoFile>>(&item); file && *file)
                name = (*file)->fileName();
        }
    } catch (const foundation::NSException&) {
        // The row shows without text.
        name.reset();
    }
    if (!cell)
        cell =
            std::make_shared<kit::BadgeTableViewCell>(ui::UITableViewCellStyle::Subtitle, std::string(kCellIdentifier));
    cell->textLabel()->setText(name);
    cell->setAccessoryType(ui::UITableViewCellAccessoryType::DetailDisclosureButton);
    addLongPressGestureRecognizerToCell(cell);
    return cell;
}

ui::UITableViewCellEditingStyle ContentTableViewController::tableViewEditingStyleForRowAtIndexPath(
    ui::UITableView&, const NSIndexPath& indexPath) {
    if (cellAtIndexPathCanHaveCheckmark(indexPath) && multipleSelectionMode_)
        return ui::UITableViewCellEditingStyle::InsertDelete;
    return ui::UITableViewCellEditingStyle::Delete;
}

// --- long press and selection

void ContentTableViewController::addLongPressGestureRecognizerToCell(const std::shared_ptr<ui::UITableViewCell>& cell) {
    // A reused cell keeps the one it was given: another on every reload would pile up without end on the
    // cells of a list that lives long (the queue's).
    for (const auto& existing : cell->gestureRecognizers()) {
        auto press = std::dynamic_pointer_cast<ui::UILongPressGestureRecognizer>(existing);
        if (press && press->delegate() == cell && press->minimumPressDuration() == 1.0) return;
    }
    std::weak_ptr<ContentTableViewController> weak = self<ContentTableViewController>();
    auto recognizer = std::make_shared<ui::UILongPressGestureRecognizer>([weak](ui::UIGestureRecognizer& r) {
        if (auto me = weak.lock()) me->handleLongPress(r);
    });
    recognizer->setMinimumPressDuration(1.0);
    recognizer->setDelegate(cell);
    cell->addGestureRecognizer(recognizer);
}

void ContentTableViewController::handleLongPress(ui::UIGestureRecognizer& recognizer) {
    auto table = tableView();
    auto cell = std::dynamic_pointer_cast<ui::UITableViewCell>(recognizer.view());
    const auto indexPath = table->indexPathForCell(cell.get());
    if (!indexPath || recognizer.state() != ui::UIGestureRecognizerState::Began ||
        !cellAtIndexPathCanHaveCheckmark(*indexPath))
        return;
    table->deselectRowAtIndexPathAnimated(*indexPath, false);
    multipleSelectionMode_ = !multipleSelectionMode_;
    table->setEditingAnimated(!table->isEditing(), true);
    auto me = self<ContentTableViewController>();
    dispatch::performSelectorWithObjectAfterDelay(
        this, [me, row = *indexPath] { me->handleLongPressCleanupCellAtIndexPath(row); }, 0.3);
}

void ContentTableViewController::handleLongPressCleanupCellAtIndexPath(const NSIndexPath& indexPath) {
    auto table = tableView();
    try {
        table->reloadRowsAtIndexPathsWithRowAnimation({indexPath}, ui::UITableViewRowAnimation::Automatic);
        table->selectRowAtIndexPathAnimatedScrollPosition(indexPath, false, ui::UITableViewScrollPosition::None);
    } catch (const foundation::NSException&) {
        // The row went away in the 0.3 s (a refresh): nothing to mark.
    }
}

// --- product hooks

void ContentTableViewController::initHelper() {
    if (auto hooks = hooksOrLog()) hooks->initHelper(*this);
}

void ContentTableViewController::viewDidLoadHelper() {
    if (auto hooks = hooksOrLog()) hooks->viewDidLoadHelper(*this);
}

void ContentTableViewController::initActionSheetMenusHelper() {
    if (auto hooks = hooksOrLog()) hooks->initActionSheetMenusHelper(*this);
}

void ContentTableViewController::actionSheetHelperClickedButtonAtIndex(ui::UIActionSheet& actionSheet,
                                                                       NSInteger buttonIndex) {
    if (auto hooks = hooksOrLog()) hooks->actionSheetHelperClickedButtonAtIndex(*this, actionSheet, buttonIndex);
}

void ContentTableViewController::helperForAlertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView,
                                                                             NSInteger buttonIndex) {
    if (auto hooks = hooksOrLog()) hooks->helperForAlertViewDidDismissWithButtonIndex(*this, alertView, buttonIndex);
}

}  // namespace delvo
