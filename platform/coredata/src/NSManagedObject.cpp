/*
 * Keeps a record's property values in slots_, one per property of its entity, and builds key value
 * access, relationship upkeep and change notices on them. valueForKey() fires the fault and ends
 * in readProperty(); setValueForKey() runs writeProperty() between willChangeValueForKey() and
 * didChangeValueForKey(), which marks the record updated and calls observers. Relationships are
 * kept as an ID with a weak pointer and resolved through the context when read. Setters repair the
 * other side themselves, and maintainInverse keeps the two sides from calling each other without
 * end. Class factories and derived keys sit in registries shared by the whole process.
 */
#include "coredata/NSManagedObject.h"

#include <atomic>
#include <map>
#include <mutex>

#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSManagedObjectModel.h"
#include "foundation/NSException.h"

namespace coredata {

using foundation::PlistValue;

namespace {

struct Registries {
    std::mutex mutex;  // guards both maps
    std::map<std::string, NSManagedObject::Factory, std::less<>> classes;
    // std::less<> lets derivedKey() search with a std::string_view without building a string.
    std::map<std::string, NSManagedObject::DerivedKey, std::less<>> derived;
};
Registries& registries() {
    static Registries* r = new Registries;  // never destroyed: objects may be made at exit
    return *r;
}

// While the referenced object is alive, its address alone decides. IDs are compared only when the
// weak pointer leads nowhere, and a missing ID on either side means no match.
bool sameRecord(const ObjectRef& ref, const NSManagedObject& object) {
    if (auto o = ref.object.lock()) return o.get() == &object;
    return ref.id && object.objectID() && ref.id->isEqual(*object.objectID());
}

[[noreturn]] void undefinedKey(const NSEntityDescription& entity, std::string_view key) {
    throw foundation::NSException(foundation::NSUndefinedKeyException,
                                  "[<" + entity.managedObjectClassName() + "> valueForUndefinedKey:]: the entity " + entity.name() +
                                      " is not key value coding-compliant for the key \"" + std::string(key) + "\".");
}

}  // namespace

std::string Value::description() const {
    if (isNil()) return "(null)";
    if (auto a = attribute()) return a->description();
    if (auto o = object()) return o->description();
    std::string s = "{(";
    for (std::size_t i = 0; i < objects().size(); ++i) s += (i ? ", " : "") + objects()[i]->description();
    return s + ")}";
}

KeyValueObservation& KeyValueObservation::operator=(KeyValueObservation&& o) noexcept {
    if (this != &o) {
        // The observation held so far has to end before its handle is overwritten, or nothing
        // could remove it any more. The source is left empty, so a later remove() on it does
        // nothing.
        remove();
        object_ = std::move(o.object_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

// Holds the object weakly, so it may be called after the object is gone, and a second call has no
// effect. IDs start at 1, which leaves 0 to mean no observation.
void KeyValueObservation::remove() {
    if (auto o = object_.lock(); o && o->observers_) {
        auto& list = *o->observers_;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->id == id_) {
                list.erase(it);
                break;
            }
    }
    object_.reset();
    id_ = 0;
}

void NSManagedObject::registerClass(const std::string& className, Factory factory) {
    auto& r = registries();
    std::lock_guard lock(r.mutex);
    // Unlike a derived key, a class registered again replaces the earlier factory. Objects already
    // made are not affected.
    r.classes[className] = std::move(factory);
}

void NSManagedObject::registerDerivedKey(const std::string& key, DerivedKey derived) {
    auto& r = registries();
    std::lock_guard lock(r.mutex);
    // The first registration stands: a key's functions may be running on another thread.
    r.derived.emplace(key, std::move(derived));
}

// Elements of a std::map stay where they are when others are inserted, so the pointer remains good
// after the lock is released.
const NSManagedObject::DerivedKey* NSManagedObject::derivedKey(std::string_view key) {
    auto& r = registries();
    std::lock_guard lock(r.mutex);
    auto it = r.derived.find(key);
    return it == r.derived.end() ? nullptr : &it->second;  // entries are never removed, only added early
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::makeObject(const NSEntityDescription& entity) {
    // The factory is copied out and called after the lock is released. The mutex is not recursive,
    // so a factory that used the registries under the lock would hang.
    NSManagedObject::Factory factory;
    {
        auto& r = registries();
        std::lock_guard lock(r.mutex);
        auto it = r.classes.find(entity.managedObjectClassName());
        if (it != r.classes.end()) factory = it->second;
    }
    // Not make_shared: weak references to a record outlive it (the context's registry, relationships),
    // and one to a make_shared block would keep the record's memory.
    auto object = factory ? factory() : std::shared_ptr<NSManagedObject>(new NSManagedObject);
    // These fields are set only after the factory returns, so a subclass constructor cannot read
    // or write properties yet. Slot i belongs to entry i of the entity's properties.
    object->entity_ = &entity;
    object->context_ = weak_from_this();
    object->slots_.resize(entity.properties().size());
    return object;
}

NSManagedObject::NSManagedObject() = default;
NSManagedObject::~NSManagedObject() = default;

std::size_t NSManagedObject::propertyIndex(std::string_view key) const {
    auto i = entity_->indexOfProperty(key);
    if (!i) undefinedKey(*entity_, key);
    return *i;
}

// fault_ stays set until fulfillFault() returns, so an accessor called on this object from there
// would fire the fault again. If the context is gone, the fault is cleared all the same and the
// slots keep what they hold.
void NSManagedObject::fireFault() {
    if (!fault_) return;
    if (auto ctx = context_.lock()) ctx->fulfillFault(*this);
    fault_ = false;
}

void NSManagedObject::markUpdated() {
    // Reports to the context only on the first change; a record already marked inserted, updated
    // or deleted is passed over.
    if (inserted_ || updated_ || deleted_) return;
    updated_ = true;
    if (auto ctx = context_.lock()) ctx->noteChanged(*this);
}

std::shared_ptr<NSManagedObject> NSManagedObject::resolve(ObjectRef& ref) {
    if (auto o = ref.object.lock()) return o;
    auto ctx = context_.lock();
    if (!ctx || !ref.id) return nullptr;
    auto o = ctx->objectWithID(ref.id);
    // Remembered weakly: the next read skips the lookup while the object lives, but the link does
    // not keep it alive.
    ref.object = o;
    return o;
}

void NSManagedObject::ensureToManyLoaded(std::size_t index) {
    fireFault();
    // An unset list means not read yet, while an empty one means read and without members. index
    // must name a relationship, as the cast below does not check.
    if (slots_[index].toMany) return;
    auto ctx = context_.lock();
    auto* rel = static_cast<const NSRelationshipDescription*>(entity_->properties()[index]);
    slots_[index].toMany = ctx ? ctx->loadToMany(*this, *rel) : std::vector<ObjectRef>{};
}

// References that no longer resolve are left out, so the result can be shorter than the stored
// list.
ObjectVector NSManagedObject::toManyObjects(std::size_t index) {
    ensureToManyLoaded(index);
    ObjectVector out;
    for (auto& ref : *slots_[index].toMany)
        if (auto o = resolve(ref)) out.push_back(std::move(o));
    return out;
}

Value NSManagedObject::readProperty(std::size_t index) {
    fireFault();
    const auto* p = entity_->properties()[index];
    auto* rel = dynamic_cast<const NSRelationshipDescription*>(p);
    if (!rel) return Value(slots_[index].attribute);
    if (rel->isToMany()) return Value(toManyObjects(index));
    auto& ref = slots_[index].toOne;
    if (!ref) return Value();
    return Value(resolve(*ref));
}

// Sets this side, then with maintainInverse releases the old target and links the new one. In a
// one-to-one pairing with A-C and D-B, setting A to B leaves A-B, and both C and D without a
// partner.
void NSManagedObject::setToOne(std::size_t index, const std::shared_ptr<NSManagedObject>& object, bool maintainInverse) {
    fireFault();
    auto* rel = static_cast<const NSRelationshipDescription*>(entity_->properties()[index]);
    std::shared_ptr<NSManagedObject> old;
    if (slots_[index].toOne) old = resolve(*slots_[index].toOne);
    // Nothing to do when the target stays the same. The second half covers clearing a slot whose
    // reference no longer resolves: old and object are both null there, yet the slot still has to
    // be emptied.
    if (old == object && (object || !slots_[index].toOne)) return;
    if (object && !object->entity_->isKindOfEntity(*rel->destinationEntity()))
        throw foundation::NSException("NSInvalidArgumentException",
                                      "Unacceptable type of value for to-one relationship: property = \"" + rel->name() +
                                          "\"; desired type = " + rel->destinationEntity()->name() + "; given type = " +
                                          object->entity_->name() + ".");
    if (object) slots_[index].toOne = ObjectRef{object->objectID_, object};
    else slots_[index].toOne.reset();
    markUpdated();
    const NSRelationshipDescription* inv = rel->inverseRelationship();
    if (!maintainInverse || !inv) return;
    auto self = shared_from_this();
    if (old) {
        // The index is looked up by name in the target's own entity, since it may be a sub-entity
        // with properties of its own. false stops the other side from coming back here.
        std::size_t oi = *old->entity_->indexOfProperty(inv->name());
        if (inv->isToMany()) old->removeToMany(oi, self, false);
        else old->setToOne(oi, nullptr, false);
    }
    if (object) {
        std::size_t ni = *object->entity_->indexOfProperty(inv->name());
        if (inv->isToMany()) {
            object->addToMany(ni, self, false);
        } else {
            object->fireFault();
            std::shared_ptr<NSManagedObject> prev;
            if (object->slots_[ni].toOne) prev = object->resolve(*object->slots_[ni].toOne);
            // The new target's former partner has to let go first, otherwise two records would
            // point at the same one.
            if (prev && prev != self) prev->setToOne(*prev->entity_->indexOfProperty(rel->name()), nullptr, false);
            object->setToOne(ni, self, false);
        }
    }
}

void NSManagedObject::addToMany(std::size_t index, const std::shared_ptr<NSManagedObject>& object, bool maintainInverse) {
    auto* rel = static_cast<const NSRelationshipDescription*>(entity_->properties()[index]);
    if (!object->entity_->isKindOfEntity(*rel->destinationEntity())) {
        // A record of a sibling kind links to this one without belonging to the set (the set holds only
        // records of its destination entity, as the store reads it back).
        if (maintainInverse) object->setToOne(*object->entity_->indexOfProperty(rel->inverseRelationship()->name()), shared_from_this(), false);
        return;
    }
    ensureToManyLoaded(index);
    // Adding a member twice changes nothing: no update mark and no work on the inverse.
    for (auto& ref : *slots_[index].toMany)
        if (sameRecord(ref, *object)) return;
    slots_[index].toMany->push_back(ObjectRef{object->objectID_, object});
    markUpdated();
    // true is needed here so that setToOne() also takes the object out of the set it was in
    // before. It then calls addToMany() on this record again, which ends at the duplicate check;
    // the object must therefore be in the list already.
    if (maintainInverse) object->setToOne(*object->entity_->indexOfProperty(rel->inverseRelationship()->name()), shared_from_this(), true);
}

void NSManagedObject::removeToMany(std::size_t index, const std::shared_ptr<NSManagedObject>& object, bool maintainInverse) {
    auto* rel = static_cast<const NSRelationshipDescription*>(entity_->properties()[index]);
    ensureToManyLoaded(index);
    auto& list = *slots_[index].toMany;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (sameRecord(*it, *object)) {
            list.erase(it);
            markUpdated();
            break;
        }
    if (!maintainInverse) return;
    std::size_t oi = *object->entity_->indexOfProperty(rel->inverseRelationship()->name());
    object->fireFault();
    // The other side is cleared only if it still points to this record; a link that has moved
    // elsewhere is kept.
    if (object->slots_[oi].toOne && sameRecord(*object->slots_[oi].toOne, *this)) object->setToOne(oi, nullptr, false);
}

// Applies only the difference: going from {a, b} to {b, c} removes a, adds c and leaves b alone.
// current is a copy, so removals do not disturb the loops. Members that stay keep their place, so
// a new order alone has no effect.
void NSManagedObject::setToMany(std::size_t index, const ObjectVector& objects) {
    auto current = toManyObjects(index);
    auto contains = [](const ObjectVector& v, const NSManagedObject* o) {
        for (auto& x : v)
            if (x.get() == o) return true;
        return false;
    };
    for (auto& o : current)
        if (!contains(objects, o.get())) removeToMany(index, o, true);
    for (auto& o : objects)
        if (o && !contains(current, o.get())) addToMany(index, o, true);
}

void NSManagedObject::writeProperty(std::size_t index, const Value& value, bool maintainInverse) {
    fireFault();
    const auto* p = entity_->properties()[index];
    auto* rel = dynamic_cast<const NSRelationshipDescription*>(p);
    if (!rel) {
        if (value.object() || value.isObjectSet())
            throw foundation::NSException("NSInvalidArgumentException",
                                          "Unacceptable type of value for attribute: property = \"" + p->name() + "\".");
        // Does not mark the record updated. That is left to didChangeValueForKey(), which
        // setValueForKey() calls afterwards and setPrimitiveValueForKey() does not.
        slots_[index].attribute = value.plist();
        return;
    }
    if (rel->isToMany()) {
        if (!value.isObjectSet() && !value.isNil())
            throw foundation::NSException("NSInvalidArgumentException",
                                          "Unacceptable type of value for to-many relationship: property = \"" + p->name() + "\".");
        if (maintainInverse) {
            setToMany(index, value.objects());
        } else {
            // Replaces the whole list without touching the other side. As the list is now set,
            // ensureToManyLoaded() will not load over it.
            std::vector<ObjectRef> refs;
            for (auto& o : value.objects()) refs.push_back(ObjectRef{o->objectID_, o});
            slots_[index].toMany = std::move(refs);
        }
        return;
    }
    if (value.isObjectSet() || value.attribute())
        throw foundation::NSException("NSInvalidArgumentException",
                                      "Unacceptable type of value for to-one relationship: property = \"" + p->name() + "\".");
    setToOne(index, value.object(), maintainInverse);
}

Value NSManagedObject::valueForKey(std::string_view key) {
    // A property of the entity comes before "self" and before a derived key of the same name.
    if (auto i = entity_->indexOfProperty(key)) {
        willAccessValueForKey(key);
        Value v = readProperty(*i);
        didAccessValueForKey(key);
        return v;
    }
    if (key == "self") return Value(shared_from_this());
    if (auto d = derivedKey(key)) return d->value(*this);
    undefinedKey(*entity_, key);
}

void NSManagedObject::setValueForKey(const Value& value, std::string_view key) {
    // Looked up first, so that an unknown key throws before anything is announced or changed. If
    // the write throws, observers are not called.
    std::size_t i = propertyIndex(key);
    willChangeValueForKey(key);
    writeProperty(i, value, true);
    didChangeValueForKey(key);
}

// Splits at the first dot and hands the rest to the object found: "id3tag.album" reads id3tag here
// and album there. A nil on the way makes the result nil. A set can be followed only by @count;
// other steps from it throw.
Value NSManagedObject::valueForKeyPath(std::string_view keyPath) {
    auto dot = keyPath.find('.');
    if (dot == std::string_view::npos) return valueForKey(keyPath);
    std::string_view first = keyPath.substr(0, dot), rest = keyPath.substr(dot + 1);
    Value v = valueForKey(first);
    if (rest == "@count") {
        if (v.isObjectSet()) return Value(static_cast<long long>(v.objects().size()));
        undefinedKey(*entity_, keyPath);
    }
    if (auto o = v.object()) return o->valueForKeyPath(rest);
    if (v.isNil()) return Value();
    undefinedKey(*entity_, keyPath);
}

NSManagedObject::MutableSet NSManagedObject::mutableSetValueForKey(std::string_view key) {
    std::size_t i = propertyIndex(key);
    auto* rel = dynamic_cast<const NSRelationshipDescription*>(entity_->properties()[i]);
    // Checked once here, so the set's own methods can use the key without testing its kind again.
    if (!rel || !rel->isToMany()) undefinedKey(*entity_, key);
    return MutableSet(shared_from_this(), std::string(key));
}

void NSManagedObject::MutableSet::addObject(const std::shared_ptr<NSManagedObject>& object) {
    if (!object) return;
    owner_->willChangeValueForKey(key_);
    owner_->addToMany(owner_->propertyIndex(key_), object, true);
    owner_->didChangeValueForKey(key_);
}

void NSManagedObject::MutableSet::removeObject(const std::shared_ptr<NSManagedObject>& object) {
    if (!object) return;
    owner_->willChangeValueForKey(key_);
    owner_->removeToMany(owner_->propertyIndex(key_), object, true);
    owner_->didChangeValueForKey(key_);
}

// Counts the members that resolve, which loads the relationship and its objects.
std::size_t NSManagedObject::MutableSet::count() const { return allObjects().size(); }

ObjectVector NSManagedObject::MutableSet::allObjects() const { return owner_->toManyObjects(owner_->propertyIndex(key_)); }

// Passes by willAccessValueForKey(); readProperty() fires the fault itself.
Value NSManagedObject::primitiveValueForKey(std::string_view key) { return readProperty(propertyIndex(key)); }

void NSManagedObject::setPrimitiveValueForKey(const Value& value, std::string_view key) {
    writeProperty(propertyIndex(key), value, false);
}

void NSManagedObject::willAccessValueForKey(std::string_view) { fireFault(); }

void NSManagedObject::willChangeValueForKey(std::string_view) { fireFault(); }

void NSManagedObject::didChangeValueForKey(std::string_view key) {
    markUpdated();
    if (!observers_) return;
    // The blocks are copied before they run, because one may add or remove observers and so change
    // the list being walked. A block removed by an earlier one is still called this time.
    std::vector<std::function<void(NSManagedObject&, const std::string&)>> told;
    for (auto& o : *observers_)
        if (o.key == key) told.push_back(o.block);
    const std::string k(key);
    for (auto& block : told) block(*this, k);
}

KeyValueObservation NSManagedObject::addObserverForKey(std::string key,
                                                       std::function<void(NSManagedObject&, const std::string&)> block) {
    if (!observers_) observers_ = std::make_unique<std::vector<Observer>>();
    // Shared by all objects and atomic, so IDs do not repeat between records or threads.
    static std::atomic<int> next{1};
    int id = next++;
    observers_->push_back({id, std::move(key), std::move(block)});
    return KeyValueObservation(weak_from_this(), id);
}

std::optional<foundation::NSComparisonResult> NSManagedObject::compareWithSelector(std::string_view, NSManagedObject&) {
    return std::nullopt;
}

std::string NSManagedObject::description() const {
    return "<" + entity_->managedObjectClassName() + ": " + (objectID_ ? objectID_->URIRepresentation() : std::string("?")) + ">";
}

}  // namespace coredata
