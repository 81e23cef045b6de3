#include "DelvoEngine/ContentTableViewController.h"

#include "DelvoEngine/DelvoApp.h"

namespace delvo {

std::shared_ptr<ContentTableViewController> ContentTableViewController::initWithDelvoApp(std::shared_ptr<DelvoApp> app) {
    return std::make_shared<ContentTableViewController>(std::move(app));
}

ContentTableViewController::ContentTableViewController(std::shared_ptr<DelvoApp> app)
    : GenericTableViewController(ui::UITableViewStyle::Plain), delvoApp_(std::move(app)) {}

}  // namespace delvo
