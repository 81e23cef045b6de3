#include "DelvoEngine/AppsTableViewController.h"

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/FileSearch.h"
#include "apps/ALApplicationList.h"
#include "coredata/NSManagedObjectContext.h"
#include "dispatch/DelayedPerform.h"
#include "foundation/NSBundle.h"
#include "foundation/NSException.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "kit/BadgeTableViewCell.h"
#include "ui/UIBarItem.h"
#include "ui/UIImageView.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"

namespace delvo {

using foundation::NSString;

namespace {

std::optional<std::string> bundleName() {
    auto bundle = foundation::NSBundle::mainBundle();
    auto v = bundle ? bundle->objectForInfoDictionaryKey("CFBundleName") : std::nullopt;
    if (v && v->asString()) return *v->asString();
    return std::nullopt;
}

std::string flagFilePath() {
    auto url = AppDelegate::getSearchCompletedFlagFilePath();
    return url ? url->path() : std::string(".TX+searchCompleted");
}

std::string L(std::string_view text, std::string_view comment = {}) { return DelvoLocalizedString(text, comment); }

}  // namespace

AppsTableViewController::AppsTableViewController() : GenericTableViewController(WithHelper{}) {}

void AppsTableViewController::init() {
    setTitle(L("Apps"));
    if (ui::UI_USER_INTERFACE_IDIOM() == ui::UIUserInterfaceIdiom::Pad) setClearsSelectionOnViewWillAppear(false);
    if (coreDataHelper()) coreDataHelper()->setSectionNameKeyPath(std::string("uppercaseFirstLetterOfName"));
    initHelper();
}

std::shared_ptr<FileSearch> AppsTableViewController::fileSearch() const {
    std::lock_guard lock(fileSearchMutex_);
    return fileSearch_;
}

void AppsTableViewController::viewDidLoad() {
    GenericTableViewController::viewDidLoad();
    std::weak_ptr<AppsTableViewController> weak = self<AppsTableViewController>();
    navigationItem()->setRightBarButtonItem(ui::UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        ui::UIBarButtonSystemItem::Refresh, [weak](ui::UIBarButtonItem&) {
            if (auto me = weak.lock()) me->startFileSearchPopup();
        }));
    auto me = self<AppsTableViewController>();
    dispatch::performSelectorWithObjectAfterDelay(this, [me] { me->loadDelvoFiles(); }, 1.0);
    totalDelvoFilesFound_ = 0;
    totalDelvoAppsFound_ = 0;
    // No search has run yet, so there is no sender to filter on: every context's saves reach the list.
    foundation::NotificationObject sender;
    if (auto search = fileSearch(); search && search->coreDataHelper()) sender = search->coreDataHelper()->managedObjectContext();
    saveObserver_ = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        coredata::NSManagedObjectContextDidSaveNotification, sender, [weak](const foundation::NSNotification& n) {
            if (auto list = weak.lock()) list->refreshData(n);
        });
    (void)checkIfAppListExists(true);
}

void AppsTableViewController::loadDelvoFiles() {
    auto frc = coreDataHelper() ? coreDataHelper()->fetchedResultsController() : nullptr;
    auto me = self<AppsTableViewController>();
    if (!frc || frc->fetchedObjects().empty()) {
        dispatch::performSelectorWithObjectAfterDelay(this, [me] { me->callPopUpStartFirstSearch(); }, 1.0);
    } else if (!foundation::NSFileManager::defaultManager()->fileExistsAtPath(flagFilePath())) {
        dispatch::performSelectorWithObjectAfterDelay(this, [me] { me->callPopUpStartLastSearchIncomplete(); }, 1.0);
    }
}

void AppsTableViewController::showQuestion(ui::NSInteger tag, const std::string& title, const std::string& message,
                                           std::vector<std::string> buttons) {
    auto alert = std::make_shared<ui::UIAlertView>(title, message, self<AppsTableViewController>(), L("Cancel"), std::move(buttons));
    alert->setTag(tag);
    alert->show();
}

