#pragma once
// The object model: entities with their attributes and relationships, loaded from a compiled model
// resource (ModelSource.h makes one from the project's model source). A model is immutable once loaded
// and safe to share between threads; contexts and stores hold it through std::shared_ptr.
//
// A compiled, versioned model is a folder "<Name>.momd" holding "VersionInfo.plist" (the current
// version's name under "NSManagedObjectModel_CurrentVersionName") and one "<Version>.mom" per version.
// The model made from the folder is the current version; the other versions are kept beside it for the
// store's automatic migration.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coredata/CoreDataFwd.h"
#include "foundation/NSURL.h"
#include "foundation/PlistValue.h"

namespace coredata {

enum class NSAttributeType { Integer16, Integer32, Integer64, Double, Float, Boolean, String, Date, Binary };
enum class NSDeleteRule { NoAction, Nullify, Cascade };

class NSPropertyDescription {
public:
    virtual ~NSPropertyDescription() = default;
    const std::string& name() const { return name_; }
    bool isOptional() const { return optional_; }
    // The entity that declares the property (sub-entities inherit it).
    const NSEntityDescription* entity() const { return entity_; }

protected:
    friend class NSManagedObjectModel;
    friend struct ModelBuilder;
    std::string name_;
    bool optional_ = true;
    const NSEntityDescription* entity_ = nullptr;
};

class NSAttributeDescription : public NSPropertyDescription {
public:
    NSAttributeDescription() = default;
    NSAttributeType attributeType() const { return type_; }
    // Null when the attribute has no default.
    const foundation::PlistValue& defaultValue() const { return default_; }
    // The comparison ("compare:", "localizedCaseInsensitiveCompare:", ...) of the store's index on
    // this attribute; none when not indexed.
    const std::optional<std::string>& indexedBy() const { return indexedBy_; }

private:
    friend class NSManagedObjectModel;
    friend struct ModelBuilder;
    NSAttributeType type_ = NSAttributeType::String;
    foundation::PlistValue default_;
    std::optional<std::string> indexedBy_;
};

class NSRelationshipDescription : public NSPropertyDescription {
public:
    NSRelationshipDescription() = default;
    const NSEntityDescription* destinationEntity() const { return destination_; }
    const NSRelationshipDescription* inverseRelationship() const { return inverse_; }
    bool isToMany() const { return toMany_; }
    NSDeleteRule deleteRule() const { return deleteRule_; }

private:
    friend class NSManagedObjectModel;
    friend struct ModelBuilder;
    std::string destinationName_, inverseName_;
    const NSEntityDescription* destination_ = nullptr;
    const NSRelationshipDescription* inverse_ = nullptr;
    bool toMany_ = false;
    NSDeleteRule deleteRule_ = NSDeleteRule::Nullify;
};

class NSEntityDescription {
public:
    const std::string& name() const { return name_; }
    // The managed-object class its records are made of ("NSManagedObject" when none is named).
    const std::string& managedObjectClassName() const { return className_; }
    bool isAbstract() const { return abstract_; }
    const NSEntityDescription* superentity() const { return super_; }
    const std::vector<const NSEntityDescription*>& subentities() const { return subs_; }
    const NSManagedObjectModel& managedObjectModel() const { return *model_; }
    // This entity or one of its sub-entities, at any depth.
    bool isKindOfEntity(const NSEntityDescription& other) const;
    // The entity at the top of its inheritance chain (it names the store table).
    const NSEntityDescription& rootEntity() const;

    // Properties, inherited ones first; a property's index is the same in every sub-entity.
    const std::vector<const NSPropertyDescription*>& properties() const { return properties_; }
    // The index of the property called name; none when the entity has no such property.
    std::optional<std::size_t> indexOfProperty(std::string_view name) const;
    const NSAttributeDescription* attributeNamed(std::string_view name) const;
    const NSRelationshipDescription* relationshipNamed(std::string_view name) const;

    // insertNewObjectForEntityForName:inManagedObjectContext: — a new object, inserted into context.
    // Raises NSInternalInconsistencyException when the context's model has no such entity, the entity is
    // abstract, or context is empty or has no coordinator.
    static std::shared_ptr<NSManagedObject> insertNewObjectForEntityForNameInManagedObjectContext(
        std::string_view entityName, const std::shared_ptr<NSManagedObjectContext>& context);
    // entityForName:inManagedObjectContext: — none when the context's model has no such entity.
    // Raises NSInternalInconsistencyException when context is empty or has no coordinator.
    static const NSEntityDescription* entityForNameInManagedObjectContext(
        std::string_view entityName, const std::shared_ptr<NSManagedObjectContext>& context);

    // The store's entity number (1 upwards, by name), its table's layout: for the store.
    int entityNumber() const { return number_; }

private:
    friend class NSManagedObjectModel;
    friend struct ModelBuilder;
    std::string name_, className_, superName_;
    bool abstract_ = false;
    const NSEntityDescription* super_ = nullptr;
    std::vector<const NSEntityDescription*> subs_;
    std::vector<std::unique_ptr<NSPropertyDescription>> own_;
    std::vector<const NSPropertyDescription*> properties_;
    std::map<std::string, std::size_t, std::less<>> index_;
    const NSManagedObjectModel* model_ = nullptr;
    int number_ = 0;
};

class NSManagedObjectModel {
public:
    // initWithContentsOfURL: — a file URL of a ".momd" folder (its current version, with the others
    // kept for migration) or of one ".mom" file. None when it cannot be read or is not a valid model.
    static std::shared_ptr<NSManagedObjectModel> initWithContentsOfURL(const std::shared_ptr<foundation::NSURL>& url);
    // The model that a compiled model file holds (a property list, as ModelSource.h writes it); none
    // with a message in *why when it is no valid model.
    static std::shared_ptr<NSManagedObjectModel> modelWithPropertyList(const foundation::PlistValue& plist,
                                                                       std::string* why = nullptr);

    const std::string& versionName() const { return version_; }
    // By name.
    const std::vector<std::unique_ptr<NSEntityDescription>>& entities() const { return entities_; }
    const NSEntityDescription* entityNamed(std::string_view name) const;
    // A digest of everything that the model says (entities, properties, types, options, defaults):
    // equal for equal models; a store records the one it was written with.
    const std::string& versionHash() const { return hash_; }
    // The other versions of the same versioned model (empty for a model made from one file).
    const std::vector<std::shared_ptr<const NSManagedObjectModel>>& otherVersions() const { return others_; }
    // The property list this model was made from.
    const foundation::PlistValue& propertyList() const { return plist_; }

private:
    friend struct ModelBuilder;
    std::string version_;
    std::vector<std::unique_ptr<NSEntityDescription>> entities_;
    std::string hash_;
    foundation::PlistValue plist_;
    std::vector<std::shared_ptr<const NSManagedObjectModel>> others_;
};

}  // namespace coredata
