// The content list's file actions: the menu tree, the action menu, the dispatch by sheet tag, the path
// viewer, the file managers and the document interaction copy.
#include <chrono>
#include <thread>

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/QueueList.h"
#include "apps/ALApplicationList.h"
#include "apps/LSApplicationProxy.h"
#include "coredata/NSFetchedResultsController.h"
#include "dispatch/Dispatch.h"
#include "foundation/DeviceRoot.h"
#include "foundation/Format.h"
#include "foundation/NSBundle.h"
#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/Runtime.h"
#include "foundation/SystemVersion.h"
#include "ui/UIApplication.h"
#include "ui/UIPasteboard.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"

namespace delvo {

using foundation::NSString;
using ui::NSIndexPath;
using ui::NSInteger;

namespace {

// Texts of the main bundle's string table, the key itself where it has no translation.
std::string mainText(std::string_view key) {
    auto bundle = foundation::NSBundle::mainBundle();
    return bundle ? bundle->localizedStringForKeyValueTable(key, "", std::nullopt) : std::string(key);
}

bool isStashPath(const std::string& path) {
    return NSString::hasPrefix(path, "/var/stash/") || NSString::hasPrefix(path, "/var/db/stash/");
}

void afterSeconds(double seconds, std::function<void()> block) {
    dispatch::dispatch_after(
        dispatch::dispatch_time(dispatch::DISPATCH_TIME_NOW, static_cast<std::int64_t>(seconds * 1e9)),
        dispatch::dispatch_get_main_queue(), std::move(block));
}

bool isPad() { return ui::UIDevice::currentDevice()->userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }

// Characters that stand for themselves in a file manager's URL: the unreserved ones, the path's "/" and
// the sub-delimiters a path may hold. "?", "#" and "%" are escaped, so the URL names exactly that file.
bool keptInFileManagerURL(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_.!~*'()/:;@&=+$,").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// --- the menu tree

void ContentTableViewController::initActionSheetMenus() {
    if (mainMenu_) return;
    initActionSheetMenusHelper();
    std::vector<ContentMenuEntry> tree;
    tree.push_back(ContentMenuEntry::submenu(
        DelvoLocalizedString("Open in..."),
        {ContentMenuEntry::text(mainText("Built-in player/viewer")), ContentMenuEntry::text(mainText("Path viewer")),
         ContentMenuEntry::text(DelvoLocalizedString("External app (copy)")),
         ContentMenuEntry::text(DelvoLocalizedString("External app (original)"))}));
    // The entries go in up to the first absent one: without an add-to menu the tree holds "Open in..." alone.
    if (addToMenu_) {
        tree.push_back(*addToMenu_);
        tree.push_back(ContentMenuEntry::submenu(DelvoLocalizedString("Send via..."),
                                                 {ContentMenuEntry::text(mainText("Email"))}));
        if (isQueueTableViewController()) tree.erase(tree.begin() + 1);
    }
    mainMenu_ = std::move(tree);
}

void ContentTableViewController::getMainMenuAtIndexWithButtonArrayAndTitle(NSInteger index,
                                                                           std::vector<ContentMenuEntry>& buttons,
                                                                           std::optional<std::string>& title) const {
    if (!mainMenu_ || index < 0 || static_cast<std::size_t>(index) >= mainMenu_->size()) return;
    const ContentMenuEntry& entry = (*mainMenu_)[static_cast<std::size_t>(index)];
    if (!entry.isSubmenu) return;
    buttons = entry.entries;
    title = entry.title;
}

std::shared_ptr<ui::UIView> ContentTableViewController::tabBarControllerView() {
    auto parent = parentViewController();
    auto tabs = parent ? parent->tabBarController() : nullptr;
    return tabs ? tabs->view() : nullptr;
}

void ContentTableViewController::showSheet(const std::shared_ptr<ui::UIActionSheet>& sheet) {
    sheet->showInView(tabBarControllerView());
}

void ContentTableViewController::openSubmenu(NSInteger position, NSInteger tag) {
    std::vector<ContentMenuEntry> buttons;
    std::optional<std::string> title;
    getMainMenuAtIndexWithButtonArrayAndTitle(position, buttons, title);
    if (!title) return;
    auto sheet =
        std::make_shared<ui::UIActionSheet>(title, self<ContentTableViewController>(), std::nullopt, std::nullopt);
    for (const auto& entry : buttons) sheet->addButtonWithTitle(entry.title);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("Cancel"));
    sheet->setTag(tag);
    if (isPad()) {
        auto me = self<ContentTableViewController>();
        afterSeconds(0.1, [me, sheet] { me->showSheet(sheet); });
    } else {
        showSheet(sheet);
    }
}

// --- the action menu and the row menu

void ContentTableViewController::showActionButtonMenu() {
    auto table = tableView();
    const bool editing = table->isEditing();
    const auto selected = table->indexPathsForSelectedRows();
    std::string title = mainText("Action");
    if (editing) title = foundation::formatText(mainText("%@ (%i selected)"), title, static_cast<int>(selected.size()));

    auto sheet =
        std::make_shared<ui::UIActionSheet>(title, self<ContentTableViewController>(), std::nullopt, std::nullopt);
    sheet->addButtonWithTitle(mainText(editing ? "Single selection" : "Multiple selection"));
    sheet->addButtonWithTitle(mainText("Select all"));
    sheet->addButtonWithTitle(mainText("Select none"));
    if (editing && !selected.empty()) {
        if (isQueueTableViewController()) {
            sheet->setDestructiveButtonIndex(sheet->addButtonWithTitle(mainText("Remove selected")));
        } else {
            sheet->addButtonWithTitle(DelvoLocalizedString("Add to..."));
            sheet->addButtonWithTitle(DelvoLocalizedString("Send via..."));
        }
    }
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(mainText("Cancel")));
    sheet->setTag(kActionMenuTag);
    showSheet(sheet);
}

void ContentTableViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::UITableView& tableView,
                                                                                   const NSIndexPath& indexPath) {
    currentlyActiveCell_ = indexPath;
    try {
        tableView.selectRowAtIndexPathAnimatedScrollPosition(indexPath, true, ui::UITableViewScrollPosition::Top);
    } catch (const foundation::NSException&) {
        // A row that has gone: the menu still opens for the index path the button named.
    }
    // The button redraws itself unpressed once the row is selected.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto cell = tableView.cellForRowAtIndexPath(indexPath);
    if (cell) {
        const auto accessory = cell->accessoryType();
        cell->setAccessoryType(ui::UITableViewCellAccessoryType::None);
        cell->setAccessoryType(accessory);
    }

    std::optional<std::string> title;
    if (coreDataHelper() && coreDataHelper()->fetchedResultsController()) {
        try {
            if (auto file = std::dynamic_pointer_cast<GenericDelvoFile>(
                    coreDataHelper()->fetchedResultsController()->objectAtIndexPath(indexPath)))
                title = file->fileName();
        } catch (const foundation::NSException&) {
            title.reset();
        }
    } else if (cell) {
        title = cell->textLabel()->text();
    }

    auto sheet =
        std::make_shared<ui::UIActionSheet>(title, self<ContentTableViewController>(), std::nullopt, std::nullopt);
    if (mainMenu_)
        for (const auto& entry : *mainMenu_) sheet->addButtonWithTitle(entry.title);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(DelvoLocalizedString("Cancel")));
    sheet->setTag(kRowMenuTag);
    showSheet(sheet);
}

