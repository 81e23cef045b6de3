#pragma once
// An object's identity in the store: its entity and its row. An object inserted into a context has a
// temporary identifier until the context first saves it, then a permanent one (the object's objectID
// changes then). A permanent identifier names the same record in every context over the same store, so
// objectWithID: finds it there. Immutable; safe to share between threads.

#include <cstdint>
#include <memory>
#include <string>

#include "coredata/CoreDataFwd.h"

namespace coredata {

class NSManagedObjectID {
public:
    // REQUIRES: entity is not null.
    NSManagedObjectID(const NSEntityDescription* entity, std::int64_t primaryKey, bool temporary)
        : entity_(entity), key_(primaryKey), temporary_(temporary) {}

    const NSEntityDescription& entity() const { return *entity_; }
    bool isTemporaryID() const { return temporary_; }
    // The row's primary key (permanent), or the context's number for a temporary identifier.
    std::int64_t primaryKey() const { return key_; }
    // "x-coredata:///<Entity>/t<n>" or "x-coredata:///<Entity>/p<key>".
    std::string URIRepresentation() const;
    // The same record: same root entity and key, both permanent (temporary ones: the same object).
    bool isEqual(const NSManagedObjectID& other) const;

private:
    const NSEntityDescription* entity_;
    std::int64_t key_;
    bool temporary_;
};

}  // namespace coredata
