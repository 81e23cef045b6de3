#include "foundation/NSUserDefaults.h"

#include <cerrno>
#include <cstring>

#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"

namespace foundation {
namespace {

constexpr std::string_view kPreferencesFolder = "/User/Library/Preferences/";

struct Shared {
    std::mutex mutex;
    std::shared_ptr<NSUserDefaults> instance;
};
Shared& shared() {
    static Shared s;
    return s;
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.instance) s.instance.reset(new NSUserDefaults());
    return s.instance;
}

void NSUserDefaults::resetStandardUserDefaults() {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    s.instance.reset();
}

NSUserDefaults::NSUserDefaults() = default;
NSUserDefaults::NSUserDefaults(std::string domainName) : fixedDomain_(std::move(domainName)) {}

std::string NSUserDefaults::preferencesPathForDomain(std::string_view domainName) {
    return std::string(kPreferencesFolder) + std::string(domainName) + ".plist";
}

std::optional<PlistValue::Dictionary> NSUserDefaults::persistentDomainForName(std::string_view domainName) {
    if (domainName.empty() || domainName.find('/') != std::string_view::npos) return std::nullopt;
    return dictionaryWithContentsOfFile(preferencesPathForDomain(domainName));
}

std::string NSUserDefaults::currentDomainName() const {
    if (fixedDomain_) return *fixedDomain_;
    if (auto main = NSBundle::mainBundle())
        if (auto id = main->bundleIdentifier(); id && !id->empty()) return *id;
    // A program without a bundle identifier keeps its settings under its own name, as a tool does.
    return program_invocation_short_name;
}

std::string NSUserDefaults::domainName() const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    return loadedDomain_;
}

void NSUserDefaults::refreshLocked() const {
    auto root = DeviceRoot::current();
    auto domain = currentDomainName();
    if (loaded_ && root == loadedRoot_ && domain == loadedDomain_) return;
    auto stored = persistentDomainForName(domain);
    persistent_ = stored ? std::move(*stored) : PlistValue::Dictionary{};
    loadedRoot_ = std::move(root);
    loadedDomain_ = std::move(domain);
    loaded_ = true;
    dirty_ = false;
}

bool NSUserDefaults::writeLocked() const {
    if (loadedDomain_.empty() || loadedDomain_.find('/') != std::string::npos) return false;
    auto bytes = serializePropertyList(PlistValue(persistent_), PlistFormat::Binary);
    dirty_ = !bytes || DeviceFiles::replaceFile(preferencesPathForDomain(loadedDomain_), *bytes, 0644, true) != 0;
    return !dirty_;
}

void NSUserDefaults::registerDefaults(const PlistValue::Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) registration_.insert_or_assign(key, value);
}

std::optional<PlistValue> NSUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    if (auto it = persistent_.find(key); it != persistent_.end()) return it->second;
    if (auto it = registration_.find(key); it != registration_.end()) return it->second;
    return std::nullopt;
}

void NSUserDefaults::setObjectForKey(const PlistValue& value, std::string_view key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(mutex_);
    refreshLocked();
    persistent_.insert_or_assign(std::string(key), value);
    writeLocked();
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    refreshLocked();
    auto it = persistent_.find(key);
    if (it == persistent_.end()) return;
    persistent_.erase(it);
    writeLocked();
}

std::optional<std::string> NSUserDefaults::stringForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !(v->isString() || v->isNumber())) return std::nullopt;
    return v->stringValue();
}

bool NSUserDefaults::boolForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return false;
    if (const std::string* s = v->asString()) {
        if (caseInsensitiveEqual(*s, "yes") || caseInsensitiveEqual(*s, "true")) return true;
        return v->integerValue() != 0;
    }
    return v->isNumber() && v->boolValue();
}

std::int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    auto v = objectForKey(key);
    return v && (v->isNumber() || v->isString()) ? v->integerValue() : 0;
}

float NSUserDefaults::floatForKey(std::string_view key) const {
    auto v = objectForKey(key);
    return v && (v->isNumber() || v->isString()) ? v->floatValue() : 0.0f;
}

double NSUserDefaults::doubleForKey(std::string_view key) const {
    auto v = objectForKey(key);
    return v && (v->isNumber() || v->isString()) ? v->doubleValue() : 0.0;
}

std::optional<PlistValue::Dictionary> NSUserDefaults::dictionaryForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->isDictionary()) return std::nullopt;
    return std::move(*v->asDictionary());
}

std::optional<PlistValue::Array> NSUserDefaults::arrayForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->isArray()) return std::nullopt;
    return std::move(*v->asArray());
}

bool NSUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    refreshLocked();
    if (dirty_) return writeLocked();
    // Nothing pending: take in what others wrote to the file meanwhile.
    loaded_ = false;
    refreshLocked();
    return true;
}

PlistValue::Dictionary NSUserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    PlistValue::Dictionary out = registration_;
    for (const auto& [key, value] : persistent_) out.insert_or_assign(key, value);
    return out;
}

}  // namespace foundation