// --- the dispatch

void ContentTableViewController::actionMenuClickedButtonAtIndex(ui::UIActionSheet& actionSheet, NSInteger buttonIndex) {
    auto table = tableView();
    switch (buttonIndex) {
        case 0:
            multipleSelectionMode_ = !multipleSelectionMode_;
            table->setEditingAnimated(!table->isEditing(), true);
            break;
        case 1:
            multipleSelectionMode_ = true;
            table->setEditingAnimated(true, true);
            for (NSInteger section = 0; section < table->numberOfSections(); ++section)
                for (NSInteger row = 0; row < table->numberOfRowsInSection(section); ++row)
                    if (cellAtIndexPathCanHaveCheckmark(NSIndexPath(section, row)))
                        table->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath(section, row), false,
                                                                          ui::UITableViewScrollPosition::None);
            break;
        case 2:
            multipleSelectionMode_ = true;
            table->setEditingAnimated(true, true);
            table->reloadData();
            break;
        case 3:
        case 4:
            actionSheetHelperClickedButtonAtIndex(actionSheet, buttonIndex);
            if (isQueueTableViewController()) {
                auto delegate = AppDelegate::sharedDelegate();
                if (auto queue = delegate ? delegate->queueList() : nullptr) queue->removeSelectedDelvoFilesFromQueue();
            } else {
                openSubmenu(buttonIndex - 2, buttonIndex - 1);
            }
            break;
        default: break;
    }
}

