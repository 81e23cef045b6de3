#include "DelvoEngine/FilesTableViewController.h"

#include <sys/stat.h>

#include <algorithm>

#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/FileSearch.h"
#include "DelvoEngine/ProductHooks.h"
#include "DelvoEngine/AppDelegate.h"
#include "dispatch/DelayedPerform.h"
#include "dispatch/MainLoop.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/SystemVersion.h"
#include "graphics/UIImage.h"
#include "kit/BadgeTableViewCell.h"
#include "kit/PullToRefreshView.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBar.h"
#include "ui/UITabBarController.h"

namespace delvo {

using foundation::NSString;
using ui::NSIndexPath;
using ui::NSInteger;

namespace {

// "fileViewer" asks for the hooks as well as the main thread.
ProductHooks<FilesProductHooks>& hooksSlot() {
    static ProductHooks<FilesProductHooks> slot("FilesTableViewController");
    return slot;
}
std::shared_ptr<FilesProductHooks> hooksOrLog() { return hooksSlot().orLog(); }

bool caseInsensitiveLess(const std::string& a, const std::string& b) {
    return NSString::caseInsensitiveCompare(a, b) == foundation::NSComparisonResult::Ascending;
}

// The folder image of the engine bundle's "GenericTabs".
graphics::UIImageRef folderImage() {
    auto main = foundation::NSBundle::mainBundle();
    auto enginePath = main ? main->pathForResourceOfType("DelvoEngine", "bundle") : std::nullopt;
    auto engine = enginePath ? foundation::NSBundle::bundleWithPath(*enginePath) : nullptr;
    auto file = engine ? engine->pathForResourceOfTypeInDirectory("710-folder", "png", "GenericTabs") : std::nullopt;
    return file ? graphics::UIImage::imageWithContentsOfFile(*file) : nullptr;
}

// What the listing takes from the product's file search: its extensions with "app", and its extraCheck.
struct ProductKinds {
    std::vector<std::string> accepted;
    std::function<bool(const std::string&)> extraCheck;
};

ProductKinds productKinds() {
    // The search is made as the Apps list makes it, over the shared helper, but only its extensions and
    // its check are used.
    auto delegate = AppDelegate::sharedDelegate();
    auto search = FileSearch::initWithCoreDataHelper(delegate ? delegate->cdh() : nullptr);
    ProductKinds kinds;
    if (search) kinds.accepted = search->extensions();
    kinds.accepted.emplace_back("app");
    // Without the product's search no file passes its check.
    kinds.extraCheck = [search](const std::string& full) { return search && search->extraCheck(full); };
    return kinds;
}

}  // namespace

void FilesTableViewController::setFilesProductHooks(std::shared_ptr<FilesProductHooks> hooks) { hooksSlot().install(std::move(hooks)); }
std::shared_ptr<FilesProductHooks> FilesTableViewController::filesProductHooks() { return hooksSlot().installed(); }

// --- construction and navigation

FilesTableViewController::FilesTableViewController() : ContentTableViewController(ui::UITableViewStyle::Plain) {}

FilesTableViewController::~FilesTableViewController() = default;

std::shared_ptr<FilesTableViewController> FilesTableViewController::makeWithInit() { return makeWithPath("/"); }

void FilesTableViewController::init() { initWithPath("/"); }

std::shared_ptr<FilesTableViewController> FilesTableViewController::makeWithPath(const std::string& path) {
    auto browser = std::make_shared<FilesTableViewController>();
    browser->initWithPath(path);
    return browser;
}

void FilesTableViewController::initWithPath(const std::string& path) {
    path_ = path;
    filesThread_ = dispatch::dispatch_queue_create("fileViewer", dispatch::DISPATCH_QUEUE_SERIAL);
    openPath(path_);
    initHelper();
}

void FilesTableViewController::buildViewControllerStackFromPath(const std::string& path) {
    if (NSString::length(path) < 2) return;
    buildViewControllerStackFromPath(NSString::stringByDeletingLastPathComponent(path));
    openFileViewWithPath(path);
}

void FilesTableViewController::openFileViewWithPath(const std::string& path) {
    auto me = self<FilesTableViewController>();
    dispatch::dispatch_async(filesThread_, [me, path] {
        auto browser = makeWithPath(path);
        // Queued after the new browser's own screen changes, so it is pushed with its listing in place.
        dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [me, browser] {
            if (auto navigation = me->navigationController()) navigation->pushViewControllerAnimated(browser, true);
        });
    });
}

