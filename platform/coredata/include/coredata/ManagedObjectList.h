#pragma once
// The result of a fetch: the fetched records in order. A list made with a batch size holds only the
// records' identifiers and reads their rows a batch at a time, when an object of the batch is first
// asked for; objects once read stay in the list. A row that cannot be read then gives a record without
// values. Used on the context's thread; the context must outlive
// the reads.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <memory>
#include <vector>

#include "coredata/CoreDataFwd.h"

namespace coredata {

class ManagedObjectList {
public:
    ManagedObjectList() = default;
    // A list of objects that are all at hand.
    explicit ManagedObjectList(ObjectVector objects);

    std::size_t count() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // REQUIRES: index < count().
    std::shared_ptr<NSManagedObject> objectAtIndex(std::size_t index) const;
    std::shared_ptr<NSManagedObject> operator[](std::size_t index) const { return objectAtIndex(index); }
    // The position of object (by identity of record), none when absent. Reads no rows.
    std::optional<std::size_t> indexOfObject(const NSManagedObject& object) const;
    // Every object (reads every batch not read yet).
    ObjectVector allObjects() const;
    // How many objects have been read so far.
    std::size_t loadedCount() const;

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::shared_ptr<NSManagedObject>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;
        iterator(const ManagedObjectList* list, std::size_t i) : list_(list), i_(i) {}
        value_type operator*() const { return list_->objectAtIndex(i_); }
        iterator& operator++() { ++i_; return *this; }
        bool operator==(const iterator& o) const { return i_ == o.i_; }
        bool operator!=(const iterator& o) const { return i_ != o.i_; }

    private:
        const ManagedObjectList* list_;
        std::size_t i_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, count()}; }

    // For the context: a row by its entity and key.
    struct Row {
        const NSEntityDescription* entity;
        std::int64_t key;
    };
    // The rows of a fetch in order: their keys, with one entity for all of them (a fetch of an entity
    // without sub-entities) or one per row.
    struct Rows {
        std::vector<std::int64_t> keys;
        const NSEntityDescription* entity = nullptr;       // of every row, when entities is empty
        std::vector<const NSEntityDescription*> entities;  // one per key, or none
        std::size_t size() const { return keys.size(); }
        bool empty() const { return keys.empty(); }
        Row operator[](std::size_t i) const { return {entities.empty() ? entity : entities[i], keys[i]}; }
        std::vector<Row> all() const;
    };
    ManagedObjectList(std::weak_ptr<NSManagedObjectContext> context, Rows rows, std::size_t batchSize);

private:
    // The slot of the object at index, none while its batch is unread.
    std::shared_ptr<NSManagedObject>* slot(std::size_t index) const;
    void loadBatch(std::size_t index) const;

    std::weak_ptr<NSManagedObjectContext> context_;
    Rows rows_;
    // Objects by batch, each made when the batch is first read: an unread batch is an empty vector.
    mutable std::vector<ObjectVector> batches_;
    std::size_t batch_ = 0;  // objects per batch; the whole list for a list without batch size
};

}  // namespace coredata
