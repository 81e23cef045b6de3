#include "DelvoEngine/FileSearch.h"

#include <algorithm>
#include <mutex>

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "DelvoEngine/DelvoLocalizedString.h"
#include "apps/ALApplicationList.h"
#include "apps/LSApplicationProxy.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPredicate.h"
#include "dispatch/Dispatch.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSException.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/Runtime.h"
#include "foundation/SystemVersion.h"

namespace delvo {

using foundation::NSString;

namespace {

std::mutex initialiserMutex;
FileSearch::ProductInitialiser& productInitialiser() {
    static FileSearch::ProductInitialiser initialiser;
    return initialiser;
}

bool isStashPath(const std::string& path) {
    return NSString::hasPrefix(path, "/var/stash/") || NSString::hasPrefix(path, "/var/db/stash/");
}

// The proxy's folder for a pass; none without the registry or a folder.
std::optional<std::string> proxyPath(const std::string& bundleID, bool data) {
    if (!foundation::NSClassFromString("LSApplicationProxy")) return std::nullopt;
    auto proxy = apps::LSApplicationProxy::applicationProxyForIdentifier(bundleID);
    auto url = proxy ? (data ? proxy->dataContainerURL() : proxy->bundleURL()) : nullptr;
    if (!url) return std::nullopt;
    return url->path();
}

void logError(const char* format, const std::optional<foundation::NSError>& error) {
    foundation::NSLog(format, error ? error->description() : std::string("(null)"),
                      error ? error->userInfoDescription() : std::string("(null)"));
}

}  // namespace

void FileSearch::setProductInitialiser(ProductInitialiser initialiser) {
    std::lock_guard lock(initialiserMutex);
    productInitialiser() = std::move(initialiser);
}

std::shared_ptr<FileSearch> FileSearch::initWithCoreDataHelper(const std::shared_ptr<CoreDataHelper>& helper) {
    ProductInitialiser initialiser;
    {
        std::lock_guard lock(initialiserMutex);
        initialiser = productInitialiser();
    }
    if (!initialiser) {
        foundation::NSLog("error: the product supplies no file search");
        return nullptr;
    }
    return initialiser(helper);
}

void FileSearch::init() {
    extensions_.clear();
    defineExtensions();
    al_ = AppDelegate::appList();
}

std::optional<std::string> FileSearch::displayNameOf(const std::string& bundleID) const {
    if (!al_) return std::nullopt;
    auto names = al_->applications();
    auto it = names.find(bundleID);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

void FileSearch::showText(const std::string& text) {
    // Each text is built now; the main queue shows them in the order they were sent.
    if (auto atvc = atvc_) dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [atvc, text] { atvc->addTextToLoadScreen(text); });
}

void FileSearch::performSearchWithCallAtEndForOneApp(bool partial, const std::optional<std::string>& callAtEnd,
                                                     const std::optional<std::string>& bundleID) {
    totalDelvoFiles_ = totalDelvoApps_ = totalRemovedApps_ = 0;
    scannedBundles_.clear();
    auto delegate = AppDelegate::sharedDelegate();
    atvc_ = delegate ? std::dynamic_pointer_cast<AppsTableViewController>(delegate->appsTableViewController()) : nullptr;
    auto main = dispatch::dispatch_get_main_queue();

    std::string header;
    if (bundleID) header = NSString::stringWithFormat(DelvoLocalizedString("App refresh: %@"), displayNameOf(*bundleID));
    else header = DelvoLocalizedString(partial ? "Partial search" : "Full search");
    showText(header);

    auto helper = coreDataHelper_;
    auto context = helper ? helper->managedObjectContext() : nullptr;
    if (context && helper->entityName()) {
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext(*helper->entityName(), context));
        std::optional<foundation::NSError> error;
        if (auto records = context->executeFetchRequestError(*request, &error)) {
            for (const auto& object : records->allObjects()) {
                auto app = std::dynamic_pointer_cast<DelvoApp>(object);
                if (!app) continue;
                if (partial) {
                    // With an identifier only that app's record is at stake; the others keep their flags.
                    if (!bundleID || app->bundleID() == bundleID) app->setFoundInSearch(false);
                } else if (bundleID) {
                    if (app->bundleID() == bundleID) {
                        deleteManagedObject(app);
                        break;
                    }
                } else {
                    deleteManagedObject(app);
                }
            }
        } else {
            foundation::NSLog("Problem! %@", error ? error->description() : std::string("(null)"));
        }
        saveData();
    }

    if (!partial) {
        if (auto frc = helper ? helper->fetchedResultsController() : nullptr) {
            std::optional<foundation::NSError> error;
            if (!frc->performFetch(&error)) foundation::NSLog("error %@!", error ? error->description() : std::string("(null)"));
        }
        if (auto atvc = atvc_)
            dispatch::dispatch_async(main, [atvc] {
                if (auto content = atvc->contentTableViewController()) content->reloadDataHelper();
                atvc->reloadDataHelper();
            });
    }