// --- the listing

void FilesTableViewController::openPath(const std::string& p) {
    auto me = self<FilesTableViewController>();
    auto main = dispatch::dispatch_get_main_queue();
    const std::string title = NSString::lastPathComponent(p);
    // A browser on the screen is the main thread's; on another thread the title waits for the main queue.
    const bool onMain = dispatch::MainLoop::isMainThread();
    if (onMain) navigationItem()->setTitle(title);
    dispatch::dispatch_async(main, [me, p, title, onMain] {
        if (!onMain) me->navigationItem()->setTitle(title);
        me->createLoadScreen();
        me->addTextToLoadScreen(NSString::stringWithFormat(DelvoLocalizedString("Loading %@"), p));
    });

    auto fileManager = std::make_shared<foundation::NSFileManager>();
    const ProductKinds kinds = productKinds();
    auto listing = std::make_shared<FilesListing>(makeFilesListing(*fileManager, path_, kinds.accepted, kinds.extraCheck));
    dispatch::dispatch_async(main, [me, listing, fileManager] { me->installListing(std::move(*listing), fileManager); });
}

void FilesTableViewController::installListing(FilesListing listing, std::shared_ptr<foundation::NSFileManager> fileManager) {
    fileManager_ = std::move(fileManager);
    files_ = std::move(listing.files);
    identities_ = std::move(listing.identities);
    setSections(std::move(listing.sections));
    setSectionsSorted(std::move(listing.sectionsSorted));
    tableView()->reloadData();
    removeLoadScreen();
    auto defaults = foundation::NSUserDefaults::standardUserDefaults();
    defaults->setObjectForKey(foundation::PlistValue(path_), "lastPath");
    (void)defaults->synchronize();
}

void FilesTableViewController::refresh(ui::UIRefreshControl* sender) {
    files_.clear();
    if (sections()) sections()->clear();
    openPath(path_);
    if (foundation::SystemVersion::current().isAtLeast7_0()) {
        if (sender) sender->endRefreshing();
    } else {
        reloadDataHelper();
    }
}

void FilesTableViewController::pullToRefresh() {
    files_.clear();
    if (sections()) sections()->clear();
    auto me = self<FilesTableViewController>();
    dispatch::dispatch_async(filesThread_, [me] { me->openPath(me->path_); });
    reloadDataHelper();
    if (auto pull = kit::PullToRefreshView::pullToRefreshView(*tableView())) pull->stopAnimating();
}

// --- rows

ContentItem FilesTableViewController::getItemAtPosition(const NSIndexPath& indexPath) {
    if (!sections() || indexPath.section() < 0 || static_cast<std::size_t>(indexPath.section()) >= sections()->size()) return {};
    std::vector<std::string> keys;
    for (const auto& [key, count] : *sections()) keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(), caseInsensitiveLess);
    const std::string& key = keys[static_cast<std::size_t>(indexPath.section())];
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].empty()) continue;
        const std::string first = NSString::substringToIndex(files_[i], 1);
        // A number stands for "#".
        const bool matches = (key == "#" && charIsNum(first)) ||
                             NSString::caseInsensitiveCompare(first, key) == foundation::NSComparisonResult::Same;
        if (!matches) continue;
        const auto at = static_cast<NSInteger>(i) + indexPath.row();
        if (indexPath.row() < 0 || at >= static_cast<NSInteger>(files_.size())) return {};
        return files_[static_cast<std::size_t>(at)];
    }
    return {};
}

std::optional<std::string> FilesTableViewController::nameAt(const NSIndexPath& indexPath) {
    const auto item = getItemAtPosition(indexPath);
    if (const auto* name = std::get_if<std::string>(&item)) return *name;
    return std::nullopt;
}

std::shared_ptr<foundation::NSURL> FilesTableViewController::getURLFromIndexPath(const NSIndexPath& indexPath) {
    auto name = nameAt(indexPath);
    if (!name) return nullptr;
    return foundation::NSURL::initWithSchemeHostPath("file", "localhost", NSString::stringByAppendingPathComponent(path_, *name));
}

bool FilesTableViewController::isFolder(const std::string& devicePath) const {
    auto manager = fileManager_ ? fileManager_ : foundation::NSFileManager::defaultManager();
    bool folder = false;
    return manager->fileExistsAtPathIsDirectory(devicePath, &folder) && folder;
}

