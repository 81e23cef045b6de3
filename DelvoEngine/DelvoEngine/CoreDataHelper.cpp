#include "DelvoEngine/CoreDataHelper.h"

#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/NSManagedObject+FirstLetter.h"
#include "coredata/NSFetchRequest.h"
#include "dispatch/DelayedPerform.h"
#include "dispatch/Dispatch.h"
#include "dispatch/MainLoop.h"
#include "foundation/DeviceFiles.h"
#include "foundation/NSBundle.h"
#include "foundation/NSException.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/SystemVersion.h"
#include "ui/UIAlertView.h"

namespace delvo {

namespace {

void alert(const std::string& title, const std::string& message) {
    auto a = std::make_shared<ui::UIAlertView>(title, message, nullptr, std::string("OK"));
    a->show();
}

// "CFBundleName" with "+" trimmed at both ends, then ".sqldata".
std::string storeFileName() {
    std::string name;
    if (auto bundle = foundation::NSBundle::mainBundle())
        if (auto v = bundle->objectForInfoDictionaryKey("CFBundleName"); v && v->asString()) name = *v->asString();
    return foundation::NSString::stringByTrimmingCharactersInSet(name, foundation::NSCharacterSet::characterSetWithCharactersInString("+")) +
           ".sqldata";
}

}  // namespace

std::shared_ptr<CoreDataHelper> CoreDataHelper::copy() {
    auto c = CoreDataHelper::init();
    c->directoryPath_ = directoryPath();
    c->model_ = managedObjectModel();
    c->coordinator_ = persistentStoreCoordinator();
    c->entityName_ = entityName_;
    c->sorters_ = sorters_;
    c->sectionNameKeyPath_ = sectionNameKeyPath_;
    c->delegate_ = delegate_;
    return c;
}

std::shared_ptr<coredata::NSManagedObjectModel> CoreDataHelper::managedObjectModel() {
    if (model_) return model_;
    registerCacheRecords();
    auto bundle = foundation::NSBundle::mainBundle();
    auto path = bundle ? bundle->pathForResourceOfType("DelvoDataModel", "momd") : std::nullopt;
    if (path) model_ = coredata::NSManagedObjectModel::initWithContentsOfURL(foundation::NSURL::fileURLWithPath(*path));
    return model_;
}

std::shared_ptr<coredata::NSPersistentStoreCoordinator> CoreDataHelper::persistentStoreCoordinator() {
    if (coordinator_) return coordinator_;
    const std::string fileName = storeFileName();
    auto storeURL = directoryPath_ ? directoryPath_->URLByAppendingPathComponent(fileName) : nullptr;
    if (!storeURL) {
        alert("Core Data Error", "Directory not found.");
        return nullptr;
    }
    auto model = managedObjectModel();
    if (!model) {
        foundation::NSLog("Unresolved error %@, %@", "the model DelvoDataModel cannot be loaded", "{}");
        return nullptr;
    }
    coordinator_ = std::make_shared<coredata::NSPersistentStoreCoordinator>(model);
    const foundation::PlistValue::Dictionary options{{coredata::NSMigratePersistentStoresAutomaticallyOption, true},
                                                     {coredata::NSInferMappingModelAutomaticallyOption, true}};
    std::optional<foundation::NSError> error;
    if (!coordinator_->addPersistentStoreWithTypeConfigurationURLOptionsError(coredata::NSSQLiteStoreType, std::nullopt, storeURL,
                                                                              options, &error)) {
        auto self = shared_from_this();
        dispatch::performSelectorWithObjectAfterDelay(this, [self] { self->showCoreDataError(); }, 2.0);
        // Only the store file itself goes (a link at its name, never what it points to; never a folder).
        if (auto parts = foundation::DeviceFiles::splitLast(storeURL->path()))
            if (auto folder = foundation::DeviceFolder::open(parts->first, false)) (void)folder->remove(parts->second);
        error.reset();
        if (!persistentStoreCoordinator()->addPersistentStoreWithTypeConfigurationURLOptionsError(
                coredata::NSSQLiteStoreType, std::nullopt, storeURL, options, &error))
            foundation::NSLog("Unresolved error %@, %@", error->description(), error->userInfoDescription());
    }
    return coordinator_;
}

std::shared_ptr<coredata::NSManagedObjectContext> CoreDataHelper::managedObjectContext() {
    if (context_) return context_;
    auto coordinator = persistentStoreCoordinator();
    if (!coordinator) return nullptr;
    std::shared_ptr<coredata::NSManagedObjectContext> context;
    try {
        context = coredata::NSManagedObjectContext::initWithConcurrencyType(
            foundation::SystemVersion::current().isAtLeast6_0() ? coredata::NSManagedObjectContextConcurrencyType::PrivateQueue
                                                                : coredata::NSManagedObjectContextConcurrencyType::Confinement);
    } catch (const foundation::NSException&) {
        context = coredata::NSManagedObjectContext::init();
    }
    context->setPersistentStoreCoordinator(coordinator);
    context_ = context;
    return context_;
}

std::shared_ptr<coredata::NSFetchedResultsController> CoreDataHelper::fetchedResultsController() {
    if (frc_) return frc_;
    auto context = managedObjectContext();
    if (!context) return nullptr;
    if (!entityName_) {
        foundation::NSLog("entityName is null!");
        return nullptr;
    }
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext(*entityName_, context));
    request->setFetchBatchSize(20);
    context->setStalenessInterval(0);
    std::vector<std::shared_ptr<coredata::NSSortDescriptor>> sorts;
    if (sectionNameKeyPath_ != std::optional<std::string>("uppercaseFirstLetterOfName"))
        sorts.push_back(coredata::NSSortDescriptor::sortDescriptorWithKeyAscending("queueType", true));
    for (const auto& [key, selector] : sorters_) sorts.push_back(coredata::NSSortDescriptor::initWithKeyAscendingSelector(key, true, selector));
    request->setSortDescriptors(std::move(sorts));
    if (predicate_) request->setPredicate(predicate_);
    frc_ = coredata::NSFetchedResultsController::initWithFetchRequestManagedObjectContextSectionNameKeyPathCacheName(
        request, context, sectionNameKeyPath_, std::nullopt);
    frc_->setDelegate(delegate_);
    std::optional<foundation::NSError> error;
    if (!frc_->performFetch(&error)) {
        foundation::NSLog("Unresolved error %@, %@", error ? error->description() : std::string("(null)"),
                          error ? error->userInfoDescription() : std::string("(null)"));
        alert("Core Data Error", "Unknown Error.");
    }
    return frc_;
}

