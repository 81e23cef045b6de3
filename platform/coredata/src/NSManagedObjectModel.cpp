/*
 * Turns a property list into a linked, checked object model and answers lookups on it. Both
 * loaders end in ModelBuilder, which creates entities with their own properties, sorts and numbers
 * them, links parents, flattens inherited properties, resolves relationships and hashes the
 * schema. The later passes rely on the earlier ones, and a failed check yields null in place of a
 * model. Entities and properties refer to one another by raw pointers into storage owned by the
 * model, so those pointers hold only while the model lives. Object insertion finds its entity
 * through the context's coordinator.
 */
#include "coredata/NSManagedObjectModel.h"

#include <algorithm>
#include <cstdio>

#include "SqliteStore.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/PropertyList.h"

namespace coredata {

using foundation::PlistValue;

namespace {

// Names match exactly, case included. An unknown name gives nullopt, which lets the builder report
// it together with the attribute it belongs to.
std::optional<NSAttributeType> typeNamed(const std::string& s) {
    static const std::map<std::string, NSAttributeType> types = {
        {"integer16", NSAttributeType::Integer16}, {"integer32", NSAttributeType::Integer32},
        {"integer64", NSAttributeType::Integer64}, {"double", NSAttributeType::Double},
        {"float", NSAttributeType::Float},         {"boolean", NSAttributeType::Boolean},
        {"string", NSAttributeType::String},       {"date", NSAttributeType::Date},
        {"binary", NSAttributeType::Binary}};
    auto it = types.find(s);
    if (it == types.end()) return std::nullopt;
    return it->second;
}

std::optional<NSDeleteRule> ruleNamed(const std::string& s) {
    if (s == "nullify") return NSDeleteRule::Nullify;
    if (s == "cascade") return NSDeleteRule::Cascade;
    if (s == "no-action") return NSDeleteRule::NoAction;
    return std::nullopt;
}

// Null covers both an absent key and a value that is not a string, so callers treat the two alike.
const std::string* stringAt(const PlistValue::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.asString();
}
// The fallback applies only when the key is absent; a value that is present goes through boolValue
// whatever its kind.
bool boolAt(const PlistValue::Dictionary& d, const char* key, bool fallback) {
    auto it = d.find(key);
    return it == d.end() ? fallback : it->second.boolValue();
}

// Entity, property and class names are identifiers: a letter, then letters, digits and underscores.
// They name tables and columns and are written into the compiled model, so nothing else is taken.
bool isIdentifier(const std::string& s) {
    // Plain ASCII ranges keep the answer independent of the locale and refuse bytes of 0x80 and
    // above.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The first character has the stricter rule: "a_1" passes, while "_a", "1a" and the empty
    // string do not.
    if (s.empty() || !letter(s[0])) return false;
    for (char c : s)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    return true;
}

// Whether a default value is of the kind the attribute type holds, and written into a compiled model
// comes back as it is (a text that is not UTF-8, or holds a NUL, would not).
bool fitsType(const PlistValue& v, NSAttributeType type) {
    using K = PlistValue::Kind;
    switch (type) {
        case NSAttributeType::Integer16:
        case NSAttributeType::Integer32:
        case NSAttributeType::Integer64: return v.kind() == K::Integer;
        case NSAttributeType::Double:
        // An integer is taken as well, so a default written as 0 rather than 0.0 fits a
        // floating-point attribute.
        case NSAttributeType::Float: return v.kind() == K::Real || v.kind() == K::Integer;
        case NSAttributeType::Boolean: return v.kind() == K::Boolean;
        case NSAttributeType::Date: return v.kind() == K::Date;
        case NSAttributeType::Binary: return v.kind() == K::Data;
        case NSAttributeType::String: {
            if (v.kind() != K::String) return false;
            // The text is written out as XML, read back and compared. If either step fails, back
            // stays empty and the default is refused.
            auto bytes = foundation::serializePropertyList(v, foundation::PlistFormat::Xml);
            auto back = bytes ? foundation::parsePropertyList(*bytes) : std::nullopt;
            return back && *back == v;
        }
    }
    return false;
}

// FNV-1a, 64 bits: the same digest on every build.
std::string digest(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    // Reading the bytes as unsigned makes characters above 0x7f mix in the same way whether char
    // is signed or not.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Room for sixteen hex digits and the closing NUL; zero padding gives digests one fixed
    // length.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace

// Runs all passes in one function and returns either a finished model or null, with the reason
// stored in why if the caller passed one. On success why is left untouched. The model is held by a
// local pointer until the end, so an early failure frees the half-linked entities and nobody
// outside sees them.
struct ModelBuilder {
    static std::shared_ptr<NSManagedObjectModel> build(const PlistValue& plist, std::string* why) {
        auto fail = [&](std::string reason) -> std::shared_ptr<NSManagedObjectModel> {
            if (why) *why = std::move(reason);
            return nullptr;
        };
        auto model = std::make_shared<NSManagedObjectModel>();
        model->plist_ = plist;
        const auto* top = plist.asDictionary();
        if (!top) return fail("the model is not a dictionary");
        if (auto v = stringAt(*top, "name")) model->version_ = *v;
        auto ents = top->find("entities");
        // An empty list is accepted; only a missing or non-array one fails.
        if (ents == top->end() || !ents->second.asArray()) return fail("the model has no entity list");
        for (const auto& e : *ents->second.asArray()) {
            const auto* d = e.asDictionary();
            const std::string* name = d ? stringAt(*d, "name") : nullptr;
            if (!name || name->empty()) return fail("an entity has no name");
            if (!isIdentifier(*name)) return fail("the entity name " + *name + " is not an identifier");
            // The current entity is added at the end of the loop body, so this looks only at
            // earlier entries and cannot find the entity itself.
            if (model->entityNamed(*name)) return fail("entity " + *name + " is declared twice");
            auto entity = std::make_unique<NSEntityDescription>();
            entity->name_ = *name;
            // The model owns its entities, so the way back is a raw pointer; a shared one would
            // make a cycle that never gets freed.
            entity->model_ = model.get();
            const std::string* cls = stringAt(*d, "class");
            if (cls && !cls->empty() && !isIdentifier(*cls)) return fail("the class name of " + *name + " is not an identifier");
            // A missing or empty class name falls back to the base class.
            entity->className_ = cls && !cls->empty() ? *cls : "NSManagedObject";
            // Only the parent's name is noted here, because the parent may stand later in the
            // list. The pointer is set once all entities exist.
            if (auto p = stringAt(*d, "parent")) entity->superName_ = *p;
            entity->abstract_ = boolAt(*d, "abstract", false);
            // An entity without an attribute array simply declares no attributes; this is not an
            // error.
            if (auto a = d->find("attributes"); a != d->end() && a->second.asArray()) {
                for (const auto& av : *a->second.asArray()) {
                    const auto* ad = av.asDictionary();
                    const std::string* an = ad ? stringAt(*ad, "name") : nullptr;
                    const std::string* at = ad ? stringAt(*ad, "type") : nullptr;
                    if (!an || an->empty() || !at) return fail("an attribute of " + *name + " lacks a name or type");
                    auto type = typeNamed(*at);
                    if (!isIdentifier(*an)) return fail("the attribute name " + *name + "." + *an + " is not an identifier");
                    if (!type) return fail("attribute " + *name + "." + *an + " has the unknown type " + *at);
                    auto attr = std::make_unique<NSAttributeDescription>();
                    attr->name_ = *an;
                    attr->type_ = *type;
                    attr->optional_ = boolAt(*ad, "optional", true);
                    attr->entity_ = entity.get();
                    // Without a default key, default_ stays as constructed. With one, the value
                    // must fit the type or the whole model is refused.
                    if (auto dv = ad->find("default"); dv != ad->end()) {
                        if (!fitsType(dv->second, *type)) return fail("the default of " + *name + "." + *an + " does not fit its type");
                        attr->default_ = dv->second;
                    }
                    // The selector is checked now, so a model that was built never carries an
                    // index comparison that collationForSelector does not know.
                    if (auto ix = stringAt(*ad, "indexedBy")) {
                        if (!collationForSelector(*ix)) return fail("attribute " + *name + "." + *an + " is indexed by the unknown comparison " + *ix);
                        attr->indexedBy_ = *ix;
                    }
                    entity->own_.push_back(std::move(attr));
                }
            }
            if (auto r = d->find("relationships"); r != d->end() && r->second.asArray()) {
                for (const auto& rv : *r->second.asArray()) {
                    const auto* rd = rv.asDictionary();
                    const std::string* rn = rd ? stringAt(*rd, "name") : nullptr;
                    const std::string* dest = rd ? stringAt(*rd, "destination") : nullptr;
                    if (!rn || rn->empty() || !dest) return fail("a relationship of " + *name + " lacks a name or destination");
                    if (!isIdentifier(*rn)) return fail("the relationship name " + *name + "." + *rn + " is not an identifier");
                    auto rel = std::make_unique<NSRelationshipDescription>();
                    rel->name_ = *rn;
                    // Destination and inverse are kept as names for now, since either may belong
                    // to an entity not read yet.
                    rel->destinationName_ = *dest;
                    if (auto inv = stringAt(*rd, "inverse")) rel->inverseName_ = *inv;
                    rel->toMany_ = boolAt(*rd, "toMany", false);
                    rel->optional_ = boolAt(*rd, "optional", true);
                    // A missing rule means nullify, and so does a value that is not a string,
                    // since stringAt gives null for both. Only an unrecognized string fails.
                    auto rule = ruleNamed(stringAt(*rd, "deleteRule") ? *stringAt(*rd, "deleteRule") : "nullify");
                    if (!rule) return fail("relationship " + *name + "." + *rn + " has an unknown delete rule");
                    rel->deleteRule_ = *rule;
                    rel->entity_ = entity.get();
                    entity->own_.push_back(std::move(rel));
                }
            }
            // Moving the unique_ptr leaves the entity itself in place, so the entity_ pointers
            // stored in its properties stay valid here and through the sort below.
            model->entities_.push_back(std::move(entity));
        }
        // Sorting by name makes the numbers and the hash independent of the order in which
        // entities are listed. Properties keep their listed order, which does enter the hash.
        std::sort(model->entities_.begin(), model->entities_.end(),
                  [](const auto& a, const auto& b) { return a->name_ < b->name_; });
        // Numbers follow name order from 1: entities listed as B, A, C become A=1, B=2, C=3.
        // Adding an entity can therefore shift the numbers of those sorted after it.
        int number = 1;
        for (auto& e : model->entities_) {
            e->number_ = number++;
            if (!e->superName_.empty()) {
                // entityNamed is a const lookup, but the entity belongs to the model being built
                // here and is not itself const, so casting the const away is well defined.
                auto* parent = const_cast<NSEntityDescription*>(model->entityNamed(e->superName_));
                if (!parent) return fail("entity " + e->name_ + " has the unknown parent " + e->superName_);
                e->super_ = parent;
                parent->subs_.push_back(e.get());
            }
        }
        // A parent chain must end: at most as many steps as there are entities.
        for (auto& e : model->entities_) {
            // Without a loop, an entity has fewer ancestors than there are entities. For a pair A
            // and B that are each other's parent, the third step exceeds the count of 2 and fails.
            // This has to come before any code that follows super_ to its end, such as the
            // flattening below, which would otherwise never finish.
            std::size_t steps = 0;
            for (auto p = e->super_; p; p = p->super_)
                if (++steps > model->entities_.size()) return fail("entity " + e->name_ + " is its own ancestor");
        }
        for (auto& e : model->entities_) {
            // After the reversal the chain runs from root to entity, so inherited properties take
            // the lowest positions. If a parent declares a and b and its child c, the child has
            // a=0, b=1, c=2. An inherited property thus has the same index in parent and child.
            std::vector<const NSEntityDescription*> chain;
            for (const NSEntityDescription* p = e.get(); p; p = p->super_) chain.push_back(p);
            std::reverse(chain.begin(), chain.end());
            for (auto* c : chain)
                for (auto& prop : c->own_) {
                    // Since the chain includes the ancestors, this also refuses a child that
                    // redeclares an inherited property.
                    if (e->index_.count(prop->name_)) return fail("property " + e->name_ + "." + prop->name_ + " is declared twice");
                    // The size before the push is the position the property is about to get.
                    e->index_[prop->name_] = e->properties_.size();
                    e->properties_.push_back(prop.get());
                }
        }
        // Walking own_ alone is enough: an inherited relationship is the same object and is
        // resolved at the entity that declares it.
        for (auto& e : model->entities_)
            for (auto& prop : e->own_) {
                auto* rel = dynamic_cast<NSRelationshipDescription*>(prop.get());
                if (!rel) continue;
                rel->destination_ = model->entityNamed(rel->destinationName_);
                if (!rel->destination_) return fail("relationship " + e->name_ + "." + rel->name_ + " has the unknown destination " + rel->destinationName_);
                if (!rel->inverseName_.empty()) {
                    // This lookup uses the flattened index, so the inverse may be one that the
                    // destination inherits. It works only after the flattening pass.
                    rel->inverse_ = rel->destination_->relationshipNamed(rel->inverseName_);
                    if (!rel->inverse_) return fail("relationship " + e->name_ + "." + rel->name_ + " has the unknown inverse " + rel->inverseName_);
                }
            }
        // The inverse checks need a pass of their own, because they read inverse_ on the other
        // side, which may not be set until the previous loop has ended.
        for (auto& e : model->entities_)
            for (auto& prop : e->own_) {
                auto* rel = dynamic_cast<NSRelationshipDescription*>(prop.get());
                if (!rel || !rel->inverse_) {
                    // A to-one relationship may go without an inverse, a to-many one may not.
                    if (rel && rel->toMany_) return fail("to-many relationship " + e->name_ + "." + rel->name_ + " needs a to-one inverse");
                    continue;
                }
                // The two sides must name each other. A to-one relationship that is its own
                // inverse passes this test.
                if (rel->inverse_->inverse_ != rel) return fail("the inverse of " + e->name_ + "." + rel->name_ + " does not point back");
                if (rel->toMany_ && rel->inverse_->toMany_) return fail("many-to-many relationship " + e->name_ + "." + rel->name_ + " is not supported");
                // The inverse has to lead back to this entity, one of its ancestors or one of its
                // descendants. An entity on a separate branch, such as a sibling, is refused.
                if (!e->isKindOfEntity(*rel->inverse_->destination_) && !rel->inverse_->destination_->isKindOfEntity(*e))
                    return fail("the inverse of " + e->name_ + "." + rel->name_ + " leads to another entity");
            }
        // This text decides which changes alter the hash. Names, classes, parents, types,
        // defaults, index comparisons and relationship settings count; the model's own version
        // name does not, so two versions differing only there hash alike. Enumerators enter as
        // integers, so renumbering them changes the hash of an unchanged model.
        std::string canonical;
        for (auto& e : model->entities_) {
            canonical += "E" + e->name_ + "|" + e->className_ + "|" + e->superName_ + "|" + (e->abstract_ ? "A" : "") + "\n";
            for (auto& prop : e->own_) {
                if (auto* a = dynamic_cast<NSAttributeDescription*>(prop.get()))
                    canonical += " a" + a->name_ + "|" + std::to_string(static_cast<int>(a->type_)) + "|" +
                                 (a->optional_ ? "o" : "r") + "|" + a->default_.description() + "|" +
                                 a->indexedBy_.value_or("") + "\n";
                else if (auto* r = dynamic_cast<NSRelationshipDescription*>(prop.get()))
                    canonical += " r" + r->name_ + "|" + r->destinationName_ + "|" + r->inverseName_ + "|" +
                                 (r->toMany_ ? "m" : "1") + (r->optional_ ? "o" : "r") +
                                 std::to_string(static_cast<int>(r->deleteRule_)) + "\n";
            }
        }
        model->hash_ = digest(canonical);
        return model;
    }
};

// An entity counts as a kind of itself. Entities are compared by address, so one of the same name
// from another model does not match.
bool NSEntityDescription::isKindOfEntity(const NSEntityDescription& other) const {
    for (const NSEntityDescription* p = this; p; p = p->super_)
        if (p == &other) return true;
    return false;
}

// An entity without a parent is its own root. The loop ends because the builder has refused
// circular parents.
const NSEntityDescription& NSEntityDescription::rootEntity() const {
    const NSEntityDescription* p = this;
    while (p->super_) p = p->super_;
    return *p;
}

// The result is a position in properties_, which covers inherited properties as well as the
// entity's own.
std::optional<std::size_t> NSEntityDescription::indexOfProperty(std::string_view name) const {
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

// Null means either that the name is unknown or that it belongs to a relationship; the cast sorts
// out the second case.
const NSAttributeDescription* NSEntityDescription::attributeNamed(std::string_view name) const {
    auto i = indexOfProperty(name);
    return i ? dynamic_cast<const NSAttributeDescription*>(properties_[*i]) : nullptr;
}

const NSRelationshipDescription* NSEntityDescription::relationshipNamed(std::string_view name) const {
    auto i = indexOfProperty(name);
    return i ? dynamic_cast<const NSRelationshipDescription*>(properties_[*i]) : nullptr;
}

namespace {
// Callers need a model to search, so a missing context or coordinator throws here instead of
// passing a null along.
const NSManagedObjectModel& modelOf(const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!context || !context->persistentStoreCoordinator())
        throw foundation::NSException(foundation::NSInternalInconsistencyException,
                                      "no NSManagedObjectContext with a persistent store coordinator given");
    return *context->persistentStoreCoordinator()->managedObjectModel();
}
}  // namespace

// An unknown entity name gives null here, whereas the insertion below throws for it.
const NSEntityDescription* NSEntityDescription::entityForNameInManagedObjectContext(
    std::string_view entityName, const std::shared_ptr<NSManagedObjectContext>& context) {
    return modelOf(context).entityNamed(entityName);
}

std::shared_ptr<NSManagedObject> NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext(
    std::string_view entityName, const std::shared_ptr<NSManagedObjectContext>& context) {
    // Both the unknown and the abstract entity are rejected before makeObject runs, so a throw
    // from these checks leaves the context without a stray object.
    const NSEntityDescription* entity = modelOf(context).entityNamed(entityName);
    if (!entity)
        throw foundation::NSException(foundation::NSInternalInconsistencyException,
                                      "+entityForName: could not locate an entity named '" + std::string(entityName) +
                                          "' in this model.");
    if (entity->isAbstract())
        throw foundation::NSException(foundation::NSInternalInconsistencyException,
                                      "Cannot create an instance of the abstract entity " + entity->name());
    auto object = context->makeObject(*entity);
    context->insertObject(object);
    return object;
}

// A linear scan works at any stage, and the builder needs that: it calls this while entities are
// still being added and not yet sorted.
const NSEntityDescription* NSManagedObjectModel::entityNamed(std::string_view name) const {
    for (auto& e : entities_)
        if (e->name() == name) return e.get();
    return nullptr;
}

std::shared_ptr<NSManagedObjectModel> NSManagedObjectModel::modelWithPropertyList(const PlistValue& plist, std::string* why) {
    return ModelBuilder::build(plist, why);
}

// Takes two layouts: a path with the extension "mom" is a single model, and any other path is a
// folder whose VersionInfo.plist lists the versions. Failures give null without a reason, because
// the builder is called with no place to put one.
std::shared_ptr<NSManagedObjectModel> NSManagedObjectModel::initWithContentsOfURL(
    const std::shared_ptr<foundation::NSURL>& url) {
    if (!url || !url->isFileURL()) return nullptr;
    const std::string path = url->path();
    if (foundation::NSString::pathExtension(path) == "mom") {
        auto plist = foundation::readPropertyList(path);
        return plist ? ModelBuilder::build(*plist, nullptr) : nullptr;
    }
    auto info = foundation::dictionaryWithContentsOfFile(foundation::NSString::stringByAppendingPathComponent(path, "VersionInfo.plist"));
    if (!info) return nullptr;
    const std::string* current = stringAt(*info, "NSManagedObjectModel_CurrentVersionName");
    auto versions = info->find("NSManagedObjectModel_Versions");
    if (!current || versions == info->end() || !versions->second.asArray()) return nullptr;
    std::shared_ptr<NSManagedObjectModel> model;
    std::vector<std::shared_ptr<const NSManagedObjectModel>> others;
    // Each listed version must load, not just the current one; a single unreadable or invalid
    // entry makes the whole call return null.
    for (const auto& v : *versions->second.asArray()) {
        const std::string* name = v.asString();
        // A slash is refused so that the name stays one path component directly under the model
        // folder.
        if (!name || name->find('/') != std::string::npos) return nullptr;
        auto plist = foundation::readPropertyList(foundation::NSString::stringByAppendingPathComponent(path, *name + ".mom"));
        if (!plist) return nullptr;
        auto m = ModelBuilder::build(*plist, nullptr);
        if (!m) return nullptr;
        if (*name == *current) model = m;
        else others.push_back(m);
    }
    // The current version name has to appear in the list, or there is no model to return.
    if (!model) return nullptr;
    // Only the returned model gets this list; the models in it have none of their own.
    model->others_ = std::move(others);
    return model;
}

}  // namespace coredata
