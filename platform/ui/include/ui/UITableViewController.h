#pragma once
// A screen whose view is a table, and which is that table's data source and delegate. The table exists
// from construction (tableView() never loads the view), so a subclass may set it up in its constructor;
// it is wired to this controller the first time tableView() or view() is asked for after construction.
//
// viewWillAppear: reloads a table that has never loaded and, with clearsSelectionOnViewWillAppear (the
// default), deselects the selected rows. A subclass that replaces viewWillAppear: calls this one, as on
// the phone. setEditing:animated: also sets the table's editing mode. Main thread only.

#include <memory>

#include "ui/UIRefreshControl.h"
#include "ui/UITableView.h"
#include "ui/UIViewController.h"

namespace ui {

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // initWithStyle:
    explicit UITableViewController(UITableViewStyle style = UITableViewStyle::Plain);

    std::shared_ptr<UITableView> tableView();
    void setTableView(std::shared_ptr<UITableView> table);
    bool clearsSelectionOnViewWillAppear() const { return clearsSelectionOnViewWillAppear_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelectionOnViewWillAppear_ = clears; }
    const std::shared_ptr<UIRefreshControl>& refreshControl() const { return refreshControl_; }
    void setRefreshControl(std::shared_ptr<UIRefreshControl> control);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditingAnimated(bool editing, bool animated) override;

    // The data source's required operations answer an empty table unless a subclass replaces them.
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override { return 0; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                   const NSIndexPath& indexPath) override {
        return nullptr;
    }

private:
    void wire();
    std::shared_ptr<UITableView> table_;
    std::shared_ptr<UIRefreshControl> refreshControl_;
    bool clearsSelectionOnViewWillAppear_ = true;
    bool wired_ = false;
};

}  // namespace ui
