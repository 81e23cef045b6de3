/*
 * Formats object IDs as URIs and compares them by key and root entity, so IDs naming a parent and
 * a child entity can still match.
 */
#include "coredata/NSManagedObjectID.h"

#include "coredata/NSManagedObjectModel.h"

namespace coredata {

std::string NSManagedObjectID::URIRepresentation() const {
    return "x-coredata:///" + entity_->name() + "/" + (temporary_ ? "t" : "p") + std::to_string(key_);
}

bool NSManagedObjectID::isEqual(const NSManagedObjectID& other) const {
    if (this == &other) return true;
    // A temporary ID equals only itself, by address.
    if (temporary_ || other.temporary_) return false;
    return key_ == other.key_ && &entity_->rootEntity() == &other.entity_->rootEntity();
}

}  // namespace coredata