void CoreDataHelper::setInitialDirectoryPath() {
    auto library = foundation::NSSearchPathForDirectoriesInDomains(foundation::NSSearchPathDirectory::NSLibraryDirectory,
                                                                   foundation::NSSearchPathDomainMask::NSUserDomainMask, true);
    std::string identifier = "(null)";
    if (auto bundle = foundation::NSBundle::mainBundle())
        if (auto id = bundle->bundleIdentifier()) identifier = *id;
    // The template's final "/" stays, so names taken relative to the folder's URL land inside it.
    const std::string path = (library.empty() ? std::string() : library[0]) + "/Caches/" + identifier + "/";
    // The store cannot open without its folder; making it here is the start-up's part of opening it.
    int err = 0;
    (void)foundation::DeviceFolder::open(path, true, &err);
    directoryPath_ = foundation::NSURL::initWithSchemeHostPath("file", "localhost", path);
}

void CoreDataHelper::showCoreDataError() {
    alert("Core Data Error",
          DelvoLocalizedString("There is a problem with the file cache, most likely due to an upgrade to the storage format. The "
                               "cache will be deleted and a new file search will be started.",
                               ""));
}

void CoreDataHelper::_mocDidSaveNotification(const foundation::NSNotification& notification) {
    auto saving = notification.object().as<coredata::NSManagedObjectContext>();
    auto context = context_;
    if (!saving || !context || saving == context) return;
    if (saving->persistentStoreCoordinator() != context->persistentStoreCoordinator()) return;
    auto merge = [&] { context->mergeChangesFromContextDidSaveNotification(notification); };
    if (dispatch::MainLoop::isMainThread()) merge();
    else dispatch::dispatch_sync(dispatch::dispatch_get_main_queue(), merge);
}

}  // namespace delvo
