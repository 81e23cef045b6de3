/*
 * Orders two managed objects, or two values, by one key. An object comparison first resolves the
 * key on both sides, then hands the results to the value comparison, which picks its rule by kind:
 * nil, object, string, number. The rules are written for ascending order, and a descending sort
 * turns their result round at the end.
 */
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"

namespace coredata {

using foundation::NSComparisonResult;

std::shared_ptr<NSSortDescriptor> NSSortDescriptor::initWithKeyAscendingSelector(std::string key, bool ascending, std::string selector) {
    auto s = std::make_shared<NSSortDescriptor>();
    s->key_ = std::move(key);
    s->ascending_ = ascending;
    s->selector_ = std::move(selector);
    return s;
}

NSComparisonResult NSSortDescriptor::compareValues(const Value& a, const Value& b) const {
    // Same has no opposite, so it passes through unchanged in both directions.
    auto flip = [&](NSComparisonResult r) {
        if (ascending_ || r == NSComparisonResult::Same) return r;
        return r == NSComparisonResult::Ascending ? NSComparisonResult::Descending : NSComparisonResult::Ascending;
    };
    // Nil counts as smaller than a value: it comes first ascending and last descending.
    if (a.isNil() || b.isNil()) {
        if (a.isNil() && b.isNil()) return NSComparisonResult::Same;
        return flip(a.isNil() ? NSComparisonResult::Ascending : NSComparisonResult::Descending);
    }
    if (auto oa = a.object(), ob = b.object(); oa && ob) {
        auto r = oa->compareWithSelector(selector_, *ob);
        // Objects that give no result for the selector compare as equal.
        return flip(r.value_or(NSComparisonResult::Same));
    }
    const auto* x = a.attribute();
    const auto* y = b.attribute();
    if (!x || !y) return NSComparisonResult::Same;
    if (x->asString() && y->asString()) {
        const std::string &s = *x->asString(), &t = *y->asString();
        if (selector_ == "caseInsensitiveCompare:") return flip(foundation::NSString::caseInsensitiveCompare(s, t));
        if (selector_ == "localizedCaseInsensitiveCompare:") return flip(foundation::NSString::localizedCaseInsensitiveCompare(s, t));
        if (selector_ == "localizedCompare:") return flip(foundation::NSString::localizedCompare(s, t));
        return flip(foundation::NSString::compare(s, t));
    }
    // Pairs that are not both strings compare as doubles: 3 against 7 gives Ascending, or
    // Descending when the sort descends.
    double p = x->doubleValue(), q = y->doubleValue();
    return flip(p < q ? NSComparisonResult::Ascending : (p > q ? NSComparisonResult::Descending : NSComparisonResult::Same));
}

NSComparisonResult NSSortDescriptor::compareObjectToObject(NSManagedObject& a, NSManagedObject& b) const {
    if (key_ == "self" || key_.empty()) return compareValues(Value(a.shared_from_this()), Value(b.shared_from_this()));
    return compareValues(a.valueForKeyPath(key_), b.valueForKeyPath(key_));
}

}  // namespace coredata
