#pragma once
// A fetch: an entity (its sub-entities' records included), an optional filter, sort descriptors and a
// batch size. A plain value object; used on one thread at a time.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "coredata/CoreDataFwd.h"
#include "coredata/NSPredicate.h"
#include "foundation/NSString.h"

namespace coredata {

// An order on one key path, by a comparison named by its selector text: "compare:" (the default; the
// platform's code-unit order for strings, numeric order for numbers), "caseInsensitiveCompare:" and
// "localizedCaseInsensitiveCompare:" (ICU collation of the device language), "localizedCompare:". A
// comparison the store cannot run (a key path to objects, or another selector that the objects answer
// through compareObjects) sorts in memory after the fetch.
class NSSortDescriptor {
public:
    static std::shared_ptr<NSSortDescriptor> sortDescriptorWithKeyAscending(std::string key, bool ascending) {
        return initWithKeyAscendingSelector(std::move(key), ascending, "compare:");
    }
    static std::shared_ptr<NSSortDescriptor> initWithKeyAscendingSelector(std::string key, bool ascending,
                                                                          std::string selector);
    const std::string& key() const { return key_; }
    bool ascending() const { return ascending_; }
    const std::string& selector() const { return selector_; }
    // compareObject:toObject: — the order of the two objects' values at the key path. Objects compare
    // through their class's compareWithSelector (e.g. a record's caseInsensitiveCompare:); nil first.
    foundation::NSComparisonResult compareObjectToObject(NSManagedObject& a, NSManagedObject& b) const;
    // The same for two values.
    foundation::NSComparisonResult compareValues(const Value& a, const Value& b) const;

private:
    std::string key_;
    bool ascending_ = true;
    std::string selector_;
};

class NSFetchRequest {
public:
    static std::shared_ptr<NSFetchRequest> init() { return std::make_shared<NSFetchRequest>(); }

    const NSEntityDescription* entity() const { return entity_; }
    void setEntity(const NSEntityDescription* entity) { entity_ = entity; }
    const std::shared_ptr<NSPredicate>& predicate() const { return predicate_; }
    void setPredicate(std::shared_ptr<NSPredicate> predicate) { predicate_ = std::move(predicate); }
    const std::vector<std::shared_ptr<NSSortDescriptor>>& sortDescriptors() const { return sorts_; }
    void setSortDescriptors(std::vector<std::shared_ptr<NSSortDescriptor>> sorts) { sorts_ = std::move(sorts); }
    // 0: every object comes with its values; n: the result holds identifiers and reads rows n at a time
    // as objects are asked for.
    std::size_t fetchBatchSize() const { return batch_; }
    void setFetchBatchSize(std::size_t n) { batch_ = n; }

private:
    const NSEntityDescription* entity_ = nullptr;
    std::shared_ptr<NSPredicate> predicate_;
    std::vector<std::shared_ptr<NSSortDescriptor>> sorts_;
    std::size_t batch_ = 0;
};

}  // namespace coredata
