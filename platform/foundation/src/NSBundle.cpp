#include "foundation/NSBundle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/PropertyList.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultTable = "Localizable";
constexpr std::string_view kBase = "Base";

// "/a//b/./c/" -> "/a/b/c"; ".." is taken lexically and stops at "/".
std::string normalise(std::string_view devicePath) {
    std::string out = fs::path(devicePath).lexically_normal().generic_string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string join(std::string_view a, std::string_view b) {
    if (b.empty()) return std::string(a);
    std::string out(a);
    if (out.empty() || out.back() != '/') out += '/';
    out += b;
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A localisation name in comparable form: lower case, "-" between parts, old English names as codes.
std::string canonicalLanguage(std::string_view name) {
    std::string s = lower(name);
    std::replace(s.begin(), s.end(), '_', '-');
    static constexpr std::pair<std::string_view, std::string_view> kOldNames[] = {
        {"english", "en"}, {"french", "fr"},   {"german", "de"},     {"italian", "it"},  {"japanese", "ja"},
        {"spanish", "es"}, {"dutch", "nl"},    {"portuguese", "pt"}, {"swedish", "sv"},  {"danish", "da"},
        {"finnish", "fi"}, {"korean", "ko"},   {"chinese", "zh"},    {"russian", "ru"},  {"norwegian", "nb"},
    };
    for (const auto& [oldName, code] : kOldNames)
        if (s == oldName) return std::string(code);
    return s;
}

// The bundle's localisation that best matches a language: the whole name, then with its last part cut
// off, and so on ("zh-Hans-CN", "zh-Hans", "zh").
std::optional<std::string> match(const std::vector<std::string>& localizations, std::string_view language) {
    std::string wanted = canonicalLanguage(language);
    while (!wanted.empty()) {
        for (const auto& l : localizations)
            if (l != kBase && canonicalLanguage(l) == wanted) return l;
        const size_t dash = wanted.rfind('-');
        if (dash == std::string::npos) break;
        wanted.resize(dash);
    }
    return std::nullopt;
}

bool exists(const std::string& devicePath) {
    auto host = DeviceRoot::resolve(devicePath);
    std::error_code ec;
    return host && fs::exists(*host, ec);
}

struct Registry {
    std::mutex mutex;
    fs::path root;
    std::optional<std::string> mainPath;
    std::map<std::string, std::shared_ptr<NSBundle>, std::less<>> bundles;

    // REQUIRES: mutex held. A new device root means new folders: forget the bundles of the old one.
    void followRoot() {
        auto current = DeviceRoot::current();
        if (current != root) {
            bundles.clear();
            root = std::move(current);
        }
    }

    // REQUIRES: mutex held; path normalised and absolute.
    std::shared_ptr<NSBundle> bundle(const std::string& path) {
        if (auto it = bundles.find(path); it != bundles.end()) return it->second;
        auto host = DeviceRoot::resolve(path);
        std::error_code ec;
        if (!host || !fs::is_directory(*host, ec)) return nullptr;
        auto info = dictionaryWithContentsOfFile(join(path, "Info.plist"));
        std::vector<std::string> localizations;
        for (fs::directory_iterator it(*host, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code dirEc;
            if (name.size() > 6 && name.ends_with(".lproj") && it->is_directory(dirEc))
                localizations.push_back(name.substr(0, name.size() - 6));
        }
        std::sort(localizations.begin(), localizations.end());
        auto b = std::make_shared<NSBundle>(path, info ? std::move(*info) : PlistValue::Dictionary{},
                                            std::move(localizations));
        bundles.emplace(path, b);
        return b;
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

NSBundle::NSBundle(std::string devicePath, PlistValue::Dictionary info, std::vector<std::string> localizations)
    : path_(std::move(devicePath)), info_(std::move(info)), localizations_(std::move(localizations)) {}

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.followRoot();
    if (!r.mainPath) return nullptr;
    return r.bundle(*r.mainPath);
}

void NSBundle::setMainBundlePath(const std::string& devicePath) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.mainPath = normalise(devicePath);
}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(std::string_view devicePath) {
    if (devicePath.empty() || devicePath.front() != '/') return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.followRoot();
    return r.bundle(normalise(devicePath));
}

std::optional<std::string> NSBundle::preferredLocalization() const {
    if (auto m = match(localizations_, DeviceProfile::current()->language())) return m;
    const PlistValue* dev = nullptr;
    if (auto it = info_.find("CFBundleDevelopmentRegion"); it != info_.end()) dev = &it->second;
    if (auto m = match(localizations_, dev && dev->isString() ? *dev->asString() : "en")) return m;
    for (const auto& l : localizations_)
        if (l != kBase) return l;
    return std::nullopt;
}

std::vector<std::string> NSBundle::localizationSearchOrder() const {
    std::vector<std::string> order;
    if (auto chosen = preferredLocalization()) {
        order.push_back(*chosen);
        // "pt-BR" falls back on "pt" when the bundle has both.
        std::string wanted = canonicalLanguage(*chosen);
        for (size_t dash; (dash = wanted.rfind('-')) != std::string::npos;) {
            wanted.resize(dash);
            for (const auto& l : localizations_)
                if (l != kBase && canonicalLanguage(l) == wanted) order.push_back(l);
        }
    }
    if (std::find(localizations_.begin(), localizations_.end(), kBase) != localizations_.end())
        order.emplace_back(kBase);
    return order;
}

std::optional<std::string> NSBundle::findIn(const std::string& folder, std::string_view name, std::string_view type) const {
    if (!name.empty()) {
        std::string file(name);
        if (!type.empty()) file += "." + std::string(type);
        std::string path = join(folder, file);
        if (exists(path)) return path;
        return std::nullopt;
    }
    if (type.empty()) return std::nullopt;
    auto host = DeviceRoot::resolve(folder);
    if (!host) return std::nullopt;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(*host, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (n.size() > type.size() + 1 && n.ends_with("." + std::string(type))) names.push_back(std::move(n));
    }
    if (names.empty()) return std::nullopt;
    return join(folder, *std::min_element(names.begin(), names.end()));
}

std::optional<std::string> NSBundle::pathForResourceOfType(std::string_view name, std::string_view type) const {
    return pathForResourceOfTypeInDirectory(name, type, "");
}

std::optional<std::string> NSBundle::pathForResourceOfTypeInDirectory(std::string_view name, std::string_view type,
                                                                      std::string_view directory) const {
    if (type.starts_with('.')) type.remove_prefix(1);
    while (directory.starts_with('/')) directory.remove_prefix(1);
    while (directory.ends_with('/')) directory.remove_suffix(1);
    if (name.empty() && type.empty()) return std::nullopt;
    if (auto p = findIn(join(path_, directory), name, type)) return p;
    for (const auto& l : localizationSearchOrder())
        if (auto p = findIn(join(join(path_, l + ".lproj"), directory), name, type)) return p;
    return std::nullopt;
}

std::shared_ptr<const StringTable> NSBundle::table(const std::string& localization, std::string_view name) const {
    std::string key = localization + "/" + std::string(name);
    std::lock_guard lock(tablesMutex_);
    if (auto it = tables_.find(key); it != tables_.end()) return it->second;
    std::string folder = localization.empty() ? path_ : join(path_, localization + ".lproj");
    std::shared_ptr<const StringTable> t;
    if (auto parsed = StringTable::tableWithContentsOfFile(join(folder, std::string(name) + ".strings")))
        t = std::make_shared<const StringTable>(std::move(*parsed));
    tables_.emplace(std::move(key), t);
    return t;
}

std::string NSBundle::localizedStringForKeyValueTable(std::string_view key, std::optional<std::string_view> value,
                                                      std::optional<std::string_view> tableName) const {
    const std::string_view name = tableName && !tableName->empty() ? *tableName : kDefaultTable;
    auto order = localizationSearchOrder();
    order.emplace_back();  // the table at the top of the resource folder
    for (const auto& l : order)
        if (auto t = table(l, name))
            if (auto s = t->lookup(key)) return *s;
    return std::string(value && !value->empty() ? *value : key);
}

std::optional<PlistValue> NSBundle::objectForInfoDictionaryKey(std::string_view key) const {
    for (const auto& l : localizationSearchOrder())
        if (auto t = table(l, "InfoPlist"))
            if (auto s = t->lookup(key)) return PlistValue(*s);
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> NSBundle::bundleIdentifier() const {
    auto it = info_.find("CFBundleIdentifier");
    if (it == info_.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace foundation
