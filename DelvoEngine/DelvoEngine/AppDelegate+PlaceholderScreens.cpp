#include "DelvoEngine/AppDelegate+PlaceholderScreens.h"

#include "ui/UIBarItem.h"

namespace delvo {

PlaceholderFilesTableViewController::PlaceholderFilesTableViewController()
    : GenericTableViewController(ui::UITableViewStyle::Plain) {}

void PlaceholderFilesTableViewController::buildViewControllerStackFromPath(const std::string& path) {
    openedPath_ = path;
    const auto slash = path.find_last_of('/');
    navigationItem()->setTitle(slash == std::string::npos ? path : path.substr(slash + 1));
}

PlaceholderQueueTableViewController::PlaceholderQueueTableViewController(ui::UITableViewStyle style)
    : GenericTableViewController(style) {}

}  // namespace delvo
