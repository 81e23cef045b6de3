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
    delvo::ContentTableViewController::setProductHooks(std::make_shared<SampleContentHooks>());
    delvo::FilesTableViewController::setFilesProductHooks(std::make_shared<SampleFilesHooks>());
    auto queueHooks = std::make_shared<SampleQueueHooks>();
    delvo::QueueTableViewController::setProductHooks(queueHooks);
    delvo::QueueEditTableViewController::setProductHooks(queueHooks);
}

std::shared_ptr<delvo::AppsTableViewController> SampleProductAppDelegate::newAppsTableViewController() {
    auto list = std::make_shared<SampleAppsTableViewController>();
    list->init();
    return list;
}

void registerSampleProductAppDelegate() {
    ui::registerApplicationDelegateClass<SampleProductAppDelegate>(kSampleProductDelegateClassName);
}

void resetSampleProductState() {
    delvo::FileSearch::setProductInitialiser(nullptr);
    delvo::AboutViewController::setProductHooks(nullptr);
    delvo::ContentTableViewController::setProductHooks(nullptr);
    delvo::FilesTableViewController::setFilesProductHooks(nullptr);
    delvo::QueueTableViewController::setProductHooks(nullptr);
    delvo::QueueEditTableViewController::setProductHooks(nullptr);
}

}  // namespace delvosample