void AppsTableViewController::callPopUpStartFirstSearch() {
    if (!checkIfAppListExists(false)) return;
    showQuestion(0, L("Start search"),
                 NSString::stringWithFormat(L("%@ will now search your apps for %@ files. The results will be cached for quicker "
                                              "loading the next time the app is launched."),
                                            bundleName(), fileType_),
                 {L("OK")});
}

void AppsTableViewController::callPopUpStartLastSearchIncomplete() {
    showQuestion(1, L("Incomplete search"),
                 NSString::stringWithFormat(L("The last %@ search did not complete. Would you like to start the search process from "
                                              "where it left off?"),
                                            fileType_),
                 {L("OK")});
}

void AppsTableViewController::startFileSearchPopup() {
    showQuestion(2, L("Choose search type"),
                 NSString::stringWithFormat(L("A full search will empty the current app cache and search all apps again for %@ "
                                              "files.\nA partial search just searches apps that have been installed since the last "
                                              "search."),
                                            fileType_),
                 {L("Full Search"), L("Partial Search")});
}

void AppsTableViewController::alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, ui::NSInteger buttonIndex) {
    switch (alertView.tag()) {
        case 0:
            if (buttonIndex == 1) startFileSearchWithDelete();
            break;
        case 1:
            if (buttonIndex == 1) startFileSearchWithoutDelete();
            // Declined: the question is not asked again until a search is interrupted.
            else if (buttonIndex == 0) createFlagFile();
            break;
        case 2:
            if (buttonIndex == 1) startFileSearchWithDelete();
            else if (buttonIndex == 2) startFileSearchWithoutDelete();
            break;
        default:
            break;
    }
}

void AppsTableViewController::createFlagFile() {
    (void)foundation::NSFileManager::defaultManager()->createFileAtPathContentsAttributes(flagFilePath(), nullptr, nullptr);
}

void AppsTableViewController::addTextToLoadScreen(const std::string& text) {
    GenericTableViewController::addTextToLoadScreen(text);
    if (contentTableViewController_) contentTableViewController_->addTextToLoadScreen(text);
}

void AppsTableViewController::startFileSearchForApp(bool withDelete, const std::optional<std::string>& bundleID) {
    totalDelvoAppsFound_ = 0;
    totalDelvoFilesFound_ = 0;
    if (!checkIfAppListExists(true)) return;
    auto fm = foundation::NSFileManager::defaultManager();
    const std::string flag = flagFilePath();
    if (fm->fileExistsAtPath(flag)) {
        std::optional<foundation::NSError> error;
        if (!fm->removeItemAtPathError(flag, &error))
            foundation::NSLog("Delete file error %@, %@", error ? error->description() : std::string("(null)"),
                              error ? error->userInfoDescription() : std::string("(null)"));
    }
    if (auto left = navigationItem()->leftBarButtonItem()) left->setEnabled(false);
    createLoadScreen();
    if (contentTableViewController_) contentTableViewController_->createLoadScreen();

    fileSearchQueue_ = dispatch::dispatch_queue_create("fileSearch", dispatch::DISPATCH_QUEUE_SERIAL);
    dispatch::dispatch_set_target_queue(fileSearchQueue_, dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_HIGH, 0));
    if (auto delegate = AppDelegate::sharedDelegate()) delegate->setFileSearchIsActive(true);

    std::optional<std::string> selector;
    if (bundleID) selector = "singleAppFileSearchDidComplete:";
    else selector = withDelete ? "fullFileSearchDidComplete" : "partialFileSearchDidComplete";
    // The helper is read here, on the main thread that owns it; the task gets it as it stands now.
    auto me = self<AppsTableViewController>();
    dispatch::dispatch_async(fileSearchQueue_, [me, helper = coreDataHelper(), withDelete, bundleID, selector] {
        me->beginBackgroundUpdateTask();
        auto search = FileSearch::initWithCoreDataHelper(helper);
        {
            std::lock_guard lock(me->fileSearchMutex_);
            me->fileSearch_ = search;
        }
        if (search) search->performSearchWithCallAtEndForOneApp(!withDelete, selector, bundleID);
        me->endBackgroundUpdateTask();
    });
}

