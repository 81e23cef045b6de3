// The content list's file actions: the menu tree, the action menu, the dispatch by sheet tag, the path
// viewer, the file managers and the document interaction copy.
#include "DelvoEngine/ContentTableViewController.h"

namespace delvo {

using ui::NSIndexPath;
using ui::NSInteger;

void ContentTableViewController::initActionSheetMenus() {}
void ContentTableViewController::showActionButtonMenu() {}
void ContentTableViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::UITableView&, const NSIndexPath&) {}
void ContentTableViewController::actionSheetClickedButtonAtIndex(ui::UIActionSheet&, NSInteger) {}
void ContentTableViewController::getMainMenuAtIndexWithButtonArrayAndTitle(NSInteger, std::vector<ContentMenuEntry>&,
                                                                           std::optional<std::string>&) const {}
std::shared_ptr<foundation::NSURL> ContentTableViewController::getURLFromDelvoFile(const std::shared_ptr<DelvoFile>&) { return nullptr; }
std::optional<std::string> ContentTableViewController::getAppPathFromDelvoFileIncludingApp(GenericDelvoFile&, bool) { return std::nullopt; }
void ContentTableViewController::openPathViewer(const std::shared_ptr<foundation::NSURL>&) {}
void ContentTableViewController::alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, NSInteger buttonIndex) {
    helperForAlertViewDidDismissWithButtonIndex(alertView, buttonIndex);
}
void ContentTableViewController::openOriginalDelvoFileInExternalApp(const std::shared_ptr<foundation::NSURL>&) {}
void ContentTableViewController::openCopiedDelvoFileInExternalApp(const std::shared_ptr<foundation::NSURL>&) {}
void ContentTableViewController::showAlertNoExternalApps() {}
std::shared_ptr<foundation::NSURL> ContentTableViewController::fileManagerURL(const std::string&, const std::string&) { return nullptr; }
void ContentTableViewController::openSubmenu(NSInteger, NSInteger) {}
void ContentTableViewController::showSheet(const std::shared_ptr<ui::UIActionSheet>&) {}
void ContentTableViewController::actionMenuClickedButtonAtIndex(ui::UIActionSheet&, NSInteger) {}
std::shared_ptr<ui::UIView> ContentTableViewController::tabBarControllerView() { return nullptr; }

}  // namespace delvo
