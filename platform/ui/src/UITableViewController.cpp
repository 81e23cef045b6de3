#include "ui/UITableViewController.h"

#include "ui/UIScreen.h"

namespace ui {

UITableViewController::UITableViewController(UITableViewStyle style)
    : table_(std::make_shared<UITableView>(UIScreen::mainScreen()->applicationFrame(), style)) {
    table_->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
}

void UITableViewController::wire() {
    if (wired_ || !table_) return;
    if (weak_from_this().expired()) return;  // still under construction
    auto me = self<UITableViewController>();
    table_->setDataSource(me);
    table_->setDelegate(me);
    wired_ = true;
}

std::shared_ptr<UITableView> UITableViewController::tableView() {
    wire();
    return table_;
}

void UITableViewController::setTableView(std::shared_ptr<UITableView> table) {
    table_ = std::move(table);
    wired_ = false;
    wire();
    if (isViewLoaded()) setView(table_);
}

void UITableViewController::loadView() {
    wire();
    setView(table_);
}

void UITableViewController::setRefreshControl(std::shared_ptr<UIRefreshControl> control) {
    refreshControl_ = std::move(control);
    if (table_) table_->setRefreshControl(refreshControl_);
}

void UITableViewController::viewWillAppear(bool animated) {
    auto table = tableView();
    if (!table) return;
    if (!table->hasLoadedData()) {
        table->reloadData();
    } else if (clearsSelectionOnViewWillAppear_) {
        for (auto& ip : table->indexPathsForSelectedRows()) table->deselectRowAtIndexPathAnimated(ip, animated);
    }
}

void UITableViewController::setEditingAnimated(bool editing, bool animated) {
    UIViewController::setEditingAnimated(editing, animated);
    if (auto table = tableView()) table->setEditingAnimated(editing, animated);
}

}  // namespace ui
