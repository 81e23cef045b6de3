/*
 * Keeps one live record per stored row, collects unsaved edits, and moves both between memory and
 * a SQLite store. A weak registry, keyed by root entity and primary key, hands back the same
 * instance for the same row, while strong lists hold inserted, updated and deleted records until a
 * save or reset. Reads create faults or fill them through ContextAccess, and fetches lay the
 * pending lists over what the store returns. A save validates, gives out keys, writes in one
 * transaction, swaps temporary IDs for permanent ones, then posts a notification that other
 * contexts can merge. Store work needs a coordinator and takes the store through lockStore.
 */
#include "coredata/NSManagedObjectContext.h"

#include <algorithm>
#include <map>
#include <set>

#include "SqliteStore.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSFetchedResultsController.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSException.h"

namespace coredata {

using foundation::NSError;
using foundation::PlistValue;

namespace {

NSError storeError(long code, std::string description) {
    NSError e;
    e.domain = foundation::NSCocoaErrorDomain;
    e.code = code;
    e.localizedDescription = std::move(description);
    return e;
}

// Matches by address, removes repeated entries too, and does nothing when the record is absent, so
// callers need not check first.
void removeFrom(ObjectVector& list, const NSManagedObject* o) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& x) { return x.get() == o; }), list.end());
}

// The registry holds its records weakly, and an entry outlives its record until the same row is
// fetched again or the context saves: a long-lived context that only reads (the main one, over a cache of
// many thousands of records) would keep an entry for every record it ever read. So the entries of gone
// records are dropped whenever the table is full; when that frees less than a quarter, the table grows,
// so that a sweep comes only after a quarter of its entries were added.
template <typename Registry>
void dropGoneBeforeGrowth(Registry& registry) {
    // A lambda, not a stored number, because the bucket count may change. With 8 buckets and a
    // load factor of 1, adding a ninth entry starts a sweep; if more than 6 entries survive it,
    // the table is rehashed to at least 16 buckets.
    const auto capacity = [&] { return registry.max_load_factor() * static_cast<float>(registry.bucket_count()); };
    if (static_cast<float>(registry.size() + 1) <= capacity()) return;
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    if (static_cast<float>(registry.size()) > 0.75F * capacity()) registry.rehash(registry.bucket_count() * 2);
}

PlistValue::Array uris(const ContextDidSaveNotification::IDs& ids) {
    PlistValue::Array out;
    for (auto& id : ids) out.emplace_back(id->URIRepresentation());
    return out;
}

ContextDidSaveNotification::IDs idsOf(const ObjectVector& objects) {
    ContextDidSaveNotification::IDs out;
    for (auto& o : objects) out.push_back(o->objectID());
    return out;
}

// Entity numbers start at 1, so number 1 is the first entity in the model. Zero, negative and too
// large numbers give null, which fill treats as no link.
const NSEntityDescription* entityByNumber(const NSManagedObjectModel& model, long long number) {
    const auto& e = model.entities();
    if (number < 1 || number > static_cast<long long>(e.size())) return nullptr;
    return e[static_cast<std::size_t>(number - 1)].get();
}

}  // namespace

