// The list screen's media file export: the selected songs' own files, one by one through the platform's
// share and options menus, or together as one zip archive made on the screen's work queue.
//
// Where the user reaches it: while the Songs list is in multiple selection with a row selected, a
// toolbar at the bottom of the list holds "Export" and "Export as zip".

#include <algorithm>

#include "app/LocalizedString.h"
#include "app/MediaFileExport.h"
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "kit/ProgressOverlay.h"
#include "ui/UIActivityViewController.h"
#include "ui/UIAlertView.h"
#include "ui/UIDocumentInteractionController.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"

namespace lumarc {

using ui::NSIndexPath;

namespace {

bool isPad() { return ui::UIDevice::currentDevice()->userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }

void showAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<ui::UIAlertView>(localizedString(title), message, nullptr, localizedString("OK"));
    alert->show();
}

// The user asked for these songs and did not get them: say so rather than hand on less in silence.
void tellNotExported(const std::vector<std::string>& titles) {
    if (titles.empty()) return;
    showAlert("Some Songs Not Exported",
              foundation::formatText(localizedString("These songs could not be exported:\n%@"),
                                     foundation::NSString::componentsJoinedByString(titles, "\n")));
}

}  // namespace

std::string ViewController::_sanitizeFileNameString(const std::string& text) { return sanitizeFileNameString(text); }

void ViewController::activityViewForCurrentSelections() {
    const std::string folder = mediaFileExportLinkFolder();
    (void)createMediaFileExportFolder(folder);
    const std::vector<NSIndexPath> selected = tableView()->indexPathsForSelectedRows();
    std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> rows;
    rows.reserve(selected.size());
    for (const auto& indexPath : selected) rows.push_back(getItemAtPosition(indexPath));
    const auto items = mediaFileExportItems(rows);

    // Only files that are there are handed on: a URL of a link that could not be made would offer
    // nothing, or an older file.
    std::vector<std::shared_ptr<foundation::NSURL>> urls;
    std::vector<std::string> failed;
    for (const auto& item : items) {
        if (auto link = linkMediaFileExportItem(item, folder)) {
            urls.push_back(foundation::NSURL::fileURLWithPathIsDirectory(*link, false));
        } else {
            failed.push_back(item.title);
        }
    }
    if (!selected.empty() && urls.empty()) {
        showAlert("Export Failed", localizedString("None of the selected songs could be exported."));
        return;
    }
    if (selected.size() == 1) {
        auto controller = ui::UIDocumentInteractionController::interactionControllerWithURL(urls[0]);
        controller->setDelegate(self<ViewController>());
        setDocController(controller);
        presentOptionsMenuFromIndexPath(selected[0]);
        return;
    }
    auto sheet = ui::UIActivityViewController::initWithActivityItemsApplicationActivities(std::move(urls));
    if (isPad()) {
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(view()->superview());
            popover->setSourceRect(ui::CGRectZero);
        }
    }
    presentViewControllerAnimatedCompletion(sheet, true, nullptr);
    tellNotExported(failed);
}