    const auto applications = al_ ? al_->applications() : std::map<std::string, std::string>{};
    const std::size_t total = applications.size();
    std::size_t index = 0;
    const bool searchDataContainers = foundation::SystemVersion::current().isAtLeast7_99();
    for (const auto& [key, listedName] : applications) {
        if (bundleID && key != *bundleID) continue;
        std::optional<std::string> name;
        if (auto v = al_->valueForKeyForDisplayIdentifier("displayName", key); v && v->asString()) name = *v->asString();
        if (bundleID) {
            overlayText_ = header;
        } else {
            ++index;
            overlayText_ = NSString::stringWithFormat(DelvoLocalizedString("%@\napp %lu of %lu\n%@"), header, index, total, name);
        }
        processOneAppForSearchUsingAndSearchDataContainer(key, partial, atvc_, false);
        if (searchDataContainers) processOneAppForSearchUsingAndSearchDataContainer(key, partial, atvc_, true);
    }

    // Removal of the records that no listed app claimed (with an identifier, only that app's).
    if (context && helper->entityName()) {
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext(*helper->entityName(), context));
        request->setPredicate(bundleID ? coredata::NSPredicate::predicateWithFormat("foundInSearch == NO AND bundleID == %@", {*bundleID})
                                       : coredata::NSPredicate::predicateWithFormat("foundInSearch == NO"));
        std::optional<foundation::NSError> error;
        if (auto records = context->executeFetchRequestError(*request, &error)) {
            for (const auto& object : records->allObjects()) {
                auto app = std::dynamic_pointer_cast<DelvoApp>(object);
                if (!app) continue;
                if (!app->delvoFiles().empty()) ++totalRemovedApps_;
                deleteManagedObject(app);
            }
        } else {
            foundation::NSLog("Problem! %@", error ? error->description() : std::string("(null)"));
        }
        saveData();
    }

    // The list keeps this search until the next one; letting go of the list here ends that cycle.
    auto atvc = std::move(atvc_);
    atvc_.reset();
    if (!callAtEnd || !atvc || !AppsTableViewController::respondsToCompletion(*callAtEnd)) {
        foundation::NSLog("error with selector: %@", callAtEnd);
        return;
    }
    dispatch::dispatch_async(main, [atvc, selector = *callAtEnd, bundleID, files = totalDelvoFiles_, appsFound = totalDelvoApps_,
                                    removed = totalRemovedApps_, main] {
        atvc->setTotalDelvoFilesFound(files);
        atvc->setTotalDelvoAppsFound(appsFound);
        atvc->setTotalAppsRemoved(removed);
        if (bundleID) {
            // The refresh runs after the completion, which may hand the content list a new record.
            dispatch::dispatch_async(main, [atvc] {
                auto content = atvc->contentTableViewController();
                if (content && content->coreDataHelper())
                    if (auto frc = content->coreDataHelper()->fetchedResultsController()) {
                        std::optional<foundation::NSError> error;
                        (void)frc->performFetch(&error);
                    }
                if (content) content->reloadDataHelper();
                atvc->reloadDataHelper();
            });
        }
        atvc->performCompletion(selector, bundleID);
    });
}

