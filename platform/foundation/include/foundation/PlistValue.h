#pragma once
// A property-list value: what NSDictionary, NSArray, NSNumber, NSString, NSData and NSDate hold on the
// phone. Used for property lists, user defaults, notification user information and key-value access.
// A value type: copies are deep. Not thread-safe; guard shared instances.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace foundation {

class PlistValue {
public:
    using Array = std::vector<PlistValue>;
    // Property-list dictionaries are unordered; a sorted map makes output deterministic.
    using Dictionary = std::map<std::string, PlistValue, std::less<>>;
    using Data = std::vector<std::uint8_t>;
    // Seconds since 2001-01-01 00:00:00 UTC, as NSDate keeps it.
    struct Date {
        double secondsSinceReferenceDate = 0;
        bool operator==(const Date&) const = default;
    };
    enum class Kind { Null, Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

    PlistValue() = default;  // Null
    PlistValue(bool b) : v_(b) {}
    PlistValue(int i) : v_(static_cast<std::int64_t>(i)) {}
    PlistValue(long i) : v_(static_cast<std::int64_t>(i)) {}
    PlistValue(long long i) : v_(static_cast<std::int64_t>(i)) {}
    PlistValue(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    PlistValue(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    PlistValue(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    PlistValue(double d) : v_(d) {}
    PlistValue(float d) : v_(static_cast<double>(d)) {}
    PlistValue(const char* s) : v_(std::string(s)) {}
    PlistValue(std::string s) : v_(std::move(s)) {}
    PlistValue(std::string_view s) : v_(std::string(s)) {}
    PlistValue(Data d) : v_(std::move(d)) {}
    PlistValue(Date d) : v_(d) {}
    PlistValue(Array a) : v_(std::move(a)) {}
    PlistValue(Dictionary d) : v_(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Boolean || kind() == Kind::Integer || kind() == Kind::Real; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }
    bool isData() const { return kind() == Kind::Data; }

    // NSNumber/NSString-style conversions: numbers convert between each other; a string is parsed as
    // NSString's boolValue/intValue/floatValue/doubleValue parse it (leading number, else 0/NO);
    // anything else gives 0/NO.
    bool boolValue() const;
    std::int64_t integerValue() const;
    int intValue() const { return static_cast<int>(integerValue()); }
    float floatValue() const;
    double doubleValue() const;

    // The string, or none when this is not a string.
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }
    const Data* asData() const { return std::get_if<Data>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }

    // Dictionary lookup (objectForKey:): none when this is not a dictionary or the key is missing.
    const PlistValue* objectForKey(std::string_view key) const;
    // A string value's text, a number's description ("1", "0.5"); none for other kinds.
    std::optional<std::string> stringValue() const;
    // What "%@" shows for this value (NSObject description).
    std::string description() const;

    bool operator==(const PlistValue& o) const = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> v_;
};

using NSDictionary = PlistValue::Dictionary;
using NSArray = PlistValue::Array;

}  // namespace foundation
