/*
 * Attaches one SQLite store to a model and hands it out under a lock. Adding a store checks the
 * request, resolves the path and opens the database; after that, one accessor gives the
 * descriptive store object and the other the working store, both behind the same mutex. A failed
 * attempt keeps nothing, so another may follow.
 */
#include "coredata/NSPersistentStoreCoordinator.h"

#include "SqliteStore.h"
#include "coredata/NSManagedObjectModel.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"

namespace coredata {

using foundation::NSError;

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(std::shared_ptr<const NSManagedObjectModel> model)
    : model_(std::move(model)) {}

NSPersistentStoreCoordinator::~NSPersistentStoreCoordinator() = default;

std::shared_ptr<NSPersistentStore> NSPersistentStoreCoordinator::addPersistentStoreWithTypeConfigurationURLOptionsError(
    std::string_view storeType, const std::optional<std::string>& configuration, const std::shared_ptr<foundation::NSURL>& url,
    const foundation::PlistValue::Dictionary& options, std::optional<NSError>* error) {
    auto fail = [&](long code, std::string why) -> std::shared_ptr<NSPersistentStore> {
        if (error) {
            NSError e;
            e.domain = foundation::NSCocoaErrorDomain;
            e.code = code;
            e.localizedDescription = std::move(why);
            if (url) e.userInfo["NSStoreURL"] = url->absoluteString();
            *error = e;
        }
        return nullptr;
    };
    if (storeType != NSSQLiteStoreType) return fail(NSPersistentStoreInvalidTypeError, "Unknown store type.");
    if (configuration) return fail(NSPersistentStoreInvalidTypeError, "The model has no configurations.");
    if (!url || !url->isFileURL() || url->path().empty()) return fail(NSPersistentStoreInvalidTypeError, "The store URL is not a file URL.");
    // Held from the check of store_ until it is set, so two threads cannot both find the place
    // empty and open a store.
    std::lock_guard lock(mutex_);
    if (store_) return fail(NSPersistentStoreOperationError, "The coordinator already has a store.");
    const std::string path = url->path();
    // The store is written, so neither its folder nor its name is reached through a link (the device
    // root's own aliases aside).
    auto parts = foundation::DeviceFiles::splitLast(path);
    int err = 0;
    if (!parts || !foundation::DeviceFolder::open(parts->first, false, &err))
        return fail(NSPersistentStoreOperationError, "The store's folder cannot be reached without following a link.");
    auto host = foundation::DeviceRoot::resolve(path, false);
    if (!host) return fail(NSPersistentStoreOperationError, "The store path cannot be resolved in the device root.");
    auto option = [&](const char* key) {
        auto it = options.find(key);
        return it != options.end() && it->second.boolValue();
    };
    // Migration needs both options present and true; an absent one counts as false.
    const bool migrate = option(NSMigratePersistentStoresAutomaticallyOption) && option(NSInferMappingModelAutomaticallyOption);
    // error is handed on directly, so a failed open returns null without going through fail.
    auto store = SqliteStore::open(model_, *host, path, migrate, error);
    if (!store) return nullptr;
    // Both members are set under the same lock, so other threads see either neither or both.
    store_ = std::move(store);
    storeObject_ = std::make_shared<NSPersistentStore>(url);
    return storeObject_;
}

std::shared_ptr<NSPersistentStore> NSPersistentStoreCoordinator::persistentStore() const {
    // The method is const and the mutex is not declared mutable, hence the cast.
    std::lock_guard lock(const_cast<std::recursive_mutex&>(mutex_));
    return storeObject_;
}

// The lock travels inside the returned value, so the store pointer should be used only while that
// value lives. The pointer is null until a store has been added.
NSPersistentStoreCoordinator::Locked NSPersistentStoreCoordinator::lockStore() {
    std::unique_lock lock(mutex_);
    SqliteStore* s = store_.get();
    return Locked{std::move(lock), s};
}

}  // namespace coredata
