#pragma once
// The store coordinator: one model and the SQLite store added to it. Contexts on several threads share
// one coordinator; it serialises every use of the store (one connection, one lock).
//
// The store file is outside input. Adding it checks it first, read-only: a file that is not a regular
// file, not SQLite, damaged, of no version of this model, or of a version from which no mapping can be
// inferred (or a newer one) fails with an NSError and is left exactly as it was. A store of an older
// version of the model (one of the model's otherVersions) is migrated when the options ask for it: the
// rows of what both versions have are copied into a new file beside the store, which then replaces the
// store in one rename, so a process killed on the way leaves the old store whole. A missing file is
// created as an empty store. Paths are device paths; the store file is never opened through a link.
// Before the check, what stands at the names of the store's side files (journal, log, log index) that is
// no regular file is removed, the name only (a folder there fails the store), and a rollback journal left
// by a process that ended during a save is played back, as every SQLite reader would.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "coredata/CoreDataFwd.h"
#include "foundation/NSError.h"
#include "foundation/NSURL.h"
#include "foundation/PlistValue.h"

namespace coredata {

inline constexpr const char* NSSQLiteStoreType = "SQLite";
inline constexpr const char* NSMigratePersistentStoresAutomaticallyOption = "NSMigratePersistentStoresAutomaticallyOption";
inline constexpr const char* NSInferMappingModelAutomaticallyOption = "NSInferMappingModelAutomaticallyOption";

// Error codes of NSCocoaErrorDomain that the store reports.
enum NSCoreDataErrorCode : long {
    NSValidationMissingMandatoryPropertyError = 1570,
    NSFileReadCorruptFileError = 259,
    NSPersistentStoreInvalidTypeError = 134000,
    NSPersistentStoreIncompatibleVersionHashError = 134100,
    NSMigrationMissingSourceModelError = 134130,
    NSMigrationError = 134110,
    NSInferredMappingModelError = 134190,
    NSPersistentStoreSaveError = 134030,
    NSPersistentStoreOperationError = 134070,
};

class SqliteStore;

class NSPersistentStore {
public:
    const std::shared_ptr<foundation::NSURL>& URL() const { return url_; }
    explicit NSPersistentStore(std::shared_ptr<foundation::NSURL> url) : url_(std::move(url)) {}

private:
    std::shared_ptr<foundation::NSURL> url_;
};

class NSPersistentStoreCoordinator {
public:
    // initWithManagedObjectModel: — REQUIRES: model is not empty.
    explicit NSPersistentStoreCoordinator(std::shared_ptr<const NSManagedObjectModel> model);
    ~NSPersistentStoreCoordinator();
    NSPersistentStoreCoordinator(const NSPersistentStoreCoordinator&) = delete;
    NSPersistentStoreCoordinator& operator=(const NSPersistentStoreCoordinator&) = delete;

    const std::shared_ptr<const NSManagedObjectModel>& managedObjectModel() const { return model_; }

    // addPersistentStoreWithType:configuration:URL:options:error: — type NSSQLiteStoreType, no
    // configuration, a file URL. Options (booleans): NSMigratePersistentStoresAutomaticallyOption and
    // NSInferMappingModelAutomaticallyOption, both needed to migrate. None with *error on failure. One
    // store per coordinator: a second add fails.
    std::shared_ptr<NSPersistentStore> addPersistentStoreWithTypeConfigurationURLOptionsError(
        std::string_view storeType, const std::optional<std::string>& configuration,
        const std::shared_ptr<foundation::NSURL>& url, const foundation::PlistValue::Dictionary& options,
        std::optional<foundation::NSError>* error);
    // The store added, none before (or after a failed add).
    std::shared_ptr<NSPersistentStore> persistentStore() const;

    // For contexts: the store under the coordinator's lock (null when none was added).
    struct Locked {
        std::unique_lock<std::recursive_mutex> lock;
        SqliteStore* store;
    };
    Locked lockStore();

private:
    std::shared_ptr<const NSManagedObjectModel> model_;
    std::recursive_mutex mutex_;  // guards store_ and every use of its connection
    std::unique_ptr<SqliteStore> store_;
    std::shared_ptr<NSPersistentStore> storeObject_;
};

}  // namespace coredata
