#pragma once
// What key-value access reads and writes on a managed object: nothing (nil), an attribute's value (a
// property-list value: string, number, boolean, date, data), one object (a to-one relationship) or a set
// of objects (a to-many relationship; no object twice, order not significant).

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "coredata/CoreDataFwd.h"
#include "foundation/PlistValue.h"

namespace coredata {

class Value {
public:
    Value() = default;  // nil
    Value(std::nullptr_t) {}
    Value(foundation::PlistValue v) {
        if (!v.isNull()) v_ = std::move(v);
    }
    Value(const char* s) : v_(foundation::PlistValue(s)) {}
    Value(std::string s) : v_(foundation::PlistValue(std::move(s))) {}
    Value(bool b) : v_(foundation::PlistValue(b)) {}
    Value(int i) : v_(foundation::PlistValue(i)) {}
    Value(long i) : v_(foundation::PlistValue(i)) {}
    Value(long long i) : v_(foundation::PlistValue(i)) {}
    Value(double d) : v_(foundation::PlistValue(d)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<NSManagedObject, T>>>
    Value(std::shared_ptr<T> object) {
        if (object) v_ = std::shared_ptr<NSManagedObject>(std::move(object));
    }
    Value(ObjectVector objects) : v_(std::move(objects)) {}

    bool isNil() const { return v_.index() == 0; }
    // The attribute value; none for nil and for objects.
    const foundation::PlistValue* attribute() const { return std::get_if<foundation::PlistValue>(&v_); }
    // The attribute value, a Null value for nil and objects.
    foundation::PlistValue plist() const { return attribute() ? *attribute() : foundation::PlistValue(); }
    std::shared_ptr<NSManagedObject> object() const {
        auto p = std::get_if<std::shared_ptr<NSManagedObject>>(&v_);
        return p ? *p : nullptr;
    }
    bool isObjectSet() const { return v_.index() == 3; }
    // The set's objects; empty for anything else.
    const ObjectVector& objects() const {
        static const ObjectVector none;
        auto p = std::get_if<ObjectVector>(&v_);
        return p ? *p : none;
    }
    // The string of a string attribute; none otherwise.
    const std::string* asString() const { return attribute() ? attribute()->asString() : nullptr; }
    bool boolValue() const { return attribute() && attribute()->boolValue(); }
    std::int64_t integerValue() const { return attribute() ? attribute()->integerValue() : 0; }
    // What "%@" shows.
    std::string description() const;

    bool operator==(const Value& other) const { return v_ == other.v_; }

private:
    std::variant<std::monostate, foundation::PlistValue, std::shared_ptr<NSManagedObject>, ObjectVector> v_;
};

}  // namespace coredata
