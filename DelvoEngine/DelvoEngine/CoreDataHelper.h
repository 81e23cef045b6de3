#pragma once
// The engine's access to its file cache: one object-store stack (model, store coordinator, context) over
// the cache's SQLite store, plus one fetched-results query whose entity, sort keys, filter and section
// key its owner sets. Each part is made on its first read: the query's read opens the context, the
// coordinator, the model and the store in chain. A copy shares the model and the coordinator (so the
// store) and gets its own context and query.
//
// The store file: the main bundle's "CFBundleName" with "+" trimmed at both ends, then ".sqldata", in
// directoryPath. A store that cannot be opened is deleted and made anew once, with the alert "Core Data
// Error" 2.0 s later on the main run loop.
//
// A query, once built, stays: configure the helper completely before its query is first read.
//
// Thread: each helper is used from its owner's thread (the main thread for the lists, the search's
// queue for the search's helper); only _mocDidSaveNotification crosses threads, onto the main thread.
// The first read of the coordinator happens on the main thread (its alerts need it). Owned through
// std::shared_ptr.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coredata/NSFetchedResultsController.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "coredata/NSPredicate.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSURL.h"

namespace delvo {

class CoreDataHelper : public std::enable_shared_from_this<CoreDataHelper> {
public:
    // init: every property none; nothing is opened.
    static std::shared_ptr<CoreDataHelper> init() { return std::make_shared<CoreDataHelper>(); }
    CoreDataHelper() = default;

    // copy: reads this helper's directoryPath, managedObjectModel and persistentStoreCoordinator through
    // their readers (so the store opens here first) and gives them to the copy, with entityName,
    // sortKeyNamesAndSorters, sectionNameKeyPath and fetchedResultsControllerDelegate as they stand; no
    // predicate, context or query.
    std::shared_ptr<CoreDataHelper> copy();

    // The main bundle's "DelvoDataModel.momd", loaded on first read; none when it cannot be loaded.
    std::shared_ptr<coredata::NSManagedObjectModel> managedObjectModel();
    void setManagedObjectModel(std::shared_ptr<coredata::NSManagedObjectModel> m) { model_ = std::move(m); }
    // The coordinator with the store added; none (after the alert "Directory not found.") without
    // directoryPath, and the next read tries again.
    std::shared_ptr<coredata::NSPersistentStoreCoordinator> persistentStoreCoordinator();
    void setPersistentStoreCoordinator(std::shared_ptr<coredata::NSPersistentStoreCoordinator> c) { coordinator_ = std::move(c); }
    // A private-queue context from system 6.0 on (else a confinement one) over the coordinator; none
    // without a coordinator. An owner may put an existing context in.
    std::shared_ptr<coredata::NSManagedObjectContext> managedObjectContext();
    void setManagedObjectContext(std::shared_ptr<coredata::NSManagedObjectContext> c) { context_ = std::move(c); }
    // The query (batch 20, staleness 0, sorted by "queueType" first unless the section key is
    // "uppercaseFirstLetterOfName"), built and fetched once; none without context or entityName (logged
    // "entityName is null!").
    std::shared_ptr<coredata::NSFetchedResultsController> fetchedResultsController();
    void setFetchedResultsController(std::shared_ptr<coredata::NSFetchedResultsController> f) { frc_ = std::move(f); }

    const std::optional<std::string>& entityName() const { return entityName_; }
    void setEntityName(std::optional<std::string> name) { entityName_ = std::move(name); }
    // Pairs of a key path and a comparison's selector text, e.g. ("appName", "localizedCaseInsensitiveCompare:").
    const std::vector<std::pair<std::string, std::string>>& sortKeyNamesAndSorters() const { return sorters_; }
    void setSortKeyNamesAndSorters(std::vector<std::pair<std::string, std::string>> s) { sorters_ = std::move(s); }
    const std::shared_ptr<coredata::NSPredicate>& predicate() const { return predicate_; }
    void setPredicate(std::shared_ptr<coredata::NSPredicate> p) { predicate_ = std::move(p); }
    const std::optional<std::string>& sectionNameKeyPath() const { return sectionNameKeyPath_; }
    void setSectionNameKeyPath(std::optional<std::string> k) { sectionNameKeyPath_ = std::move(k); }
    // Held strongly.
    const std::shared_ptr<coredata::NSFetchedResultsControllerDelegate>& fetchedResultsControllerDelegate() const { return delegate_; }
    void setFetchedResultsControllerDelegate(std::shared_ptr<coredata::NSFetchedResultsControllerDelegate> d) { delegate_ = std::move(d); }
    // The store's folder (a file URL ending in "/").
    const std::shared_ptr<foundation::NSURL>& directoryPath() const { return directoryPath_; }
    void setDirectoryPath(std::shared_ptr<foundation::NSURL> url) { directoryPath_ = std::move(url); }

    // directoryPath = "file://localhost" + the user's Library folder + "/Caches/<bundle identifier>/".
    // The folder is made here when missing (the store cannot open without it).
    void setInitialDirectoryPath();
    // The alert "Core Data Error" with the engine text about the file cache and "OK".
    void showCoreDataError();
    // Merges a sibling context's save (same coordinator, another context) into this helper's context on
    // the main thread, waiting for it when called elsewhere; other saves are ignored.
    void _mocDidSaveNotification(const foundation::NSNotification& notification);

private:
    std::shared_ptr<coredata::NSManagedObjectModel> model_;
    std::shared_ptr<coredata::NSManagedObjectContext> context_;
    std::shared_ptr<coredata::NSPersistentStoreCoordinator> coordinator_;
    std::shared_ptr<coredata::NSFetchedResultsController> frc_;
    std::optional<std::string> entityName_;
    std::vector<std::pair<std::string, std::string>> sorters_;
    std::shared_ptr<coredata::NSPredicate> predicate_;
    std::optional<std::string> sectionNameKeyPath_;
    std::shared_ptr<coredata::NSFetchedResultsControllerDelegate> delegate_;
    std::shared_ptr<foundation::NSURL> directoryPath_;
};

}  // namespace delvo