// The context's hands on an object's insides.
class ContextAccess {
public:
    // Relies on values standing in the same order as the entity's properties, since one index
    // serves both. To-many slots are only emptied here, because a row does not carry them;
    // loadToMany builds them. If the row is shorter than the slots, the remaining slots stay as
    // they were.
    static void fill(NSManagedObject& o, const RowValues& values) {
        const auto& model = o.entity().managedObjectModel();
        for (std::size_t i = 0; i < o.slots_.size() && i < values.size(); ++i) {
            auto& slot = o.slots_[i];
            const auto* p = o.entity().properties()[i];
            if (auto* r = dynamic_cast<const NSRelationshipDescription*>(p)) {
                slot.toMany.reset();
                slot.toOne.reset();
                if (r->isToMany()) continue;
                // A to-one link is stored as a pair of primary key and entity number, so [41, 3]
                // means key 41 in the third entity. The link stays empty if the pair is malformed
                // or its entity does not fit the relationship's destination. Only the ID is set;
                // the target record is not looked up.
                if (auto* a = values[i].asArray(); a && a->size() == 2) {
                    auto* dest = entityByNumber(model, (*a)[1].integerValue());
                    if (dest && dest->isKindOfEntity(*r->destinationEntity()))
                        slot.toOne = ObjectRef{std::make_shared<NSManagedObjectID>(dest, (*a)[0].integerValue(), false), {}};
                }
            } else {
                slot.attribute = values[i];
            }
        }
        o.fault_ = false;
    }
    // Drops values and links but leaves the inserted, updated and deleted flags alone, so callers
    // must settle those and the pending lists themselves.
    static void clear(NSManagedObject& o) {
        for (auto& s : o.slots_) s = {};
        o.fault_ = true;
    }
    // Builds the inverse of what fill reads, one value for each property. To-many relationships,
    // unset links and links to deleted records stay null. Links between records saved together are
    // resolved through newKeys, so that map must be complete before the first row is built,
    // whichever side of the link comes first.
    static RowValues rowOf(NSManagedObject& o, const std::map<const NSManagedObject*, std::int64_t>& newKeys) {
        RowValues out(o.slots_.size());
        for (std::size_t i = 0; i < o.slots_.size(); ++i) {
            const auto* p = o.entity().properties()[i];
            auto* r = dynamic_cast<const NSRelationshipDescription*>(p);
            if (!r) {
                out[i] = o.slots_[i].attribute;
                continue;
            }
            if (r->isToMany() || !o.slots_[i].toOne) continue;
            auto& ref = *o.slots_[i].toOne;
            auto target = ref.object.lock();
            if (target && target->isDeleted()) continue;
            std::int64_t key = 0;
            if (ref.id && !ref.id->isTemporaryID()) key = ref.id->primaryKey();
            else if (target) {
                auto it = newKeys.find(target.get());
                if (it == newKeys.end()) continue;  // a record that is not being saved: no link
                key = it->second;
            }
            // The live target's own entity is preferred to the one in the ID, and its number is
            // stored beside the key so that fill can name the right entity on reading.
            const NSEntityDescription& dest = target ? target->entity() : ref.id->entity();
            out[i] = PlistValue(PlistValue::Array{PlistValue(static_cast<long long>(key)), PlistValue(dest.entityNumber())});
        }
        return out;
    }
    // The lookup goes by the address of the old ID object, not by its value, so it reaches links
    // that share the very ID instance the record had before the save.
    static void remap(NSManagedObject& o, const std::map<const NSManagedObjectID*, std::shared_ptr<const NSManagedObjectID>>& ids) {
        for (auto& s : o.slots_) {
            if (s.toOne) {
                auto it = ids.find(s.toOne->id.get());
                if (it != ids.end()) s.toOne->id = it->second;
            }
            if (s.toMany)
                for (auto& ref : *s.toMany) {
                    auto it = ids.find(ref.id.get());
                    if (it != ids.end()) ref.id = it->second;
                }
        }
    }
    // An absent list differs from an empty one: absent means the members are not known and must be
    // loaded, while empty is a known answer.
    static void forgetToMany(NSManagedObject& o) {
        for (auto& s : o.slots_) s.toMany.reset();
    }
    static std::vector<NSManagedObject::Slot>& slots(NSManagedObject& o) { return o.slots_; }
    static void setID(NSManagedObject& o, std::shared_ptr<const NSManagedObjectID> id) { o.objectID_ = std::move(id); }
    static void setFault(NSManagedObject& o, bool f) { o.fault_ = f; }
    static void setInserted(NSManagedObject& o, bool f) { o.inserted_ = f; }
    static void setDeleted(NSManagedObject& o, bool f) { o.deleted_ = f; }
    static void setUpdated(NSManagedObject& o, bool f) { o.updated_ = f; }
};

// The ID lists are built from the members because the parameters have already been moved from. C++
// initialises members in declaration order, so the three object lists must stay declared before
// the three ID lists.
ContextDidSaveNotification::ContextDidSaveNotification(foundation::NotificationObject context, PlistValue::Dictionary userInfo,
                                                       ObjectVector inserted, ObjectVector updated, ObjectVector deleted)
    : NSNotification(NSManagedObjectContextDidSaveNotification, std::move(context), std::move(userInfo)),
      inserted_(std::move(inserted)),
      updated_(std::move(updated)),
      deleted_(std::move(deleted)),
      insertedIDs_(idsOf(inserted_)),
      updatedIDs_(idsOf(updated_)),
      deletedIDs_(idsOf(deleted_)) {}