bool FilesTableViewController::cellAtIndexPathCanHaveCheckmark(const NSIndexPath& indexPath) {
    auto url = getURLFromIndexPath(indexPath);
    return !(url && isFolder(url->path()));
}

void FilesTableViewController::removeFromSectionsArray(const std::optional<std::string>& name) {
    auto key = sectionKeyForName(name);
    if (!key) return;
    if (!sections()) sections().emplace();
    auto& sectionCounts = *sections();
    auto it = sectionCounts.find(*key);
    // The key stays at 0, so the section keeps its title and the number of sections does not change.
    if (it == sectionCounts.end()) sectionCounts[*key] = 0;
    else it->second -= 1;
}

// --- screen life cycle

void FilesTableViewController::viewDidLoad() {
    const bool seven = foundation::SystemVersion::current().isAtLeast7_0();
    std::weak_ptr<FilesTableViewController> weak = self<FilesTableViewController>();
    if (!seven) {
        kit::PullToRefreshView::addPullToRefreshWithActionHandler(tableView(), [weak] {
            if (auto me = weak.lock()) me->pullToRefresh();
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
    // Before 7.0 the content list's own pull handler is not installed over the one above; from 7.0 on
    // its refresh control takes the place of this one and also sends refresh to the browser.
    ContentTableViewController::viewDidLoad();
    setClearsSelectionOnViewWillAppear(false);
    setCoreDataHelper(nullptr);
    viewDidLoadHelper();
    if (seven) {
        if (auto tabs = tabBarController()) tabs->tabBar()->setTranslucent(false);
    }
    setHeader();
}

std::shared_ptr<ui::UITableViewCell> FilesTableViewController::tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                                             const NSIndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kFilesCellIdentifier);
    if (!cell) cell = std::make_shared<kit::BadgeTableViewCell>(ui::UITableViewCellStyle::Default, std::string(kFilesCellIdentifier));
    const auto name = nameAt(indexPath);
    const std::string full = NSString::stringByAppendingPathComponent(path_, name.value_or(""));
    if (name && isFolder(full)) {
        cell->setAccessoryType(ui::UITableViewCellAccessoryType::DisclosureIndicator);
        cell->setAccessoryView(nullptr);
        if (auto badge = std::dynamic_pointer_cast<kit::BadgeTableViewCell>(cell)) badge->setBadgeString(std::nullopt);
        cell->imageView()->setImage(folderImage());
    } else {
        cell->setAccessoryType(ui::UITableViewCellAccessoryType::DetailDisclosureButton);
        cell->imageView()->setImage(nullptr);
        if (auto hooks = hooksOrLog()) {
            if (auto shown = hooks->helperForTableViewCellForRowAtIndexPathWithFile(*this, tableView, cell, indexPath, full)) cell = shown;
        }
        if (!cell->imageView()->image() && fileEmoji_) cell->imageView()->setImage(graphics::UIImage::imageNamed(*fileEmoji_));
    }
    cell->textLabel()->setText(name);
    addLongPressGestureRecognizerToCell(cell);
    return cell;
}

ui::UITableViewCellEditingStyle FilesTableViewController::tableViewEditingStyleForRowAtIndexPath(ui::UITableView&,
                                                                                                const NSIndexPath& indexPath) {
    auto url = getURLFromIndexPath(indexPath);
    if (url && isFolder(url->path())) return ui::UITableViewCellEditingStyle::None;
    return multipleSelectionMode() ? ui::UITableViewCellEditingStyle::InsertDelete : ui::UITableViewCellEditingStyle::Delete;
}

// --- taps

void FilesTableViewController::tableViewDidSelectRowAtIndexPath(ui::UITableView&, const NSIndexPath& indexPath) {
    GenericTableViewController::tableSelection = indexPath;
    const std::int32_t old = GenericTableViewController::tapCount;
    GenericTableViewController::tapCount = old + 1;
    if (old == 0) {
        auto me = self<FilesTableViewController>();
        dispatch::performSelectorWithObjectAfterDelay(&singleTapTarget_, [me] { me->singleTap(); }, kSingleTapDelay);
    } else if (old == 1) {
        dispatch::cancelPreviousPerformRequestsWithTarget(&singleTapTarget_);
        doubleTap();
    }
}

void FilesTableViewController::singleTap() {
    GenericTableViewController::tapCount = 0;
    if (tableView()->isEditing()) return;
    const auto& selection = GenericTableViewController::tableSelection;
    auto url = selection ? getURLFromIndexPath(*selection) : nullptr;
    if (url && isFolder(url->path())) openFileViewWithPath(url->path());
    else defaultSelectRowActionAtIndexPath(selection);
}

// --- delete

void FilesTableViewController::tableViewCommitEditingStyleForRowAtIndexPath(ui::UITableView&, ui::UITableViewCellEditingStyle,
                                                                            const NSIndexPath& indexPath) {
    auto alert = std::make_shared<ui::UIAlertView>(
        DelvoLocalizedString("Delete"),
        NSString::stringWithFormat(DelvoLocalizedString("Really delete this file? %@"), nameAt(indexPath)),
        self<FilesTableViewController>(), DelvoLocalizedString("Cancel"), std::vector<std::string>{DelvoLocalizedString("Delete")});
    alert->setTag(kDeleteAlertTag);
    indexPathToDelete_ = indexPath;
    alert->show();
}

void FilesTableViewController::alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, NSInteger buttonIndex) {
    if (alertView.tag() == kDeleteAlertTag) {
        if (buttonIndex == 1 && indexPathToDelete_) deleteFileAtIndexPathToDelete();
        indexPathToDelete_.reset();
        return;
    }
    if (!ctvc_) return;
    try {
        ctvc_->tableView()->selectRowAtIndexPathAnimatedScrollPosition(tableView()->indexPathForSelectedRow(), false,
                                                                      ui::UITableViewScrollPosition::None);
    } catch (const foundation::NSException&) {
        // ctvc's table has no such row: it is left without one.
    }
    ctvc_->helperForAlertViewDidDismissWithButtonIndex(alertView, buttonIndex);
}

