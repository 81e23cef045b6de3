/*
 * Keeps a fetch result as row keys with their entities and turns these into objects one batch at a
 * time. One constructor wraps objects that already exist as a single full batch; the other keeps a
 * weak context and, when a batch size is given, leaves batches empty until an index inside them is
 * asked for. slot() tells a loaded batch from an empty one, and objectAtIndex() loads on a miss.
 * Batch i covers the rows from i * batch_ up to the next multiple, so rows_, batches_ and batch_
 * have to agree.
 */
#include "coredata/ManagedObjectList.h"

#include <cassert>

#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSManagedObjectModel.h"

namespace coredata {

std::vector<ManagedObjectList::Row> ManagedObjectList::Rows::all() const {
    std::vector<Row> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
}

ManagedObjectList::ManagedObjectList(ObjectVector objects) : batch_(objects.size()) {
    rows_.keys.reserve(objects.size());
    rows_.entities.reserve(objects.size());
    for (auto& o : objects) {
        rows_.keys.push_back(o->objectID() ? o->objectID()->primaryKey() : 0);
        rows_.entities.push_back(&o->entity());
    }
    if (!objects.empty()) batches_.push_back(std::move(objects));
}

ManagedObjectList::ManagedObjectList(std::weak_ptr<NSManagedObjectContext> context, Rows rows, std::size_t batchSize)
    : context_(std::move(context)), rows_(std::move(rows)), batch_(batchSize ? batchSize : rows_.size()) {
    // Rounds up so that a short last batch gets its place: 25 rows at size 10 give (25 + 9) / 10 =
    // 3. batch_ is 0 only without rows and without a given size, and the test keeps that from
    // dividing by zero.
    if (batch_) batches_.resize((rows_.size() + batch_ - 1) / batch_);
    if (batchSize == 0 && !rows_.keys.empty()) loadBatch(0);
}

std::shared_ptr<NSManagedObject>* ManagedObjectList::slot(std::size_t index) const {
    auto& b = batches_[index / batch_];
    return b.empty() ? nullptr : &b[index % batch_];
}

void ManagedObjectList::loadBatch(std::size_t index) const {
    auto ctx = context_.lock();
    // Without the context the batch stays empty, and objectAtIndex() then returns null.
    if (!ctx) return;
    // With batch_ 10 and 25 rows, index 17 loads rows 10 to 19 and index 21 loads rows 20 to 24.
    const std::size_t first = index / batch_ * batch_;
    const std::size_t last = std::min(rows_.size(), first + batch_);
    std::vector<Row> rows;
    rows.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) rows.push_back(rows_[i]);
    ObjectVector loaded;
    ctx->loadRowsInto(rows, loaded);
    // A row the fetch listed but that cannot be read now (gone since, or only in a damaged index) is a
    // record without values, never a missing object.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!loaded[i]) loaded[i] = ctx->objectForRow(*rows[i].entity, rows[i].key, nullptr);
    batches_[index / batch_] = std::move(loaded);
}

std::shared_ptr<NSManagedObject> ManagedObjectList::objectAtIndex(std::size_t index) const {
    assert(index < rows_.size() && "ManagedObjectList::objectAtIndex: index past the end");
    if (!slot(index)) loadBatch(index);
    auto* s = slot(index);
    return s ? *s : nullptr;
}

std::optional<std::size_t> ManagedObjectList::indexOfObject(const NSManagedObject& object) const {
    const bool saved = object.objectID() && !object.objectID()->isTemporaryID();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (auto* s = slot(i)) {
            // A loaded row matches by address. An unloaded one is matched by key and root entity,
            // which avoids loading it.
            if (s->get() == &object) return i;
        } else if (saved && rows_.keys[i] == object.objectID()->primaryKey() &&
                   &rows_[i].entity->rootEntity() == &object.entity().rootEntity()) {
            return i;
        }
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
    for (std::size_t i = 0; i < rows_.size(); ++i) n += slot(i) && *slot(i) ? 1 : 0;
    return n;
}

}  // namespace coredata
