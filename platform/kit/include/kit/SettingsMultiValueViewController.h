#pragma once
// The list of choices of a settings multi-value row: one row per title, a check mark at the stored
// value. A tap stores that row's value (and posts kAppSettingChanged, as the settings screen does) and
// moves the check mark; the list stays on screen. Main thread only.

#include <memory>

#include "kit/SettingsSpecifier.h"
#include "ui/UITableViewController.h"

namespace kit {

class SettingsMultiValueViewController : public ui::UITableViewController {
public:
    explicit SettingsMultiValueViewController(SettingsSpecifier specifier);

    const SettingsSpecifier& specifier() const { return specifier_; }

    bool shouldAutorotateToInterfaceOrientation(ui::UIInterfaceOrientation) override { return true; }
    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;

private:
    SettingsSpecifier specifier_;
};

}  // namespace kit