void FileSearch::processOneAppForSearchUsingAndSearchDataContainer(const std::string& bundleID, bool partial,
                                                                   const std::shared_ptr<AppsTableViewController>& atvc, bool data) {
    atvc_ = atvc;
    currentAppDelvoFileCount_ = 0;
    bool system = false;
    if (al_)
        if (auto v = al_->valueForKeyForDisplayIdentifier("isSystemApplication", bundleID)) system = v->boolValue();
    const std::optional<std::string> path = proxyPath(bundleID, data);
    const bool stash = path && isStashPath(*path);
    if ((system || stash) && data) return;

    std::shared_ptr<DelvoApp> app = getApp(bundleID);
    if (app) app->setFoundInSearch(true);
    // The data pass of an app whose bundle this search has just scanned goes on with that record.
    const bool continuesThisSearch = data && scannedBundles_.count(bundleID) > 0;
    if (app && partial && !continuesThisSearch) {
        if (app->searchComplete() == std::optional<bool>(true)) return;
        deleteManagedObject(app);
        saveData();
        app.reset();
    }
    if (!data) scannedBundles_.insert(bundleID);
    // A record is complete once its last pass has ended: a search ended between the two passes must
    // not leave a record that a resumed search takes for whole.
    bool lastPass = true;
    if (!data && !system && foundation::SystemVersion::current().isAtLeast7_99()) {
        const auto dataPath = proxyPath(bundleID, true);
        lastPass = dataPath && isStashPath(*dataPath);
    }

    showText(overlayText_ + NSString::stringWithFormat(DelvoLocalizedString("\n%i files found"), currentAppDelvoFileCount_));

    std::optional<std::string> root;
    if (path) {
        const std::string resolved = foundation::DeviceRoot::devicePathResolvingLinks(*path);
        root = (system || stash || data) ? resolved : NSString::stringByDeletingLastPathComponent(resolved);
    }
    if (!app) app = addApp(bundleID);

    auto fm = foundation::NSFileManager::defaultManager();
    auto enumerator = root ? fm->enumeratorAtPath(*root) : nullptr;
    // Every entry's temporaries end with its iteration, so memory stays flat over large containers.
    while (enumerator) {
        auto relative = enumerator->nextObject();
        if (!relative) break;
        const std::string full = NSString::stringByAppendingPathComponent(*root, *relative);
        // The walk has seen what the entry is: only a link needs its target looked up.
        const auto attributes = enumerator->fileAttributes();
        const auto type = attributes.find(foundation::NSFileType);
        const std::string kind = type != attributes.end() && type->second.asString() ? *type->second.asString() : std::string();
        if (kind == foundation::NSFileTypeDirectory) continue;
        if (kind != foundation::NSFileTypeRegular) {
            bool isDirectory = false;
            if (!fm->fileExistsAtPathIsDirectory(full, &isDirectory)) {
                foundation::NSLog("Skipped %@: it is gone or its link leads nowhere", full);
                continue;
            }
            if (isDirectory) continue;
        }
        const std::string ext = NSString::pathExtension(*relative);
        const bool listed = std::find(extensions_.begin(), extensions_.end(), ext) != extensions_.end();
        if (!listed && !ext.empty()) continue;
        if (!fm->isReadableFileAtPath(full)) {
            foundation::NSLog("Skipped %@: it cannot be read", full);
            continue;
        }
        const bool accepted = listed ? extraCheck(full) : magicFileCheck(full);
        if (accepted) fileFoundForAppAtPathFoundInDataContainer(*relative, app, *root, data);
    }

    if (app) app->setSearchComplete(lastPass);
    saveData();
}

void FileSearch::fileFoundForAppAtPathFoundInDataContainer(const std::string& relative, const std::shared_ptr<DelvoApp>& app,
                                                           const std::string& root, bool data) {
    const std::uint64_t count = ++currentAppDelvoFileCount_;
    // The first nine, then every tenth: the main queue is not flooded.
    if (count < 10 || count % 10 == 0)
        showText(overlayText_ + NSString::stringWithFormat(DelvoLocalizedString("\n%i files found"), count));
    addDelvoFileForAppAtPathFoundInDataContainer(relative, app, root, data);
    if (count == 1) ++totalDelvoApps_;
}