// Only the private queue type gets a queue. For other types queue_ stays empty, and the perform
// methods run their block directly on the caller's thread.
NSManagedObjectContext::NSManagedObjectContext(NSManagedObjectContextConcurrencyType type) : type_(type) {
    if (type == NSManagedObjectContextConcurrencyType::PrivateQueue) queue_ = dispatch::dispatch_queue_create("NSManagedObjectContext");
}

// Several methods call shared_from_this or weak_from_this, which need an owning shared_ptr; this
// factory provides one from the start.
std::shared_ptr<NSManagedObjectContext> NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContextConcurrencyType type) {
    return std::shared_ptr<NSManagedObjectContext>(new NSManagedObjectContext(type));
}

NSManagedObjectContext::~NSManagedObjectContext() = default;

void NSManagedObjectContext::setPersistentStoreCoordinator(std::shared_ptr<NSPersistentStoreCoordinator> coordinator) {
    coordinator_ = std::move(coordinator);
}

void NSManagedObjectContext::performBlock(std::function<void()> block) {
    if (!queue_) {
        block();
        return;
    }
    // Capturing self keeps the context alive until the block has run, even if the caller lets go
    // of it at once.
    dispatch::dispatch_async(queue_, [self = shared_from_this(), block = std::move(block)] { block(); });
}

void NSManagedObjectContext::performBlockAndWait(const std::function<void()>& block) {
    // A caller already on this context's queue runs the block in place, since a synchronous
    // dispatch to the serial queue it occupies would wait on itself forever.
    if (!queue_ || dispatch::dispatch_get_current_queue() == queue_) {
        block();
        return;
    }
    dispatch::dispatch_sync(queue_, block);
}

// The new record gets a temporary ID from a per-context counter and is held only in inserted_. It
// enters the registry at save, once it has a real key, which is why objectWithID searches
// inserted_ for temporary IDs.
void NSManagedObjectContext::insertObject(const std::shared_ptr<NSManagedObject>& object) {
    if (!object || object->isInserted()) return;
    ContextAccess::setID(*object, std::make_shared<NSManagedObjectID>(&object->entity(), nextTemporary_++, true));
    ContextAccess::setInserted(*object, true);
    ContextAccess::setFault(*object, false);
    auto& slots = ContextAccess::slots(*object);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Attributes start at their defaults. To-many slots get a present but empty list, because
        // a record with no row has nothing to load; for a to-one slot this list has no bearing,
        // and its link stays unset.
        if (auto* a = dynamic_cast<const NSAttributeDescription*>(object->entity().properties()[i])) slots[i].attribute = a->defaultValue();
        else slots[i].toMany = std::vector<ObjectRef>{};
    }
    inserted_.push_back(object);
}

void NSManagedObjectContext::noteChanged(NSManagedObject& object) { updated_.push_back(object.shared_from_this()); }

void NSManagedObjectContext::deleteObject(const std::shared_ptr<NSManagedObject>& object) {
    if (!object || object->managedObjectContext().get() != this || object->isDeleted()) return;
    deleteRecursively(object);
}