void ContentTableViewController::actionSheetClickedButtonAtIndex(ui::UIActionSheet& actionSheet,
                                                                 NSInteger buttonIndex) {
    if (buttonIndex == actionSheet.cancelButtonIndex()) return;
    NSInteger tag = actionSheet.tag();
    // The queue list's tree has no add-to entry: its second entry is "Send via...".
    if (isQueueTableViewController() && tag == kAddToMenuTag) tag = kSendViaMenuTag;
    const auto url = currentlyActiveCell_ ? getURLFromIndexPath(*currentlyActiveCell_) : nullptr;

    switch (tag) {
        case kActionMenuTag: actionMenuClickedButtonAtIndex(actionSheet, buttonIndex); break;
        case kRowMenuTag: openSubmenu(buttonIndex, buttonIndex + 1); break;
        case kOpenInMenuTag:
            if (buttonIndex == 1) openPathViewer(url);
            else if (buttonIndex == 2) openCopiedDelvoFileInExternalApp(url);
            else if (buttonIndex == 3) openOriginalDelvoFileInExternalApp(url);
            else actionSheetHelperClickedButtonAtIndex(actionSheet, buttonIndex);
            break;
        case kSendViaMenuTag:
            if (buttonIndex != 0) break;
            if (!multipleSelectionMode_) {
                if (url) sendDelvoFilesViaEmail({url->path()});
            } else {
                std::vector<std::string> paths;
                for (const auto& row : tableView()->indexPathsForSelectedRows())
                    if (auto rowURL = getURLFromIndexPath(row)) paths.push_back(rowURL->path());
                sendDelvoFilesViaEmail(paths);
            }
            break;
        case kFileManagerMenuTag: {
            const auto& prefixes = openOriginalInExternalAppSelectedURIs_;
            if (!url || !prefixes || buttonIndex < 0 || static_cast<std::size_t>(buttonIndex) >= prefixes->size())
                break;
            if (auto target = fileManagerURL((*prefixes)[static_cast<std::size_t>(buttonIndex)], url->path()))
                ui::UIApplication::sharedApplication()->openURL(target);
            break;
        }
        default:  // the add-to submenu and the product's own sheets
            actionSheetHelperClickedButtonAtIndex(actionSheet, buttonIndex);
            break;
    }
}

// --- paths

std::shared_ptr<foundation::NSURL> ContentTableViewController::getURLFromDelvoFile(
    const std::shared_ptr<DelvoFile>& file) {
    if (!file) return nullptr;
    const auto appPath = getAppPathFromDelvoFileIncludingApp(*file, false);
    const auto name = file->fileName();
    // Without the app's folder there is no place on disk to name.
    if (!appPath || !name) return nullptr;
    const std::string relative = file->fileRelativePath().value_or("");
    const std::string path = relative.empty() ? foundation::formatText("%@/%@", *appPath, *name)
                                              : foundation::formatText("%@/%@/%@", *appPath, relative, *name);
    return foundation::NSURL::fileURLWithPath(path);
}

std::optional<std::string> ContentTableViewController::getAppPathFromDelvoFileIncludingApp(GenericDelvoFile& file,
                                                                                           bool includingApp) {
    auto app = file.delvoApp();
    const auto bundleID = app ? app->bundleID() : std::nullopt;
    if (!bundleID) return std::nullopt;
    if (!foundation::NSClassFromString("LSApplicationProxy")) return std::nullopt;
    auto proxy = apps::LSApplicationProxy::applicationProxyForIdentifier(*bundleID);
    auto* found = dynamic_cast<DelvoFile*>(&file);
    const bool data = found && found->locationType() == std::optional<std::int64_t>(2);
    auto url = proxy ? (data ? proxy->dataContainerURL() : proxy->bundleURL()) : nullptr;
    if (!url) return std::nullopt;
    std::string path = foundation::DeviceRoot::devicePathResolvingLinks(url->path());
    bool system = false;
    if (auto list = AppDelegate::appList())
        if (auto value = list->valueForKeyForDisplayIdentifier("isSystemApplication", *bundleID))
            system = value->boolValue();
    if (!system && !includingApp && !data && !isStashPath(path))
        path = NSString::stringByDeletingLastPathComponent(path);
    return path;
}

