#pragma once
// User defaults: the application's settings, in two domains searched in this order:
//  - the persistent domain: values the application stored, kept in the device root as the binary
//    preferences plist "/User/Library/Preferences/<domain>.plist";
//  - the registration domain: values given to registerDefaults(), used while the persistent domain
//    has none under the key; only in memory, never written.
// The standard defaults' domain is the main bundle's identifier (the program's name without one).
//
// Every change is written through to the preferences file at once (atomically), so nothing set is lost
// when the program ends; synchronize() writes what an earlier failed write left pending and reports
// whether the file is up to date. The persistent domain is read again when the device root changes.
//
// Thread-safety: every operation is safe from any thread (one mutex per instance).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/PlistValue.h"

namespace foundation {

class NSUserDefaults {
public:
    // The shared defaults of the application's domain.
    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    // Forgets the shared instance and its registration domain (tests); the next standardUserDefaults()
    // reads the preferences file again.
    static void resetStandardUserDefaults();

    // The defaults of a named domain (initWithSuiteName:), e.g. "com.apple.mobileipod", with an empty
    // registration domain.
    explicit NSUserDefaults(std::string domainName);

    // The stored values of a domain (persistentDomainForName:), straight from its preferences file;
    // none when the file is missing or unreadable.
    static std::optional<PlistValue::Dictionary> persistentDomainForName(std::string_view domainName);
    // "/User/Library/Preferences/<domainName>.plist".
    static std::string preferencesPathForDomain(std::string_view domainName);

    // The domain this instance reads and writes.
    std::string domainName() const;

    // registerDefaults: — merges the values into the registration domain (a key given again replaces
    // the earlier value). An empty dictionary is fine.
    void registerDefaults(const PlistValue::Dictionary& defaults);

    // objectForKey: — the persistent value, else the registered one, else none.
    std::optional<PlistValue> objectForKey(std::string_view key) const;
    // setObject:forKey: — stores the value in the persistent domain; a Null value removes the key, as
    // setting nil does.
    void setObjectForKey(const PlistValue& value, std::string_view key);
    // setValue:forKey: — the same as setObjectForKey.
    void setValueForKey(const PlistValue& value, std::string_view key) { setObjectForKey(value, key); }
    // removeObjectForKey: — removes the persistent value; a registered value shows again.
    void removeObjectForKey(std::string_view key);

    // stringForKey: — a string, or a number's text; none for other kinds or a missing key.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // boolForKey: — a number's truth; a string's: YES for "YES"/"true" (any case) or a non-zero
    // leading integer; NO for a missing key or other kinds.
    bool boolForKey(std::string_view key) const;
    // integerForKey:, floatForKey:, doubleForKey: — a number's or a numeric string's value; 0 otherwise.
    std::int64_t integerForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // dictionaryForKey:, arrayForKey: — the value when it is of that kind, else none.
    std::optional<PlistValue::Dictionary> dictionaryForKey(std::string_view key) const;
    std::optional<PlistValue::Array> arrayForKey(std::string_view key) const;

    void setBoolForKey(bool value, std::string_view key) { setObjectForKey(PlistValue(value), key); }
    void setIntegerForKey(std::int64_t value, std::string_view key) { setObjectForKey(PlistValue(static_cast<long long>(value)), key); }
    void setFloatForKey(float value, std::string_view key) { setObjectForKey(PlistValue(value), key); }
    void setDoubleForKey(double value, std::string_view key) { setObjectForKey(PlistValue(value), key); }

    // synchronize — writes pending changes; YES when the preferences file holds every value set.
    bool synchronize();

    // The persistent domain over the registration domain, merged.
    PlistValue::Dictionary dictionaryRepresentation() const;

private:
    // Where the domain name comes from: fixed, or the main bundle's identifier at each use.
    NSUserDefaults();
    // REQUIRES: mutex_ held. Reads the persistent domain again when the device root or the domain
    // name changed since it was read.
    void refreshLocked() const;
    // REQUIRES: mutex_ held.
    bool writeLocked() const;
    std::string currentDomainName() const;

    const std::optional<std::string> fixedDomain_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::filesystem::path loadedRoot_;
    mutable std::string loadedDomain_;
    mutable PlistValue::Dictionary persistent_;
    mutable bool dirty_ = false;
    PlistValue::Dictionary registration_;
};

}  // namespace foundation