// A record that was never saved just leaves inserted_, so the store is not told of it; a saved one
// goes to deleted_. Either way it also leaves updated_, which keeps the save from writing a row it
// is about to delete.
void NSManagedObjectContext::deleteRecursively(const std::shared_ptr<NSManagedObject>& object) {
    object->willAccessValueForKey("");
    if (object->isInserted()) {
        removeFrom(inserted_, object.get());
        ContextAccess::setInserted(*object, false);
    } else {
        deleted_.push_back(object);
    }
    if (object->isUpdated()) {
        removeFrom(updated_, object.get());
        ContextAccess::setUpdated(*object, false);
    }
    // Must be set before the relationships are walked, as it is what ends cycles. If A cascades to
    // B and B back to A, the walk from B finds A already deleted and skips it.
    ContextAccess::setDeleted(*object, true);
    const auto& props = object->entity().properties();
    for (std::size_t i = 0; i < props.size(); ++i) {
        auto* r = dynamic_cast<const NSRelationshipDescription*>(props[i]);
        if (!r || r->deleteRule() == NSDeleteRule::NoAction) continue;
        // The targets are copied into a local list, since clearing inverses below can change the
        // relationship's own set during the loop.
        ObjectVector targets;
        Value v = object->primitiveValueForKey(r->name());
        if (r->isToMany()) targets = v.objects();
        else if (auto t = v.object()) targets.push_back(t);
        for (auto& t : targets) {
            if (t->isDeleted()) continue;
            if (r->deleteRule() == NSDeleteRule::Cascade) {
                deleteRecursively(t);
            } else if (auto* inv = r->inverseRelationship()) {
                if (inv->isToMany()) t->mutableSetValueForKey(inv->name()).removeObject(object);
                else if (t->primitiveValueForKey(inv->name()).object() == object) t->setValueForKey(Value(), inv->name());
            }
        }
    }
}

// Stops at the first missing value, looking at inserted records before updated ones. Deleted
// records are not checked, because no row is written for them.
bool NSManagedObjectContext::validate(std::optional<NSError>* error) {
    for (const ObjectVector* list : {&inserted_, &updated_})
        for (auto& o : *list) {
            const auto& props = o->entity().properties();
            auto& slots = ContextAccess::slots(*o);
            for (std::size_t i = 0; i < props.size(); ++i) {
                if (props[i]->isOptional()) continue;
                auto* r = dynamic_cast<const NSRelationshipDescription*>(props[i]);
                // A to-many relationship is never counted as missing, even when empty. A to-one
                // needs a link, and an attribute needs a value that is not null.
                bool missing = r ? (!r->isToMany() && !slots[i].toOne) : slots[i].attribute.isNull();
                if (missing) {
                    if (error) {
                        NSError e = storeError(NSValidationMissingMandatoryPropertyError, props[i]->name() + " is a required value.");
                        e.userInfo["NSValidationErrorKey"] = props[i]->name();
                        e.userInfo["NSValidationErrorObject"] = o->description();
                        *error = e;
                    }
                    return false;
                }
            }
        }
    return true;
}