std::shared_ptr<foundation::NSURL> ContentTableViewController::fileManagerURL(const std::string& prefix,
                                                                              const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptInFileManagerURL(c)) {
            escaped += ch;
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0x0F];
        }
    }
    return foundation::NSURL::URLWithString(prefix + escaped);
}

// --- path viewer and alerts

void ContentTableViewController::openPathViewer(const std::shared_ptr<foundation::NSURL>& url) {
    const std::string path = url ? url->path() : std::string();
    auto alert = std::make_shared<ui::UIAlertView>(
        NSString::lastPathComponent(path), path, self<ContentTableViewController>(), std::nullopt,
        std::vector<std::string>{DelvoLocalizedString("Copy"), DelvoLocalizedString("OK")});
    alert->setTag(kPathViewerAlertTag);
    alert->show();
}

void ContentTableViewController::alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, NSInteger buttonIndex) {
    if (alertView.tag() != kPathViewerAlertTag) {
        helperForAlertViewDidDismissWithButtonIndex(alertView, buttonIndex);
        return;
    }
    if (buttonIndex != 0 || !currentlyActiveCell_) return;
    if (auto url = getURLFromIndexPath(*currentlyActiveCell_))
        ui::UIPasteboard::generalPasteboard()->setString(url->path());
}

void ContentTableViewController::showAlertNoExternalApps() {
    auto alert = std::make_shared<ui::UIAlertView>(DelvoLocalizedString("No apps found"),
                                                   DelvoLocalizedString("No appropriate external apps were found."),
                                                   self<ContentTableViewController>(), DelvoLocalizedString("OK"));
    alert->setTag(kOtherAlertTag);
    alert->show();
}

// --- other apps

void ContentTableViewController::openOriginalDelvoFileInExternalApp(const std::shared_ptr<foundation::NSURL>&) {
    std::vector<std::string> prefixes;
    std::vector<std::string> names;
    auto application = ui::UIApplication::sharedApplication();
    for (const auto& manager : knownFileManagers()) {
        auto url = foundation::NSURL::URLWithString(manager.scheme + "://");
        if (!url || !application->canOpenURL(url)) continue;
        names.push_back(manager.name);
        prefixes.push_back(url->absoluteString());
    }
    openOriginalInExternalAppSelectedURIs_ = prefixes;
    if (names.empty()) {
        showAlertNoExternalApps();
        return;
    }
    auto sheet = std::make_shared<ui::UIActionSheet>(DelvoLocalizedString("Open original file in..."),
                                                     self<ContentTableViewController>(), std::nullopt, std::nullopt);
    for (const auto& name : names) sheet->addButtonWithTitle(name);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(DelvoLocalizedString("Cancel")));
    sheet->setTag(kFileManagerMenuTag);
    auto me = self<ContentTableViewController>();
    afterSeconds(0.1, [me, sheet] { me->showSheet(sheet); });
}

void ContentTableViewController::openCopiedDelvoFileInExternalApp(const std::shared_ptr<foundation::NSURL>& url) {
    externalApps_ = ui::UIDocumentInteractionController::interactionControllerWithURL(url);
    externalApps_->setDelegate(self<ContentTableViewController>());
    ui::CGRect rect = ui::CGRectZero;
    if (currentlyActiveCell_)
        if (auto cell = tableView()->cellForRowAtIndexPath(*currentlyActiveCell_)) rect = cell->frame();
    // Both delayed blocks run on the main queue, so the flag needs no guard.
    auto shown = std::make_shared<bool>(false);
    auto me = self<ContentTableViewController>();
    auto controller = externalApps_;
    if (foundation::SystemVersion::current().isAtLeast6_0()) {
        afterSeconds(0.1, [me, controller, rect, shown] {
            *shown = controller->presentOptionsMenuFromRectInViewAnimated(rect, me->view()->superview(), true);
        });
    } else {
        *shown = controller->presentOpenInMenuFromRectInViewAnimated(rect, view()->superview(), true);
    }
    afterSeconds(0.2, [me, shown] {
        if (!*shown) me->showAlertNoExternalApps();
    });
}

}  // namespace delvo
