#pragma once
// A record of the object store: an instance of an entity that belongs to one context. Made only by the
// context (inserting a new object, fetching, objectWithID:); shared as std::shared_ptr. Subclasses named
// by an entity's class name are made through registerClass().
//
// Key-value access: valueForKey: reads an attribute (a property-list value), a to-one relationship (the
// object) or a to-many one (the set); then a derived key registered with registerDerivedKey(); "self"
// is the object. Any other key raises the platform's exception NSUndefinedKeyException. setValueForKey
// writes attributes and relationships, keeping the inverse relationship in step. valueForKeyPath:
// follows to-one steps ("id3tag.album") and counts a to-many one ("delvoFiles.@count").
//
// Faults: an object made by a fetch with a batch size or by objectWithID: holds no values until one is
// read; then its row is read from the store (the context's staleness interval is 0: no row cache).
//
// Thread: an object is used on its context's thread (or queue), like the context itself.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coredata/CoreDataFwd.h"
#include "coredata/Value.h"
#include "foundation/NSString.h"

namespace coredata {

// A key observer's registration; the observer is no longer told once the token is destroyed. Move-only.
class [[nodiscard]] KeyValueObservation {
public:
    KeyValueObservation() = default;
    KeyValueObservation(KeyValueObservation&& o) noexcept : object_(std::move(o.object_)), id_(o.id_) { o.id_ = 0; }
    KeyValueObservation& operator=(KeyValueObservation&& o) noexcept;
    ~KeyValueObservation() { remove(); }
    void remove();

private:
    friend class NSManagedObject;
    KeyValueObservation(std::weak_ptr<NSManagedObject> object, int id) : object_(std::move(object)), id_(id) {}
    std::weak_ptr<NSManagedObject> object_;
    int id_ = 0;
};

// A stored link to another object: its identifier, and the object while something holds it.
struct ObjectRef {
    std::shared_ptr<const NSManagedObjectID> id;
    std::weak_ptr<NSManagedObject> object;
};

class NSManagedObject : public std::enable_shared_from_this<NSManagedObject> {
public:
    using Factory = std::function<std::shared_ptr<NSManagedObject>()>;
    // Makes the records of entities whose class name is className with factory (an engine registers its
    // record classes before it loads its model). Safe from any thread.
    static void registerClass(const std::string& className, Factory factory);
    // A key that every object answers in valueForKey: after its own properties (a category's method).
    // sourceAttribute, when given, names for an entity the one attribute whose value the key is a
    // function of (fromSource), so that fetched-results sections can be made from the store's column
    // without loading the objects; none for entities where that does not hold. fromSourceText, when
    // given, is the same function on a text value, answering the key's text (none for nil): it spares a
    // long list a value per row.
    // leadingPart, when given, is the length of the beginning of a text value that fromSourceText
    // depends on (two texts that begin alike have the same key): a sorted list then names a section
    // once per change of that beginning, not once per row.
    struct DerivedKey {
        std::function<Value(NSManagedObject&)> value;
        std::function<std::optional<std::string>(const NSEntityDescription&)> sourceAttribute;
        std::function<Value(const Value&)> fromSource;
        std::function<std::optional<std::string>(std::string_view)> fromSourceText;
        std::function<std::size_t(std::string_view)> leadingPart;
    };
    // The first registration of a key stands; later ones are ignored. Safe from any thread.
    static void registerDerivedKey(const std::string& key, DerivedKey derived);
    static const DerivedKey* derivedKey(std::string_view key);

    NSManagedObject();
    virtual ~NSManagedObject();
    NSManagedObject(const NSManagedObject&) = delete;
    NSManagedObject& operator=(const NSManagedObject&) = delete;

    const NSEntityDescription& entity() const { return *entity_; }
    // The context, none once it is gone.
    std::shared_ptr<NSManagedObjectContext> managedObjectContext() const { return context_.lock(); }
    const std::shared_ptr<const NSManagedObjectID>& objectID() const { return objectID_; }
    bool isInserted() const { return inserted_; }
    bool isDeleted() const { return deleted_; }
    bool isUpdated() const { return updated_; }
    bool isFault() const { return fault_; }
    // The object has unsaved changes.
    bool hasChanges() const { return inserted_ || deleted_ || updated_; }