bool NSManagedObjectContext::save(std::optional<NSError>* error) {
    if (!hasChanges()) return true;
    if (!coordinator_) {
        if (error) *error = storeError(NSPersistentStoreSaveError, "This NSManagedObjectContext has no persistent store coordinator.");
        return false;
    }
    if (!validate(error)) return false;
    // Maps each temporary ID's address to its permanent replacement. It is declared outside the
    // block below because links are remapped after the store handle has been released.
    std::map<const NSManagedObjectID*, std::shared_ptr<const NSManagedObjectID>> newIDs;
    {
        auto locked = coordinator_->lockStore();
        if (!locked.store) {
            if (error) *error = storeError(NSPersistentStoreSaveError, "This NSPersistentStoreCoordinator has no persistent stores. It cannot perform a save operation.");
            return false;
        }
        SqliteStore& store = *locked.store;
        if (!store.begin(error)) return false;
        // Keys are handed out per root entity, since a whole inheritance tree shares one key
        // space; the registry key uses the root for the same reason.
        std::map<const NSEntityDescription*, std::vector<NSManagedObject*>> byRoot;
        for (auto& o : inserted_) byRoot[&o->entity().rootEntity()].push_back(o.get());
        std::map<const NSManagedObject*, std::int64_t> newKeys;
        for (auto& [root, objects] : byRoot) {
            auto first = store.allocateKeys(*root, static_cast<std::int64_t>(objects.size()));
            if (!first) {
                store.rollback();
                if (error) *error = storeError(NSPersistentStoreSaveError, "The store cannot give keys to new records.");
                return false;
            }
            // Each group receives a consecutive run: if the first key is 41 and three records are
            // new, they get 41, 42 and 43.
            for (std::size_t i = 0; i < objects.size(); ++i) newKeys[objects[i]] = *first + static_cast<std::int64_t>(i);
        }
        std::vector<RowValues> rows;
        // The Write entries keep pointers into rows, so the vector must not reallocate while it
        // fills. The reserved size covers one row for each inserted and updated record; adding
        // another source of rows means raising it.
        rows.reserve(inserted_.size() + updated_.size());
        std::vector<SqliteStore::Write> inserts, updates;
        for (auto& o : inserted_) {
            rows.push_back(ContextAccess::rowOf(*o, newKeys));
            inserts.push_back({&o->entity(), newKeys[o.get()], &rows.back()});
        }
        for (auto& o : updated_) {
            if (!o->objectID() || o->objectID()->isTemporaryID()) continue;
            rows.push_back(ContextAccess::rowOf(*o, newKeys));
            updates.push_back({&o->entity(), o->objectID()->primaryKey(), &rows.back()});
        }
        std::vector<std::pair<const NSEntityDescription*, std::int64_t>> deletes;
        for (auto& o : deleted_)
            if (o->objectID() && !o->objectID()->isTemporaryID()) deletes.emplace_back(&o->entity(), o->objectID()->primaryKey());
        if (!store.write(inserts, updates, deletes, error)) {
            store.rollback();
            return false;
        }
        if (!store.commit(error)) return false;
        // Records change only after the commit has succeeded. Until then they keep their temporary
        // IDs and inserted flags, so a failed write leaves them pending and the save can be tried
        // again.
        for (auto& o : inserted_) {
            auto id = std::make_shared<NSManagedObjectID>(&o->entity(), newKeys[o.get()], false);
            newIDs[o->objectID().get()] = id;
            ContextAccess::setID(*o, id);
            ContextAccess::setInserted(*o, false);
            dropGoneBeforeGrowth(registry_);
            registry_[Key{&o->entity().rootEntity(), id->primaryKey()}] = o;
        }
    }
    // Runs after the new records have been registered, so links among them are remapped too. The
    // same pass drops entries whose records are gone.
    for (auto it = registry_.begin(); it != registry_.end();) {
        auto o = it->second.lock();
        if (!o) {
            it = registry_.erase(it);
            continue;
        }
        if (!newIDs.empty()) ContextAccess::remap(*o, newIDs);
        ++it;
    }
    for (auto& o : updated_) ContextAccess::setUpdated(*o, false);
    for (auto& o : deleted_)
        if (o->objectID()) unregister(*o->objectID());
    // The pending lists are emptied before anyone is told, so observers and listeners find a
    // context without the changes just saved.
    ObjectVector inserted, updated, deleted;
    inserted.swap(inserted_);
    deleted.swap(deleted_);
    for (auto& o : updated_)
        if (!o->isDeleted()) updated.push_back(o);
    updated_.clear();
    // Taken after the permanent IDs were set, so the notification carries IDs that mean something
    // to other contexts, and before the lists are moved into it.
    auto ins = idsOf(inserted), upd = idsOf(updated), del = idsOf(deleted);
    PlistValue::Dictionary info{{NSInsertedObjectsKey, uris(ins)}, {NSUpdatedObjectsKey, uris(upd)}, {NSDeletedObjectsKey, uris(del)}};
    ContextDidSaveNotification n(foundation::NotificationObject(shared_from_this()), std::move(info), std::move(inserted),
                                 std::move(updated), std::move(deleted));
    foundation::NSNotificationCenter::defaultCenter().postNotification(n);
    tellListeners();
    return true;
}

void NSManagedObjectContext::unregister(const NSManagedObjectID& id) {
    if (id.isTemporaryID()) return;
    registry_.erase(Key{&id.entity().rootEntity(), id.primaryKey()});
}