void ViewController::activityViewForCurrentSelectionsZipped() {
    auto self = this->self<ViewController>();
    // The overlay covers the whole screen, the toolbar included, so no second export starts meanwhile.
    auto cover = view()->superview() ? view()->superview() : view();
    auto hud = kit::ProgressOverlay::showHUDAddedToAnimated(cover, true);
    if (hud) hud->setLabelText(localizedString("Zipping files"));

    // The rows selected now are the ones exported. The table and the rows belong to the main thread,
    // so the job is given them as plain data.
    const std::vector<NSIndexPath> selected = tableView()->indexPathsForSelectedRows();
    std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> rows;
    rows.reserve(selected.size());
    for (const auto& indexPath : selected) rows.push_back(getItemAtPosition(indexPath));
    auto items = mediaFileExportItems(rows);
    if (!backgroundThread_) backgroundThread_ = dispatch::dispatch_queue_create("viewController", dispatch::DISPATCH_QUEUE_SERIAL);

    dispatch::dispatch_async(backgroundThread_, [self, hud, selected, items = std::move(items)]() mutable {
        (void)createMediaFileExportFolder(mediaFileExportArchiveFolder());
        const std::string archive = mediaFileExportArchivePath();
        const MediaFileArchiveResult result = writeMediaFileArchive(items, archive);
        // The screen and the overlay go back to the main thread with the last step; none of their
        // references is dropped here.
        dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [self = std::move(self), hud = std::move(hud), selected,
                                                                       result, archive] {
            if (hud) hud->hideAnimated(true);
            if (!result.written()) {
                // Whatever the archive's name holds now is not this export: offer nothing.
                showAlert("Export Failed", localizedString("The zip archive could not be written."));
                return;
            }
            auto controller = ui::UIDocumentInteractionController::interactionControllerWithURL(
                foundation::NSURL::fileURLWithPathIsDirectory(archive, false));
            controller->setDelegate(self);
            self->setDocController(controller);
            const auto visible = self->tableView()->indexPathsForVisibleRows();
            if (!selected.empty() && std::find(visible.begin(), visible.end(), selected.back()) != visible.end()) {
                self->presentOptionsMenuFromIndexPath(selected.back());
            } else if (!visible.empty()) {
                self->presentOptionsMenuFromIndexPath(visible.back());
            } else {
                self->presentOptionsMenuFromIndexPath(NSIndexPath(0, 0));
            }
            tellNotExported(result.failedTitles);
        });
    });
}

void ViewController::presentOptionsMenuFromIndexPath(const NSIndexPath& indexPath) {
    if (!docController_) return;
    bool shown = false;
    if (!isPad()) {
        shown = docController_->presentOptionsMenuFromRectInViewAnimated(ui::CGRectZero, view(), true);
    } else {
        auto table = tableView();
        const ui::CGRect row = table->convertRectToView(table->rectForRowAtIndexPath(indexPath), table);
        shown = docController_->presentOptionsMenuFromRectInViewAnimated(row, table, true);
    }
    if (!shown) foundation::NSLog("Export: no menu for %@", docController_->URL() ? docController_->URL()->path() : std::string());
}

// ---- where the user reaches it

void ViewController::updateExportToolbar() {
    auto nav = navigationController();
    if (!nav || nav->topViewController().get() != this) return;
    const bool shown = artworkType_ == MusicLibraryHelper::kSongs && multipleSelectionMode_ &&
                       !tableView()->indexPathsForSelectedRows().empty();
    if (shown && exportToolbarItems_.empty()) {
        auto self = this->self<ViewController>();
        exportToolbarItems_ = {
            ui::UIBarButtonItem::initWithBarButtonSystemItemTargetAction(ui::UIBarButtonSystemItem::FlexibleSpace, nullptr),
            ui::UIBarButtonItem::initWithTitleStyleTargetAction(localizedString("Export"), ui::UIBarButtonItemStyle::Bordered,
                                                               ui::targetAction(self, &ViewController::activityViewForCurrentSelections)),
            ui::UIBarButtonItem::initWithTitleStyleTargetAction(localizedString("Export as zip"), ui::UIBarButtonItemStyle::Bordered,
                                                               ui::targetAction(self, &ViewController::activityViewForCurrentSelectionsZipped)),
            ui::UIBarButtonItem::initWithBarButtonSystemItemTargetAction(ui::UIBarButtonSystemItem::FlexibleSpace, nullptr),
        };
        setToolbarItems(exportToolbarItems_);
    }
    if (nav->isToolbarHidden() == shown) nav->setToolbarHiddenAnimated(!shown, true);
}

void ViewController::tableViewDidDeselectRowAtIndexPath(ui::UITableView&, const NSIndexPath&) { updateExportToolbar(); }

void ViewController::viewWillAppear(bool animated) {
    ui::UITableViewController::viewWillAppear(animated);
    updateExportToolbar();
}

}  // namespace lumarc