    // Key-value access (see above). valueForKey: and setValueForKey raise NSUndefinedKeyException for
    // a key the entity lacks; setValueForKey raises NSInvalidArgumentException for a value of the wrong
    // kind (an object for an attribute, a set for a to-one).
    Value valueForKey(std::string_view key);
    void setValueForKey(const Value& value, std::string_view key);
    Value valueForKeyPath(std::string_view keyPath);
    // The to-many relationship as a mutable set: its changes are changes of the object.
    class MutableSet {
    public:
        void addObject(const std::shared_ptr<NSManagedObject>& object);
        void removeObject(const std::shared_ptr<NSManagedObject>& object);
        std::size_t count() const;
        ObjectVector allObjects() const;

    private:
        friend class NSManagedObject;
        MutableSet(std::shared_ptr<NSManagedObject> owner, std::string key) : owner_(std::move(owner)), key_(std::move(key)) {}
        std::shared_ptr<NSManagedObject> owner_;
        std::string key_;
    };
    MutableSet mutableSetValueForKey(std::string_view key);

    // Primitive access: the stored value without notifications (a relationship's stored value too).
    Value primitiveValueForKey(std::string_view key);
    void setPrimitiveValueForKey(const Value& value, std::string_view key);
    // Access and change notices around primitive access: willAccess fires a fault; didChange marks the
    // object updated and tells the key's observers.
    void willAccessValueForKey(std::string_view key);
    void didAccessValueForKey(std::string_view key) {}
    void willChangeValueForKey(std::string_view key);
    void didChangeValueForKey(std::string_view key);

    // An observer of key, told (on the thread that changed it) after each change of the key's value.
    KeyValueObservation addObserverForKey(std::string key, std::function<void(NSManagedObject&, const std::string&)> block);

    // A comparison of this record with another, named by its selector text ("caseInsensitiveCompare:"),
    // for sort descriptors whose key path yields records; none when the class has no such comparison.
    virtual std::optional<foundation::NSComparisonResult> compareWithSelector(std::string_view selector,
                                                                             NSManagedObject& other);

    // What "%@" shows.
    std::string description() const;

private:
    friend class NSManagedObjectContext;
    friend class KeyValueObservation;
    friend class ContextAccess;

    // Index of a property, raising NSUndefinedKeyException for an unknown key.
    std::size_t propertyIndex(std::string_view key) const;
    void fireFault();
    void markUpdated();
    Value readProperty(std::size_t index);
    void writeProperty(std::size_t index, const Value& value, bool maintainInverse);
    ObjectVector toManyObjects(std::size_t index);
    void setToMany(std::size_t index, const ObjectVector& objects);
    void addToMany(std::size_t index, const std::shared_ptr<NSManagedObject>& object, bool maintainInverse);
    void removeToMany(std::size_t index, const std::shared_ptr<NSManagedObject>& object, bool maintainInverse);
    void setToOne(std::size_t index, const std::shared_ptr<NSManagedObject>& object, bool maintainInverse);
    std::shared_ptr<NSManagedObject> resolve(ObjectRef& ref);
    void ensureToManyLoaded(std::size_t index);

    const NSEntityDescription* entity_ = nullptr;
    std::weak_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<const NSManagedObjectID> objectID_;
    bool fault_ = false;
    bool inserted_ = false;
    bool deleted_ = false;
    bool updated_ = false;
    // Attribute values (PlistValue), to-one links and loaded to-many caches, by property index.
    struct Slot {
        foundation::PlistValue attribute;
        std::optional<ObjectRef> toOne;
        std::optional<std::vector<ObjectRef>> toMany;  // none until read
    };
    std::vector<Slot> slots_;
    struct Observer {
        int id;
        std::string key;
        std::function<void(NSManagedObject&, const std::string&)> block;
    };
    std::unique_ptr<std::vector<Observer>> observers_;
};

}  // namespace coredata
