#pragma once
// A context: a scratch pad of records over a store coordinator. It registers the records it has made
// or read, keeps unsaved changes (inserted, updated, deleted) until save:, and tells its fetched-results
// controllers after its own saves and after merges.
//
// Concurrency: a confinement context (type 0) is used on one thread. A private-queue context (type 1)
// owns a serial queue: performBlock: runs a block there, performBlockAndWait: runs it there and waits (or
// at once when already there). The engine also calls a private-queue context directly from the one
// thread that owns it, which is fine as long as one thread at a time uses it. Contexts on several threads
// may share one coordinator, which serialises the store.
//
// Save: one SQLite transaction writes every change; on success the context posts
// NSManagedObjectContextDidSaveNotification on the default notification centre (object: the context;
// user information: "inserted", "updated", "deleted", each an array of the records' URIs; the records
// and their identifiers are in the ContextDidSaveNotification). On failure save: answers NO with an
// NSError and the context keeps its unsaved changes.
//
// Deleting a record applies its relationships' delete rules at once (nullify: the other side forgets
// it; cascade: the destination records are deleted too).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "coredata/CoreDataFwd.h"
#include "coredata/ManagedObjectList.h"
#include "coredata/NSManagedObject.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSError.h"
#include "foundation/NSNotificationCenter.h"

namespace coredata {

inline constexpr const char* NSManagedObjectContextDidSaveNotification = "NSManagedObjectContextDidSaveNotification";
inline constexpr const char* NSInsertedObjectsKey = "inserted";
inline constexpr const char* NSUpdatedObjectsKey = "updated";
inline constexpr const char* NSDeletedObjectsKey = "deleted";

enum class NSManagedObjectContextConcurrencyType { Confinement = 0, PrivateQueue = 1 };

// The save notification, with the saved records and their identifiers (valid on any thread).
class ContextDidSaveNotification : public foundation::NSNotification {
public:
    ContextDidSaveNotification(foundation::NotificationObject context, foundation::PlistValue::Dictionary userInfo,
                               ObjectVector inserted, ObjectVector updated, ObjectVector deleted);
    // The records, for the saving context's thread.
    const ObjectVector& insertedObjects() const { return inserted_; }
    const ObjectVector& updatedObjects() const { return updated_; }
    const ObjectVector& deletedObjects() const { return deleted_; }
    // Their identifiers (permanent), for any thread.
    using IDs = std::vector<std::shared_ptr<const NSManagedObjectID>>;
    const IDs& insertedObjectIDs() const { return insertedIDs_; }
    const IDs& updatedObjectIDs() const { return updatedIDs_; }
    const IDs& deletedObjectIDs() const { return deletedIDs_; }

private:
    ObjectVector inserted_, updated_, deleted_;
    IDs insertedIDs_, updatedIDs_, deletedIDs_;
};

class NSManagedObjectContext : public std::enable_shared_from_this<NSManagedObjectContext> {
public:
    // init: a confinement context.
    static std::shared_ptr<NSManagedObjectContext> init() {
        return initWithConcurrencyType(NSManagedObjectContextConcurrencyType::Confinement);
    }
    static std::shared_ptr<NSManagedObjectContext> initWithConcurrencyType(NSManagedObjectContextConcurrencyType type);
    ~NSManagedObjectContext();
    NSManagedObjectContext(const NSManagedObjectContext&) = delete;
    NSManagedObjectContext& operator=(const NSManagedObjectContext&) = delete;

    NSManagedObjectContextConcurrencyType concurrencyType() const { return type_; }
    const std::shared_ptr<NSPersistentStoreCoordinator>& persistentStoreCoordinator() const { return coordinator_; }
    void setPersistentStoreCoordinator(std::shared_ptr<NSPersistentStoreCoordinator> coordinator);

    // REQUIRES: a private-queue context. The block may be given the context's queue at any time later.
    void performBlock(std::function<void()> block);
    void performBlockAndWait(const std::function<void()>& block);

    // Seconds a record's values may be taken from a cache; only 0 exists here (always read from the store).
    double stalenessInterval() const { return staleness_; }
    void setStalenessInterval(double seconds) { staleness_ = seconds; }

