#include "coredata/ManagedObjectList.h"

#include <cassert>

#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSManagedObjectModel.h"

namespace coredata {

ManagedObjectList::ManagedObjectList(ObjectVector objects) : objects_(std::move(objects)) {
    rows_.reserve(objects_.size());
    for (auto& o : objects_) rows_.push_back({&o->entity(), o->objectID() ? o->objectID()->primaryKey() : 0});
}

ManagedObjectList::ManagedObjectList(std::weak_ptr<NSManagedObjectContext> context, std::vector<Row> rows, std::size_t batchSize)
    : context_(std::move(context)), rows_(std::move(rows)), objects_(rows_.size()), batch_(batchSize) {
    if (batch_ == 0) loadBatch(0);
}

void ManagedObjectList::loadBatch(std::size_t index) const {
    auto ctx = context_.lock();
    if (!ctx) return;
    std::size_t first = batch_ ? index / batch_ * batch_ : 0;
    std::size_t last = batch_ ? std::min(rows_.size(), first + batch_) : rows_.size();
    std::vector<Row> rows;
    std::vector<std::size_t> at;
    for (std::size_t i = first; i < last; ++i)
        if (!objects_[i]) {
            rows.push_back(rows_[i]);
            at.push_back(i);
        }
    std::vector<std::shared_ptr<NSManagedObject>> loaded;
    ctx->loadRowsInto(rows, loaded);
    // A row the fetch listed but that cannot be read now (gone since, or only in a damaged index) is a
    // record without values, never a missing object.
    for (std::size_t i = 0; i < at.size(); ++i)
        objects_[at[i]] = loaded[i] ? loaded[i] : ctx->objectForRow(*rows[i].entity, rows[i].key, nullptr);
}

std::shared_ptr<NSManagedObject> ManagedObjectList::objectAtIndex(std::size_t index) const {
    assert(index < rows_.size() && "ManagedObjectList::objectAtIndex: index past the end");
    if (!objects_[index]) loadBatch(index);
    return objects_[index];
}

std::optional<std::size_t> ManagedObjectList::indexOfObject(const NSManagedObject& object) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (objects_[i].get() == &object) return i;
        if (!objects_[i] && object.objectID() && !object.objectID()->isTemporaryID() && rows_[i].key == object.objectID()->primaryKey() &&
            &rows_[i].entity->rootEntity() == &object.entity().rootEntity())
            return i;
    }
    return std::nullopt;
}

ObjectVector ManagedObjectList::allObjects() const {
    ObjectVector out;
    out.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) out.push_back(objectAtIndex(i));
    return out;
}

std::size_t ManagedObjectList::loadedCount() const {
    std::size_t n = 0;
    for (auto& o : objects_) n += o ? 1 : 0;
    return n;
}

}  // namespace coredata
