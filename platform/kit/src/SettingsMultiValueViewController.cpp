#include "kit/SettingsMultiValueViewController.h"

#include "SettingsStore.h"
#include "ui/UILabel.h"

namespace kit {

using ui::NSInteger;

SettingsMultiValueViewController::SettingsMultiValueViewController(SettingsSpecifier specifier)
    : UITableViewController(ui::UITableViewStyle::Grouped), specifier_(std::move(specifier)) {
    setTitle(specifier_.title());
}

NSInteger SettingsMultiValueViewController::tableViewNumberOfRowsInSection(ui::UITableView&, NSInteger) {
    return static_cast<NSInteger>(specifier_.titles().size());
}

std::shared_ptr<ui::UITableViewCell> SettingsMultiValueViewController::tableViewCellForRowAtIndexPath(
    ui::UITableView& tableView, const ui::NSIndexPath& indexPath) {
    static const std::string kIdentifier = "SettingsChoice";
    auto cell = tableView.dequeueReusableCellWithIdentifier(kIdentifier);
    if (!cell) cell = std::make_shared<ui::UITableViewCell>(ui::UITableViewCellStyle::Default, kIdentifier);
    const auto row = static_cast<std::size_t>(indexPath.row());
    if (row >= specifier_.titles().size()) return cell;
    cell->textLabel()->setText(specifier_.titles()[row]);
    auto current = detail::storedValue(specifier_);
    const bool chosen = current && *current == specifier_.values()[row];
    cell->setAccessoryType(chosen ? ui::UITableViewCellAccessoryType::Checkmark
                                  : ui::UITableViewCellAccessoryType::None);
    return cell;
}

void SettingsMultiValueViewController::tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row());
    tableView.deselectRowAtIndexPathAnimated(indexPath, true);
    if (row >= specifier_.values().size()) return;
    detail::storeValue(specifier_, specifier_.values()[row]);
    tableView.reloadData();
}

}  // namespace kit