bool AppsTableViewController::respondsToCompletion(const std::string& selector) {
    return selector == "fullFileSearchDidComplete" || selector == "partialFileSearchDidComplete" ||
           selector == "singleAppFileSearchDidComplete:";
}

void AppsTableViewController::performCompletion(const std::string& selector, const std::optional<std::string>& bundleID) {
    if (selector == "fullFileSearchDidComplete") fullFileSearchDidComplete();
    else if (selector == "partialFileSearchDidComplete") partialFileSearchDidComplete();
    else if (selector == "singleAppFileSearchDidComplete:") singleAppFileSearchDidComplete(bundleID);
}

void AppsTableViewController::fullFileSearchDidComplete() { fileSearchDidCompleteUsingAppId(true, std::nullopt); }

void AppsTableViewController::partialFileSearchDidComplete() { fileSearchDidCompleteUsingAppId(false, std::nullopt); }

void AppsTableViewController::singleAppFileSearchDidComplete(const std::optional<std::string>& bundleID) {
    if (auto selected = tableView()->indexPathForSelectedRow()) {
        auto frc = coreDataHelper() ? coreDataHelper()->fetchedResultsController() : nullptr;
        if (frc && contentTableViewController_) {
            try {
                contentTableViewController_->setDelvoApp(std::dynamic_pointer_cast<DelvoApp>(frc->objectAtIndexPath(*selected)));
                contentTableViewController_->updateSectionsArray();
            } catch (const foundation::NSException&) {
                // The selected row has gone with the search: the content list keeps its record.
            }
        }
    }
    fileSearchDidCompleteUsingAppId(false, bundleID);
}

void AppsTableViewController::fileSearchDidCompleteUsingAppId(bool full, const std::optional<std::string>& bundleID) {
    reloadDataHelper();
    if (contentTableViewController_) contentTableViewController_->navigationItem()->setHidesBackButton(false);
    removeLoadScreen();
    if (contentTableViewController_) contentTableViewController_->removeLoadScreen();
    // The flag says the cache holds what the search found. After a failed save it does not, so the
    // flag stays away and the next start offers to resume the search.
    bool savedAll = true;
    {
        std::lock_guard lock(fileSearchMutex_);
        savedAll = !(fileSearch_ && fileSearch_->anySaveFailed());
    }
    if (savedAll) createFlagFile();
    else foundation::NSLog("The search could not save everything it found; the next start offers to resume it");

    std::string kind = L("Full");
    std::string prefix;
    std::optional<std::string> name;
    if (bundleID) {
        kind = L("Single app");
        if (auto al = AppDelegate::appList())
            if (auto v = al->valueForKeyForDisplayIdentifier("displayName", *bundleID); v && v->asString()) name = *v->asString();
    } else if (!full) {
        prefix = L("new ");
        kind = L("Partial");
    }

    const std::int64_t a = totalDelvoAppsFound_, f = totalDelvoFilesFound_, r = totalAppsRemoved_;
    const std::optional<std::string> n = bundleName();
    std::string message;
    if (a > 0) {
        const std::string appsWord = L(a == 1 ? "app" : "apps");
        const std::string filesWord = L(f == 1 ? "file" : "files");
        message = NSString::stringWithFormat(L("%@ found ", "files found, part 1/2"), n);
        if (bundleID)
            message += NSString::stringWithFormat(L("%i %@ %@ for the app %@", "files found, part 2/2, variant a"), f, fileType_, filesWord,
                                                  name);
        else
            message += NSString::stringWithFormat(L("%i %@%@ containing %i %@ %@", "files found, part 2/2, variant b"), a, prefix,
                                                  appsWord, f, fileType_, filesWord);
    } else {
        message = NSString::stringWithFormat(L("%@ was unable to find any ", "No files found, part 1/2"), n);
        if (bundleID)
            message += NSString::stringWithFormat(L("%@ files for the app %@", "No files found, part 2/2, variant a"), fileType_, name);
        else
            message += NSString::stringWithFormat(L("%@apps containing %@ files", "No files found, part 2/2, variant b"), prefix, fileType_);
    }
    if (r >= 1)
        message += NSString::stringWithFormat(L(" (%i deleted %@ %@ removed from the list)"), r, L(r == 1 ? "app" : "apps"),
                                              L(r == 1 ? "was" : "were"));
    message += ".";

    if (auto left = navigationItem()->leftBarButtonItem()) left->setEnabled(true);
    auto alert = std::make_shared<ui::UIAlertView>(NSString::stringWithFormat(L("%@ Search Complete"), kind), message,
                                                   self<AppsTableViewController>(), std::nullopt, std::vector<std::string>{L("OK")});
    alert->setTag(0);
    alert->show();
    if (auto delegate = AppDelegate::sharedDelegate()) delegate->setFileSearchIsActive(false);
}

