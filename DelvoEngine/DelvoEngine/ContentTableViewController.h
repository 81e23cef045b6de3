#pragma once
// The list of one app's found files. For now only what the Apps list relies on is here: the list is
// made for an app record, can be handed a new record, and is a base list (load screen, reloads); its
// rows, sections and file actions come later, so it shows no files yet.
//
// Owned through std::shared_ptr. Main thread only.

#include <memory>

#include "DelvoEngine/GenericTableViewController.h"

namespace delvo {

class DelvoApp;

class ContentTableViewController : public GenericTableViewController {
public:
    // initWithDelvoApp: — sets delvoApp and nothing else: no CoreDataHelper, no initHelper.
    static std::shared_ptr<ContentTableViewController> initWithDelvoApp(std::shared_ptr<DelvoApp> app);
    explicit ContentTableViewController(std::shared_ptr<DelvoApp> app);

    const std::shared_ptr<DelvoApp>& delvoApp() const { return delvoApp_; }
    void setDelvoApp(std::shared_ptr<DelvoApp> app) { delvoApp_ = std::move(app); }
    // Rebuilds the sections from delvoApp's files; nothing to build while the list shows no files.
    void updateSectionsArray() {}

    // No rows yet.
    ui::NSInteger numberOfSectionsInTableView(ui::UITableView&) override { return 0; }
    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView&, ui::NSInteger) override { return 0; }

private:
    std::shared_ptr<DelvoApp> delvoApp_;
};

}  // namespace delvo