    bool hasChanges() const { return !inserted_.empty() || !updated_.empty() || !deleted_.empty(); }
    const ObjectVector& insertedObjects() const { return inserted_; }
    const ObjectVector& updatedObjects() const { return updated_; }
    const ObjectVector& deletedObjects() const { return deleted_; }

    // insertObject: — REQUIRES: object was made for this context (NSEntityDescription inserts it).
    void insertObject(const std::shared_ptr<NSManagedObject>& object);
    // deleteObject: — marks object (and what its cascade rules reach) deleted; an inserted object simply
    // goes. Nothing for an object of another context.
    void deleteObject(const std::shared_ptr<NSManagedObject>& object);
    // save: — YES when nothing was to save or everything was written.
    [[nodiscard]] bool save(std::optional<foundation::NSError>* error);
    // executeFetchRequest:error: — the records that the request selects, unsaved changes of this
    // context included; none with *error when the request has no entity or the store cannot run it.
    std::optional<ManagedObjectList> executeFetchRequestError(const NSFetchRequest& request,
                                                              std::optional<foundation::NSError>* error);
    // countForFetchRequest:error: — the number of records the request selects.
    std::optional<std::size_t> countForFetchRequestError(const NSFetchRequest& request,
                                                         std::optional<foundation::NSError>* error);
    // objectWithID: — the registered record, or a fault for it (read on first use; a record that is not in
    // the store then has no values). REQUIRES: id is of this coordinator's model.
    std::shared_ptr<NSManagedObject> objectWithID(const std::shared_ptr<const NSManagedObjectID>& id);
    // existingObjectWithID:error: — the record with its values; none when the store has no such row.
    std::shared_ptr<NSManagedObject> existingObjectWithIDError(const std::shared_ptr<const NSManagedObjectID>& id,
                                                               std::optional<foundation::NSError>* error);
    // refreshObject:mergeChanges: with NO — forgets the record's values (and unsaved changes of it).
    void refreshObjectMergeChanges(const std::shared_ptr<NSManagedObject>& object, bool mergeChanges);
    // mergeChangesFromContextDidSaveNotification: — records updated by the other context are read again
    // on their next use, deleted ones leave this context, inserted ones are found by fetches; then the
    // fetched-results controllers of this context fetch again and tell their delegates. A notification
    // that is not a ContextDidSaveNotification changes nothing.
    void mergeChangesFromContextDidSaveNotification(const foundation::NSNotification& notification);
    // reset — forgets every record and unsaved change.
    void reset();

    // For the fetched-results controller: told after saves and merges, held weakly.
    void addChangeListener(std::weak_ptr<NSFetchedResultsController> controller);

    // The rest is for the layer's own parts.
    std::shared_ptr<NSManagedObject> registeredObject(const NSEntityDescription& entity, std::int64_t key);
    std::shared_ptr<NSManagedObject> objectForRow(const NSEntityDescription& entity, std::int64_t key,
                                                  const std::vector<foundation::PlistValue>* values);
    void loadRowsInto(const std::vector<ManagedObjectList::Row>& rows,
                      std::vector<std::shared_ptr<NSManagedObject>>& out);
    void fulfillFault(NSManagedObject& object);
    std::vector<ObjectRef> loadToMany(NSManagedObject& object, const NSRelationshipDescription& relationship);
    void noteChanged(NSManagedObject& object);
    std::shared_ptr<NSManagedObject> makeObject(const NSEntityDescription& entity);

private:
    explicit NSManagedObjectContext(NSManagedObjectContextConcurrencyType type);
    void unregister(const NSManagedObjectID& id);
    void tellListeners();
    void deleteRecursively(const std::shared_ptr<NSManagedObject>& object);
    bool validate(std::optional<foundation::NSError>* error);

    struct Key {
        const NSEntityDescription* root;
        std::int64_t pk;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.root) ^ (std::hash<std::int64_t>()(k.pk) * 31);
        }
    };

    NSManagedObjectContextConcurrencyType type_;
    dispatch::dispatch_queue_t queue_;
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator_;
    double staleness_ = 0;
    std::unordered_map<Key, std::weak_ptr<NSManagedObject>, KeyHash> registry_;
    ObjectVector inserted_, updated_, deleted_;
    std::int64_t nextTemporary_ = 1;
    std::vector<std::weak_ptr<NSFetchedResultsController>> listeners_;
};

}  // namespace coredata