void FileSearch::addDelvoFileForAppAtPathFoundInDataContainer(const std::string& relative, const std::shared_ptr<DelvoApp>& app,
                                                              const std::string&, bool data) {
    ++totalDelvoFiles_;
    const std::string name = NSString::lastPathComponent(relative);
    std::shared_ptr<DelvoFile> file;
    try {
        auto context = coreDataHelper_ ? coreDataHelper_->managedObjectContext() : nullptr;
        if (!context) throw foundation::NSException("NSInternalInconsistencyException", "the cache has no context");
        file = std::dynamic_pointer_cast<DelvoFile>(
            coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioFile", context));
        if (!file) throw foundation::NSException("NSInternalInconsistencyException", "AudioFile is no DelvoFile");
    } catch (const foundation::NSException& e) {
        foundation::NSLog("Exception: %@", e.description());
        return;
    }
    file->setFileName(name);
    file->setFileRelativePath(NSString::stringByDeletingLastPathComponent(relative));
    if (!app) {
        foundation::NSLog("error, null object!");
        return;
    }
    file->setLocationType(data ? 2 : 1);
    if (respondsToAddDelvoFile_ExtraFields()) addDelvoFile_ExtraFields(file);
    // Setting the file's app adds it to the app's delvoFiles through the inverse relationship, without
    // rewriting the whole set for every file.
    file->setDelvoApp(app);
}

bool FileSearch::magicFileCheck(const std::string& fullPath) {
    auto* library = foundation::dlopen(foundation::Runtime::kLibmagicLibrary, 1);
    if (!library) {
        foundation::NSLog("libmagic is missing! (/usr/lib/libmagic.dylib)");
        return false;
    }
    using Cookie = void*;
    auto magicOpen = reinterpret_cast<Cookie (*)(int)>(foundation::dlsym(library, "magic_open"));
    auto magicLoad = reinterpret_cast<int (*)(Cookie, const char*)>(foundation::dlsym(library, "magic_load"));
    auto magicFile = reinterpret_cast<const char* (*)(Cookie, const char*)>(foundation::dlsym(library, "magic_file"));
    auto magicError = reinterpret_cast<const char* (*)(Cookie)>(foundation::dlsym(library, "magic_error"));
    auto magicClose = reinterpret_cast<void (*)(Cookie)>(foundation::dlsym(library, "magic_close"));
    if (!magicOpen || !magicLoad || !magicFile || !magicError || !magicClose) {
        foundation::NSLog("libmagic is missing! (/usr/lib/libmagic.dylib)");
        (void)foundation::dlclose(library);
        return false;
    }
    bool answer = false;
    Cookie cookie = magicOpen(0x410);
    if (cookie) {
        (void)magicLoad(cookie, nullptr);
        // The host library reads the file that the device path names inside the device root.
        const auto host = foundation::DeviceRoot::resolve(fullPath);
        const char* text = host ? magicFile(cookie, host->c_str()) : nullptr;
        if (!text) {
            const char* why = magicError(cookie);
            foundation::NSLog("error: %s", why ? why : "the file is outside the device");
        } else {
            std::string fileType;
            if (auto delegate = AppDelegate::sharedDelegate())
                if (auto atvc = std::dynamic_pointer_cast<AppsTableViewController>(delegate->appsTableViewController()))
                    fileType = atvc->fileType().value_or("");
            answer = !fileType.empty() && std::string_view(text).find(fileType) != std::string_view::npos;
        }
        magicClose(cookie);
    }
    (void)foundation::dlclose(library);
    return answer;
}

std::shared_ptr<DelvoApp> FileSearch::getApp(const std::string& bundleID) {
    auto frc = coreDataHelper_ ? coreDataHelper_->fetchedResultsController() : nullptr;
    if (!frc) return nullptr;
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(frc->fetchRequest()->entity());
    request->setPredicate(coredata::NSPredicate::predicateWithFormat("bundleID == %@", {bundleID}));
    std::optional<foundation::NSError> error;
    auto records = frc->managedObjectContext()->executeFetchRequestError(*request, &error);
    if (!records) {
        foundation::NSLog("Problem! %@", error ? error->description() : std::string("(null)"));
        return nullptr;
    }
    if (records->empty()) return nullptr;
    return std::dynamic_pointer_cast<DelvoApp>(records->objectAtIndex(0));
}

std::shared_ptr<DelvoApp> FileSearch::addApp(const std::string& bundleID) {
    auto frc = coreDataHelper_ ? coreDataHelper_->fetchedResultsController() : nullptr;
    auto context = coreDataHelper_ ? coreDataHelper_->managedObjectContext() : nullptr;
    if (!frc || !context || !frc->fetchRequest()->entity()) return nullptr;
    std::shared_ptr<DelvoApp> app;
    try {
        app = std::dynamic_pointer_cast<DelvoApp>(coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext(
            frc->fetchRequest()->entity()->name(), context));
    } catch (const foundation::NSException& e) {
        foundation::NSLog("Exception: %@", e.description());
        return nullptr;
    }
    if (!app) return nullptr;
    app->setBundleID(bundleID);
    app->setAppName(displayNameOf(bundleID));
    return app;
}

void FileSearch::deleteManagedObject(const std::shared_ptr<coredata::NSManagedObject>& object) {
    auto context = coreDataHelper_ ? coreDataHelper_->managedObjectContext() : nullptr;
    if (!context || !object) return;
    context->deleteObject(context->objectWithID(object->objectID()));
}

void FileSearch::saveData() {
    try {
        auto context = coreDataHelper_ ? coreDataHelper_->managedObjectContext() : nullptr;
        if (!context) return;
        std::optional<foundation::NSError> error;
        if (!context->save(&error)) {
            saveFailed_ = true;
            logError("error %@, %@", error);
        }
    } catch (const foundation::NSException& e) {
        saveFailed_ = true;
        foundation::NSLog("Caught exception %@", e.description());
    }
}

std::string FileSearch::getAppPathForDelvoFile(const std::shared_ptr<DelvoFile>& file) {
    const bool data = file->locationType() == std::optional<std::int64_t>(2);
    auto app = file->delvoApp();
    const std::string bundleID = app ? app->bundleID().value_or("") : std::string();
    const std::string path = proxyPath(bundleID, data).value_or("");
    bool system = false;
    if (al_)
        if (auto v = al_->valueForKeyForDisplayIdentifier("isSystemApplication", bundleID)) system = v->boolValue();
    std::string resolved = foundation::DeviceRoot::devicePathResolvingLinks(path);
    if (system || data || isStashPath(resolved)) return resolved;
    return NSString::stringByDeletingLastPathComponent(resolved);
}

}  // namespace delvo
