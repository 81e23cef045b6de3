#include "sample/SampleProductAppDelegate.h"

#include "sample/SampleProductScreens.h"
#include "ui/UIApplicationMain.h"

namespace delvosample {

SampleProductAppDelegate::SampleProductAppDelegate() {
    setApplication(kSampleProductNumber);
    delvo::FileSearch::setProductInitialiser([](const std::shared_ptr<delvo::CoreDataHelper>& helper) {
        auto search = std::make_shared<SampleFileSearch>();
        search->init();
        // The search's queue works on a context of its own over the shared store.
        search->setCoreDataHelper(helper->copy());
        return std::static_pointer_cast<delvo::FileSearch>(search);
    });
    delvo::AboutViewController::setProductHooks(std::make_shared<SampleAboutHooks>());
}

std::shared_ptr<delvo::AppsTableViewController> SampleProductAppDelegate::newAppsTableViewController() {
    auto list = std::make_shared<SampleAppsTableViewController>();
    list->init();
    return list;
}

std::shared_ptr<delvo::PlaceholderFilesTableViewController> SampleProductAppDelegate::newFilesTableViewController() {
    return std::make_shared<SampleFilesTableViewController>();
}

std::shared_ptr<delvo::PlaceholderQueueTableViewController> SampleProductAppDelegate::newQueueTableViewControllerWithStyle(
    ui::UITableViewStyle style) {
    return std::make_shared<delvo::PlaceholderQueueTableViewController>(style);
}

void registerSampleProductAppDelegate() {
    ui::registerApplicationDelegateClass<SampleProductAppDelegate>(kSampleProductDelegateClassName);
}

void resetSampleProductState() {
    delvo::FileSearch::setProductInitialiser(nullptr);
    delvo::AboutViewController::setProductHooks(nullptr);
}

}  // namespace delvosample