std::shared_ptr<ui::UITableViewCell> AppsTableViewController::tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                                            const ui::NSIndexPath& indexPath) {
    auto frc = coreDataHelper() ? coreDataHelper()->fetchedResultsController() : nullptr;
    std::shared_ptr<DelvoApp> app;
    try {
        if (frc) app = std::dynamic_pointer_cast<DelvoApp>(frc->objectAtIndexPath(indexPath));
    } catch (const foundation::NSException&) {
        // The row is shown without text.
    }
    auto cell = std::dynamic_pointer_cast<kit::BadgeTableViewCell>(tableView.dequeueReusableCellWithIdentifier("AppCell"));
    if (!cell) cell = std::make_shared<kit::BadgeTableViewCell>(ui::UITableViewCellStyle::Default, std::string("AppCell"));
    auto al = AppDelegate::appList();
    if (!al) showAlertAppListMissing();
    if (!app) return cell;
    if (auto bundleID = app->bundleID(); bundleID && al) {
        auto icon = al->iconOfSizeForDisplayIdentifier(apps::ALApplicationIconSizeSmall, *bundleID);
        if (!icon) icon = al->iconOfSizeForDisplayIdentifier(apps::ALApplicationIconSizeLarge, *bundleID);
        cell->imageView()->setImage(icon);
    }
    cell->setBadgeString(NSString::stringWithFormat("%i", static_cast<std::int64_t>(app->delvoFiles().size())));
    cell->textLabel()->setText(app->appName());
    cell->setAccessoryType(ui::UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void AppsTableViewController::tableViewDidSelectRowAtIndexPath(ui::UITableView&, const ui::NSIndexPath& indexPath) {
    auto frc = coreDataHelper() ? coreDataHelper()->fetchedResultsController() : nullptr;
    if (!frc) return;
    auto app = std::dynamic_pointer_cast<DelvoApp>(frc->objectAtIndexPath(indexPath));
    contentTableViewController_ = ContentTableViewController::initWithDelvoApp(app);
    if (auto nav = navigationController()) nav->pushViewControllerAnimated(contentTableViewController_, true);
}

void AppsTableViewController::tableViewCommitEditingStyleForRowAtIndexPath(ui::UITableView&, ui::UITableViewCellEditingStyle style,
                                                                           const ui::NSIndexPath& indexPath) {
    if (style != ui::UITableViewCellEditingStyle::Delete) return;
    auto frc = coreDataHelper() ? coreDataHelper()->fetchedResultsController() : nullptr;
    if (!frc) return;
    auto app = std::dynamic_pointer_cast<DelvoApp>(frc->objectAtIndexPath(indexPath));
    if (!app) return;
    auto context = frc->managedObjectContext();
    // Only the file records go; the app record stays, and its row leaves with its last file.
    for (const auto& file : app->delvoFiles()) context->deleteObject(file);
    saveData();
}

}  // namespace delvo