// Also drops the entry if its record is gone, so it must not be called while iterating over
// registry_.
std::shared_ptr<NSManagedObject> NSManagedObjectContext::registeredObject(const NSEntityDescription& entity, std::int64_t key) {
    auto it = registry_.find(Key{&entity.rootEntity(), key});
    if (it == registry_.end()) return nullptr;
    auto o = it->second.lock();
    if (!o) registry_.erase(it);
    return o;
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::objectForRow(const NSEntityDescription& entity, std::int64_t key,
                                                                      const std::vector<PlistValue>* values) {
    auto o = registeredObject(entity, key);
    if (!o) {
        o = makeObject(entity);
        ContextAccess::setID(*o, std::make_shared<NSManagedObjectID>(&entity, key, false));
        ContextAccess::setFault(*o, true);
        dropGoneBeforeGrowth(registry_);
        registry_[Key{&entity.rootEntity(), key}] = o;
    }
    // Values go only into a fault. A record that is already loaded keeps what it has, so a fetch
    // cannot overwrite unsaved edits.
    if (values && o->isFault()) ContextAccess::fill(*o, *values);
    return o;
}

// Temporary IDs match by ID instance. For a permanent ID this does not ask the store: it may
// return a fault for a row that does not exist, which existingObjectWithIDError goes on to check.
std::shared_ptr<NSManagedObject> NSManagedObjectContext::objectWithID(const std::shared_ptr<const NSManagedObjectID>& id) {
    if (!id) return nullptr;
    if (id->isTemporaryID()) {
        for (auto& o : inserted_)
            if (o->objectID() == id) return o;
        return nullptr;
    }
    return objectForRow(id->entity(), id->primaryKey(), nullptr);
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::existingObjectWithIDError(const std::shared_ptr<const NSManagedObjectID>& id,
                                                                                   std::optional<NSError>* error) {
    auto o = objectWithID(id);
    if (!o) {
        if (error) *error = storeError(133000, "The object does not exist.");
        return nullptr;
    }
    // A record that is already loaded is accepted without a read. For a fault, a one-row load
    // fills the registered instance, and one that is still a fault afterwards means no row was
    // found.
    if (o->isFault()) {
        std::vector<std::shared_ptr<NSManagedObject>> out;
        loadRowsInto({{&id->entity(), id->primaryKey()}}, out);
        if (out.empty() || !out[0] || out[0]->isFault()) {
            if (error) *error = storeError(133000, "The object's row is not in the store.");
            return nullptr;
        }
    }
    return o;
}

// The output lines up with rows by index, and null marks a row that could not be read. For keys 5,
// 7 and 9, with 7 already loaded and 9 gone from the store, only 5 and 9 are read and the result
// is record 5, record 7, null.
void NSManagedObjectContext::loadRowsInto(const std::vector<ManagedObjectList::Row>& rows,
                                          std::vector<std::shared_ptr<NSManagedObject>>& out) {
    out.assign(rows.size(), nullptr);
    std::map<const NSEntityDescription*, std::vector<std::int64_t>> wanted;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto o = registeredObject(*rows[i].entity, rows[i].key);
        if (o && !o->isFault()) out[i] = o;
        else wanted[&rows[i].entity->rootEntity()].push_back(rows[i].key);
    }
    if (wanted.empty() || !coordinator_) return;
    auto locked = coordinator_->lockStore();
    if (!locked.store) return;
    for (auto& [root, keys] : wanted) {
        auto found = locked.store->readRows(*root, keys, nullptr);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (out[i] || &rows[i].entity->rootEntity() != root) continue;
            auto it = found.find(rows[i].key);
            if (it == found.end()) continue;
            // Uses the entity reported by the store, which may be a different one in the same tree
            // from the one asked for.
            out[i] = objectForRow(*it->second.first, rows[i].key, &it->second.second);
        }
    }
}

void NSManagedObjectContext::fulfillFault(NSManagedObject& object) {
    // Cleared before the early returns, so a record with no coordinator, store or row also ends as
    // a non-fault, with its slots as they stand.
    ContextAccess::setFault(object, false);
    if (!coordinator_ || !object.objectID() || object.objectID()->isTemporaryID()) return;
    auto locked = coordinator_->lockStore();
    if (!locked.store) return;
    auto found = locked.store->readRows(object.entity().rootEntity(), {object.objectID()->primaryKey()}, nullptr);
    auto it = found.find(object.objectID()->primaryKey());
    // A row that is gone (deleted by another context) leaves the record without values.
    if (it != found.end() && it->second.first == &object.entity()) ContextAccess::fill(object, it->second.second);
}

