#include "sample/SampleProductScreens.h"

#include <filesystem>

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/CoreDataHelper.h"
#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/QueuedDelvoFile.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/Value.h"
#include "dispatch/Dispatch.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSException.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "sample/SampleProductAppDelegate.h"
#include "ui/UITableView.h"
#include "ui/UITextField.h"

namespace delvosample {

void SampleFileSearch::defineExtensions() {
    for (const char* extension : {"mp3", "m4a", "aac", "wav", "aif", "aiff", "caf"}) extensions().push_back(extension);
}

bool SampleFileSearch::extraCheck(const std::string& fullPath) {
    auto host = foundation::DeviceRoot::resolve(fullPath);
    std::error_code ec;
    return host && std::filesystem::is_regular_file(*host, ec) &&
           foundation::NSFileManager::defaultManager()->isReadableFileAtPath(fullPath);
}

void SampleAppsTableViewController::initHelper() { setFileType(std::string("audio")); }

void SampleFilesHooks::defaultOpenFileView(delvo::FilesTableViewController& browser) {
    browser.buildViewControllerStackFromPath(kDefaultFolder);
}

void SampleContentHooks::initActionSheetMenusHelper(delvo::ContentTableViewController& list) {
    list.setAddToMenu(delvo::ContentMenuEntry::submenu(delvo::DelvoLocalizedString("Add to..."),
                                                       {delvo::ContentMenuEntry::text(kQueueEntry)}));
}

void SampleContentHooks::actionSheetHelperClickedButtonAtIndex(delvo::ContentTableViewController& list, ui::UIActionSheet& actionSheet,
                                                               ui::NSInteger buttonIndex) {
    if (actionSheet.tag() != delvo::ContentTableViewController::kAddToMenuTag || buttonIndex != 0) return;
    std::vector<ui::NSIndexPath> rows;
    if (list.multipleSelectionMode()) {
        rows = list.tableView()->indexPathsForSelectedRows();
    } else if (list.currentlyActiveCell()) {
        rows.push_back(*list.currentlyActiveCell());
    }
    std::vector<std::string> paths;
    for (const auto& row : rows)
        if (auto url = list.getURLFromIndexPath(row)) paths.push_back(url->path());
    queueFiles(paths);
}

void SampleContentHooks::queueFiles(const std::vector<std::string>& paths) {
    auto delegate = delvo::AppDelegate::sharedDelegate();
    auto queue = delegate ? std::dynamic_pointer_cast<delvo::QueueTableViewController>(delegate->queue()) : nullptr;
    if (!queue || paths.empty() || !queue->queueProcessing()) return;
    dispatch::dispatch_async(queue->queueProcessing(), [queue, paths] {
        auto helper = queue->coreDataHelperBackground();
        auto context = helper ? helper->managedObjectContext() : nullptr;
        if (!context) return;
        try {
            for (const auto& path : paths) {
                auto file = std::dynamic_pointer_cast<delvo::QueuedDelvoFile>(
                    coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("QueuedAudioFile", context));
                if (!file) continue;
                file->setFilePath(path);
                file->setFileName(foundation::NSString::lastPathComponent(path));
                file->setValueForKey(coredata::Value(0), "queueType");
                file->setValueForKey(coredata::Value(std::string(kQueueType)), "QueueType");
                auto tag = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("ID3Tag", context);
                tag->setValueForKey(coredata::Value(foundation::NSString::lastPathComponent(
                                        foundation::NSString::stringByDeletingLastPathComponent(path))),
                                    "album");
                tag->setValueForKey(coredata::Value(0), "trackNumber");
                file->setValueForKey(coredata::Value(tag), "id3tag");
            }
        } catch (const foundation::NSException& e) {
            foundation::NSLog("Caught exception %@", e.description());
        }
        queue->saveDataBackground();
    });
}

void SampleQueueHooks::clearFields(delvo::QueueEditTableViewController& editor) {
    auto me = editor.self<delvo::QueueEditTableViewController>();
    dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [me] {
        if (auto field = me->nameTextField()) field->setText(std::string());
    });
}

void SampleQueueHooks::initFields(delvo::QueueEditTableViewController& editor) {
    auto me = editor.self<delvo::QueueEditTableViewController>();
    std::optional<std::string> name;
    if (auto file = editor.qDelvoFile()) name = file->fileName();
    dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [me, name] {
        auto field = me->nameTextField();
        if (!field) {
            field = std::make_shared<ui::UITextField>(ui::CGRect{{0, 0}, {320, 44}});
            field->setPlaceholder(std::string("Name"));
            field->setBorderStyle(ui::UITextBorderStyle::RoundedRect);
            field->setDelegate(me);
            me->setNameTextField(field);
            me->tableView()->setTableHeaderView(field);
        }
        field->setText(name);
    });
}

void SampleQueueHooks::saveItem(delvo::QueueEditTableViewController& editor) {
    auto field = editor.nameTextField();
    auto queue = editor.queueProcessing();
    if (!field || !queue) return;
    auto me = editor.self<delvo::QueueEditTableViewController>();
    const std::string name = field->text();
    dispatch::dispatch_async(queue, [me, name] {
        auto file = me->qDelvoFile();
        auto helper = me->coreDataHelperBackground();
        auto context = helper ? helper->managedObjectContext() : nullptr;
        if (!file || !context) return;
        try {
            file->setFileName(name);
            std::optional<foundation::NSError> error;
            if (!context->save(&error))
                foundation::NSLog("error %@", error ? error->description() : std::string("(null)"));
        } catch (const foundation::NSException& e) {
            foundation::NSLog("Caught exception %@", e.description());
        }
    });
}

void SampleQueueHooks::dismissKeyboard(delvo::QueueEditTableViewController& editor) {
    if (const auto& field = editor.nameTextField()) field->resignFirstResponder();
}

void SampleAboutHooks::setTextsHelper(delvo::AboutViewController& page) {
    page.aboutTexts().push_back("Finds the audio files in your apps and keeps them in a queue.");
    page.setShareText(std::string("Finds the audio files in your apps."));
}

}  // namespace delvosample
