#include <mutex>

#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "DelvoEngine/GenericDelvoFile.h"
#include "DelvoEngine/NSManagedObject+FirstLetter.h"
#include "DelvoEngine/QueuedDelvoFile.h"
#include "coredata/NSManagedObjectModel.h"
#include "foundation/NSException.h"
#include "foundation/NSString.h"

namespace delvo {

using coredata::Value;
using foundation::NSComparisonResult;

namespace {

std::optional<std::string> stringFor(coredata::NSManagedObject& o, const char* key) {
    Value v = o.valueForKey(key);
    if (auto s = v.asString()) return *s;
    return std::nullopt;
}
Value fromString(const std::optional<std::string>& s) { return s ? Value(*s) : Value(); }
std::optional<bool> boolFor(const Value& v) {
    if (!v.attribute()) return std::nullopt;
    return v.boolValue();
}
Value fromBool(std::optional<bool> b) { return b ? Value(*b) : Value(); }

// The first UTF-16 unit of the upper-cased name; the upper-casing comes first (ß becomes SS). Upper-
// casing without a locale maps each character on its own, so the first character decides; ASCII needs
// no table, which keeps a long list's sections quick.
// The bytes of the first character (code point) of s, which alone decides its section key.
std::size_t firstCharacterLength(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t n = 1;
    if (static_cast<unsigned char>(s[0]) >= 0x80)
        while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return n;
}

std::string firstLetterOf(std::string_view s) {
    if (s.empty()) return std::string();
    const unsigned char c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return std::string(1, static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    return foundation::NSString::substringToIndex(foundation::NSString::uppercaseString(s.substr(0, firstCharacterLength(s))), 1);
}

Value firstLetter(const Value& name) {
    const std::string* s = name.asString();
    if (!s) return Value();
    return Value(firstLetterOf(*s));
}

NSComparisonResult compareNames(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) {
        if (!a && !b) return NSComparisonResult::Same;
        return a ? NSComparisonResult::Descending : NSComparisonResult::Ascending;
    }
    return foundation::NSString::caseInsensitiveCompare(*a, *b);
}

}  // namespace

std::optional<std::string> DelvoApp::appName() { return stringFor(*this, "appName"); }
void DelvoApp::setAppName(const std::optional<std::string>& name) { setValueForKey(fromString(name), "appName"); }
std::optional<std::string> DelvoApp::bundleID() { return stringFor(*this, "bundleID"); }
void DelvoApp::setBundleID(const std::optional<std::string>& id) { setValueForKey(fromString(id), "bundleID"); }
coredata::ObjectVector DelvoApp::delvoFiles() { return valueForKey("delvoFiles").objects(); }
void DelvoApp::setDelvoFiles(const coredata::ObjectVector& files) { setValueForKey(Value(files), "delvoFiles"); }

std::optional<bool> DelvoApp::searchComplete() {
    willAccessValueForKey("searchComplete");
    Value v = primitiveSearchComplete();
    didAccessValueForKey("searchComplete");
    return boolFor(v);
}
void DelvoApp::setSearchComplete(std::optional<bool> value) {
    willChangeValueForKey("searchComplete");
    setPrimitiveSearchComplete(fromBool(value));
    didChangeValueForKey("searchComplete");
}
std::optional<bool> DelvoApp::foundInSearch() {
    willAccessValueForKey("foundInSearch");
    Value v = primitiveFoundInSearch();
    didAccessValueForKey("foundInSearch");
    return boolFor(v);
}
void DelvoApp::setFoundInSearch(std::optional<bool> value) {
    willChangeValueForKey("foundInSearch");
    setPrimitiveFoundInSearch(fromBool(value));
    didChangeValueForKey("foundInSearch");
}

NSComparisonResult DelvoApp::caseInsensitiveCompare(DelvoApp& other) { return compareNames(appName(), other.appName()); }

std::optional<NSComparisonResult> DelvoApp::compareWithSelector(std::string_view selector, coredata::NSManagedObject& other) {
    auto* app = dynamic_cast<DelvoApp*>(&other);
    if (selector != "caseInsensitiveCompare:" || !app) return std::nullopt;
    return caseInsensitiveCompare(*app);
}

std::optional<std::string> GenericDelvoFile::fileName() { return stringFor(*this, "fileName"); }
void GenericDelvoFile::setFileName(const std::optional<std::string>& name) { setValueForKey(fromString(name), "fileName"); }
std::shared_ptr<DelvoApp> GenericDelvoFile::delvoApp() {
    return std::dynamic_pointer_cast<DelvoApp>(valueForKey("delvoApp").object());
}
void GenericDelvoFile::setDelvoApp(const std::shared_ptr<DelvoApp>& app) { setValueForKey(Value(app), "delvoApp"); }

std::optional<std::string> DelvoFile::fileRelativePath() { return stringFor(*this, "fileRelativePath"); }
void DelvoFile::setFileRelativePath(const std::optional<std::string>& path) { setValueForKey(fromString(path), "fileRelativePath"); }
std::optional<std::int64_t> DelvoFile::locationType() {
    Value v = valueForKey("locationType");
    if (!v.attribute()) return std::nullopt;
    return v.integerValue();
}
void DelvoFile::setLocationType(std::optional<std::int64_t> type) {
    setValueForKey(type ? Value(static_cast<long long>(*type)) : Value(), "locationType");
}
NSComparisonResult DelvoFile::caseInsensitiveCompare(DelvoFile& other) { return compareNames(fileName(), other.fileName()); }
std::optional<NSComparisonResult> DelvoFile::compareWithSelector(std::string_view selector, coredata::NSManagedObject& other) {
    auto* file = dynamic_cast<DelvoFile*>(&other);
    if (selector != "caseInsensitiveCompare:" || !file) return std::nullopt;
    return caseInsensitiveCompare(*file);
}

std::optional<std::string> QueuedDelvoFile::filePath() { return stringFor(*this, "filePath"); }
void QueuedDelvoFile::setFilePath(const std::optional<std::string>& path) { setValueForKey(fromString(path), "filePath"); }

std::optional<std::string> uppercaseFirstLetterOfName(coredata::NSManagedObject& object) {
    object.willAccessValueForKey("uppercaseFirstLetterOfName");
    Value name;
    try {
        name = object.valueForKey("appName");
    } catch (const foundation::NSException&) {
        // File records have no appName: the platform raises its undefined-key exception.
        name = object.valueForKey("fileName");
    }
    Value key = firstLetter(name);
    object.didAccessValueForKey("uppercaseFirstLetterOfName");
    if (auto s = key.asString()) return *s;
    return std::nullopt;
}

void registerCacheRecords() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Not make_shared: the context and the apps' file lists keep weak references to records long after
        // the records have gone, and a weak reference to a make_shared block keeps the whole record's memory.
        coredata::NSManagedObject::registerClass("DelvoApp", [] { return std::shared_ptr<DelvoApp>(new DelvoApp); });
        coredata::NSManagedObject::registerClass("GenericDelvoFile", [] { return std::shared_ptr<GenericDelvoFile>(new GenericDelvoFile); });
        coredata::NSManagedObject::registerClass("DelvoFile", [] { return std::shared_ptr<DelvoFile>(new DelvoFile); });
        coredata::NSManagedObject::registerClass("QueuedDelvoFile", [] { return std::shared_ptr<QueuedDelvoFile>(new QueuedDelvoFile); });
        coredata::NSManagedObject::registerDerivedKey(
            "uppercaseFirstLetterOfName",
            {[](coredata::NSManagedObject& o) { return fromString(uppercaseFirstLetterOfName(o)); },
             // The same key from the store's column: appName where the entity has one, else fileName.
             [](const coredata::NSEntityDescription& e) -> std::optional<std::string> {
                 if (e.attributeNamed("appName")) return std::string("appName");
                 if (e.attributeNamed("fileName")) return std::string("fileName");
                 return std::nullopt;
             },
             firstLetter, [](std::string_view name) -> std::optional<std::string> { return firstLetterOf(name); }, firstCharacterLength});
    });
}

}  // namespace delvo