void FilesTableViewController::showError(const std::string& message) {
    auto alert = std::make_shared<ui::UIAlertView>(DelvoLocalizedString("Error"), message, self<FilesTableViewController>(),
                                                   std::nullopt, std::vector<std::string>{DelvoLocalizedString("OK")});
    alert->show();
}

void FilesTableViewController::deleteFileAtIndexPathToDelete() {
    const NSIndexPath indexPath = *indexPathToDelete_;
    const auto name = nameAt(indexPath);
    const auto listed = name ? identities_.find(*name) : identities_.end();
    const std::string full = NSString::stringByAppendingPathComponent(path_, name.value_or(""));
    const auto now = name ? filesItemIdentity(full) : std::nullopt;
    // The row's folder, its links resolved inside the root; the name is then removed in that folder
    // without following anything, so a link goes itself and its target stays.
    auto folder = now ? foundation::DeviceFolder::open(foundation::DeviceRoot::devicePathResolvingLinks(path_), false) : std::nullopt;
    auto status = folder ? folder->status(*name) : std::nullopt;
    if (!status || listed == identities_.end()) {
        showError(DelvoLocalizedString("The file cannot be deleted with this app."));
        return;
    }
    const bool same = *now == listed->second && status->st_dev == now->device && status->st_ino == now->inode &&
                      static_cast<mode_t>(status->st_mode & S_IFMT) == now->type;
    if (!same) {
        foundation::NSLog("Not deleted: %@ is no longer the item that was listed", full);
        showError(DelvoLocalizedString("The file has changed since the list was made and was not deleted. Pull down to refresh the list."));
        return;
    }
    if (folder->remove(*name) != 0) {
        showError(DelvoLocalizedString("The file cannot be deleted with this app."));
        return;
    }
    removeFromSectionsArray(name);
    if (auto it = std::find(files_.begin(), files_.end(), *name); it != files_.end()) files_.erase(it);
    identities_.erase(*name);
    auto table = tableView();
    table->deleteRowsAtIndexPathsWithRowAnimation({indexPath}, ui::UITableViewRowAnimation::Automatic);
    // The section index is asked for again by the reload.
    table->reloadData();
}

// --- product hooks

void FilesTableViewController::defaultOpenFileView() {
    if (auto hooks = hooksOrLog()) hooks->defaultOpenFileView(*this);
}

void FilesTableViewController::defaultSelectRowActionAtIndexPath(const std::optional<NSIndexPath>& indexPath) {
    if (auto hooks = hooksOrLog()) hooks->defaultSelectRowActionAtIndexPath(*this, indexPath);
}

void FilesTableViewController::doubleTap() {
    if (auto hooks = hooksOrLog()) hooks->doubleTap(*this);
}

}  // namespace delvo