// Starts from the stored members and corrects them by the to-one inverse of pending records. If
// the store lists 1 and 2, but 2 was moved elsewhere and new record 3 points here, the result is 1
// and 3.
std::vector<ObjectRef> NSManagedObjectContext::loadToMany(NSManagedObject& object, const NSRelationshipDescription& relationship) {
    std::vector<ObjectRef> refs;
    const auto& id = object.objectID();
    if (coordinator_ && id && !id->isTemporaryID()) {
        auto locked = coordinator_->lockStore();
        if (locked.store)
            if (auto rows = locked.store->toManyRows(relationship, id->primaryKey()))
                for (auto& r : *rows) refs.push_back(ObjectRef{std::make_shared<NSManagedObjectID>(r.entity, r.key, false), registeredObject(*r.entity, r.key)});
    }
    // Unsaved changes of this context count as they stand.
    const NSRelationshipDescription* inverse = relationship.inverseRelationship();
    // Compares live instances when the reference has one, and falls back to IDs for members that
    // are not in memory.
    auto isSame = [&](const ObjectRef& ref, const NSManagedObject& o) {
        if (auto x = ref.object.lock()) return x.get() == &o;
        return ref.id && o.objectID() && ref.id->isEqual(*o.objectID());
    };
    for (const ObjectVector* list : {&inserted_, &updated_})
        for (auto& o : *list) {
            // Faults are skipped because their slots hold no values: an empty link would look like
            // a move away and drop a valid member.
            if (!o->entity().isKindOfEntity(*relationship.destinationEntity()) || o->isFault()) continue;
            auto& slot = ContextAccess::slots(*o)[*o->entity().indexOfProperty(inverse->name())];
            bool pointsHere = slot.toOne && isSame(*slot.toOne, object);
            auto at = std::find_if(refs.begin(), refs.end(), [&](const ObjectRef& r) { return isSame(r, *o); });
            if (pointsHere && at == refs.end()) refs.push_back(ObjectRef{o->objectID(), o});
            if (!pointsHere && at != refs.end()) refs.erase(at);
        }
    for (auto& o : deleted_) {
        auto at = std::find_if(refs.begin(), refs.end(), [&](const ObjectRef& r) { return isSame(r, *o); });
        if (at != refs.end()) refs.erase(at);
    }
    return refs;
}

std::optional<ManagedObjectList> NSManagedObjectContext::executeFetchRequestError(const NSFetchRequest& request,
                                                                                 std::optional<NSError>* error) {
    if (!request.entity()) {
        if (error) *error = storeError(NSPersistentStoreOperationError, "A fetch request must have an entity.");
        return std::nullopt;
    }
    if (!coordinator_) {
        if (error) *error = storeError(NSPersistentStoreOperationError, "This context has no persistent store coordinator.");
        return std::nullopt;
    }
    std::optional<SqliteStore::FetchResult> result;
    {
        // The handle lives only in this block, as loadRowsInto takes the store again further down.
        auto locked = coordinator_->lockStore();
        if (!locked.store) {
            if (error) *error = storeError(NSPersistentStoreOperationError, "This NSPersistentStoreCoordinator has no persistent stores. It cannot perform a fetch.");
            return std::nullopt;
        }
        result = locked.store->fetch(request, nullptr, nullptr, error);
    }
    if (!result) return std::nullopt;
    auto relevant = [&](const ObjectVector& list) {
        return std::any_of(list.begin(), list.end(), [&](auto& o) { return o->entity().isKindOfEntity(*request.entity()); });
    };
    // With no pending change to this entity or its subentities, the store's own order and matches
    // stand, so rows can be returned without loading the records. Otherwise every row is loaded
    // and filtered in memory.
    if (result->sortedInStore && !relevant(inserted_) && !relevant(updated_) && !relevant(deleted_))
        return ManagedObjectList(weak_from_this(), std::move(result->rows), request.fetchBatchSize());
    try {
        std::vector<std::shared_ptr<NSManagedObject>> objects;
        loadRowsInto(result->rows.all(), objects);
        std::erase_if(objects, [](auto& o) { return !o || o->isDeleted(); });
        auto matches = [&](NSManagedObject& o) { return !request.predicate() || request.predicate()->evaluateWithObject(o); };
        // The store matched these on their saved values, so edited records must be tested again.
        // The loop below does the opposite and adds pending records that match only by their
        // unsaved values.
        std::erase_if(objects, [&](auto& o) { return o->isUpdated() && !matches(*o); });
        for (const ObjectVector* list : {&updated_, &inserted_})
            for (auto& o : *list) {
                if (!o->entity().isKindOfEntity(*request.entity()) || o->isDeleted() || !matches(*o)) continue;
                if (std::find(objects.begin(), objects.end(), o) == objects.end()) objects.push_back(o);
            }
        // Descriptors are tried in order until one tells the two records apart. Full ties keep
        // their earlier order, with store results before added pending records.
        std::stable_sort(objects.begin(), objects.end(), [&](auto& a, auto& b) {
            for (auto& s : request.sortDescriptors()) {
                auto r = s->compareObjectToObject(*a, *b);
                if (r != foundation::NSComparisonResult::Same) return r == foundation::NSComparisonResult::Ascending;
            }
            return false;
        });
        return ManagedObjectList(std::move(objects));
    } catch (const foundation::NSException& e) {
        // Evaluating the predicate or comparing values may throw; callers get an error and no list
        // instead of the exception.
        if (error) *error = storeError(NSPersistentStoreOperationError, e.reason());
        return std::nullopt;
    }
}

