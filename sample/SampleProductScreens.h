#pragma once
// The sample product's classes for the engine's screens and search (see SampleProductAppDelegate.h for
// what each supplies). Main thread only, except SampleFileSearch, which runs on the search's queue.

#include <memory>
#include <string>
#include <vector>

#include "DelvoEngine/AboutViewController.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/FileSearch.h"
#include "DelvoEngine/FilesTableViewController.h"
#include "DelvoEngine/QueueEditTableViewController.h"
#include "DelvoEngine/QueueTableViewController.h"

namespace delvosample {

class SampleFileSearch : public delvo::FileSearch {
public:
    void defineExtensions() override;
    // YES for a readable regular file (a link counts by what it leads to inside the device).
    bool extraCheck(const std::string& fullPath) override;
};

class SampleAppsTableViewController : public delvo::AppsTableViewController {
public:
    void initHelper() override;
};

class SampleFilesHooks : public delvo::FilesProductHooks {
public:
    // The root browser opens kDefaultFolder.
    void defaultOpenFileView(delvo::FilesTableViewController& browser) override;
    std::shared_ptr<ui::UITableViewCell> helperForTableViewCellForRowAtIndexPathWithFile(
        delvo::FilesTableViewController&, ui::UITableView&, std::shared_ptr<ui::UITableViewCell> cell, const ui::NSIndexPath&,
        const std::string&) override {
        return cell;
    }
    void defaultSelectRowActionAtIndexPath(delvo::FilesTableViewController&, const std::optional<ui::NSIndexPath>&) override {}
    void doubleTap(delvo::FilesTableViewController& browser) override { browser.setTapCount(0); }
};

// The content lists' hooks (the app's files and the file browser): the add-to submenu "Add to..." with
// the entry "Queue".
class SampleContentHooks : public delvo::ContentProductHooks {
public:
    static constexpr const char* kQueueEntry = "Queue";
    // The section the queued files go to (the Queue list's section key "QueueType").
    static constexpr const char* kQueueType = "Queued files";

    void initHelper(delvo::ContentTableViewController&) override {}
    void viewDidLoadHelper(delvo::ContentTableViewController&) override {}
    void initActionSheetMenusHelper(delvo::ContentTableViewController& list) override;
    // The add-to sheet's "Queue": the files of the active row, or of the selected rows in multiple
    // selection, go into the queue. Every other button is the engine's.
    void actionSheetHelperClickedButtonAtIndex(delvo::ContentTableViewController& list, ui::UIActionSheet& actionSheet,
                                               ui::NSInteger buttonIndex) override;
    void helperForAlertViewDidDismissWithButtonIndex(delvo::ContentTableViewController&, ui::UIAlertView&,
                                                     ui::NSInteger) override {}

    // Puts the files at these device paths into the shared delegate's Queue list, as a product queues:
    // one queued record each (filePath, fileName, queueType 0, QueueType kQueueType, an id3tag record
    // whose album is the file's folder name), inserted and saved on the list's queueProcessing. Nothing
    // without a Queue list.
    static void queueFiles(const std::vector<std::string>& paths);
};

// The Queue list's and the editor's hooks: every queued file may be edited; the editor shows its name
// in a text field (the table's header) and Save stores it.
class SampleQueueHooks : public delvo::QueueProductHooks, public delvo::QueueEditProductHooks {
public:
    bool canEditItem(delvo::QueueTableViewController&) override { return true; }
    // On queueProcessing (the main thread waits): the field's work goes to the main queue.
    void clearFields(delvo::QueueEditTableViewController& editor) override;
    void initFields(delvo::QueueEditTableViewController& editor) override;
    // Main thread: the field's text becomes the record's fileName, saved on queueProcessing.
    void saveItem(delvo::QueueEditTableViewController& editor) override;
    void dismissKeyboard(delvo::QueueEditTableViewController& editor) override;
};

class SampleAboutHooks : public delvo::AboutProductHooks {
public:
    void setTextsHelper(delvo::AboutViewController& page) override;
    // The product's settings have no button rows.
    void settingsViewControllerButtonTappedForSpecifier(delvo::AboutViewController&, kit::AppSettingsViewController&,
                                                        const kit::SettingsSpecifier&) override {}
};

}  // namespace delvosample