// Goes through the full fetch, so unsaved changes count too, at the cost of loading the records
// whenever the fetch has to work in memory.
std::optional<std::size_t> NSManagedObjectContext::countForFetchRequestError(const NSFetchRequest& request,
                                                                            std::optional<NSError>* error) {
    auto list = executeFetchRequestError(request, error);
    if (!list) return std::nullopt;
    return list->count();
}

// Throws away unsaved edits and turns the record back into a fault. Inserted records are left
// alone, as they have no row to be read from again.
void NSManagedObjectContext::refreshObjectMergeChanges(const std::shared_ptr<NSManagedObject>& object, bool) {
    if (!object || object->isInserted() || !object->objectID()) return;
    if (object->isUpdated()) {
        removeFrom(updated_, object.get());
        ContextAccess::setUpdated(*object, false);
    }
    ContextAccess::clear(*object);
}

void NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(const foundation::NSNotification& notification) {
    auto* n = dynamic_cast<const ContextDidSaveNotification*>(&notification);
    if (!n) return;
    for (auto& id : n->updatedObjectIDs()) {
        auto o = registeredObject(id->entity(), id->primaryKey());
        // Only records without local changes become faults; locally edited ones keep their values.
        // IDs of records not in memory need no work, as a later read gets the new row.
        if (o && !o->hasChanges()) ContextAccess::clear(*o);
    }
    for (auto& id : n->deletedObjectIDs()) {
        auto o = registeredObject(id->entity(), id->primaryKey());
        if (!o) continue;
        unregister(*id);
        removeFrom(updated_, o.get());
        ContextAccess::setUpdated(*o, false);
        // The record is marked deleted but not added to deleted_, because the other context has
        // already removed the row and this one must not write that deletion again.
        ContextAccess::setDeleted(*o, true);
    }
    // Sets that another context changed are read again when next asked for.
    for (auto& [key, weak] : registry_)
        if (auto o = weak.lock(); o && !o->hasChanges()) ContextAccess::forgetToMany(*o);
    tellListeners();
}

// Records still held by callers become faults and lose their registry entry, so a later fetch of
// the same row creates a new instance.
void NSManagedObjectContext::reset() {
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    for (auto& [key, weak] : registry_)
        if (auto o = weak.lock()) ContextAccess::clear(*o);
    registry_.clear();
}

void NSManagedObjectContext::addChangeListener(std::weak_ptr<NSFetchedResultsController> controller) {
    listeners_.push_back(std::move(controller));
}

void NSManagedObjectContext::tellListeners() {
    // Listeners are gathered as strong references first, so each stays alive through its call, and
    // a callback that adds a listener does not disturb the loop.
    std::vector<std::shared_ptr<NSFetchedResultsController>> alive;
    std::erase_if(listeners_, [](auto& w) { return w.expired(); });
    for (auto& w : listeners_)
        if (auto c = w.lock()) alive.push_back(c);
    for (auto& c : alive) c->contextDidChange();
}

}  // namespace coredata
