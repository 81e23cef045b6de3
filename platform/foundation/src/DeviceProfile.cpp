#include "foundation/DeviceProfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <utility>

#include "foundation/DeviceRoot.h"
#include "foundation/PropertyList.h"
#include "foundation/SystemVersion.h"

namespace foundation {
namespace {

constexpr std::string_view kDefaultSystemVersion = "9.3";

struct CoreFoundationRelease {
    int major;
    int minor;
    double number;
};
// kCFCoreFoundationVersionNumber of each release, in order.
constexpr CoreFoundationRelease kReleases[] = {
    {6, 0, 793.00},  {6, 1, 793.00},  {7, 0, 847.20},  {7, 1, 847.24},  {8, 0, 1140.10},
    {8, 1, 1141.14}, {8, 2, 1142.16}, {8, 3, 1144.17}, {8, 4, 1145.15}, {9, 0, 1240.10},
    {9, 1, 1241.11}, {9, 2, 1242.13}, {9, 3, 1280.30},
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const PlistValue* get(const PlistValue::Dictionary* d, std::string_view key) {
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

double positiveNumber(const PlistValue::Dictionary* d, std::string_view key, double fallback) {
    const PlistValue* v = get(d, key);
    if (!v || !(v->isNumber() || v->isString())) return fallback;
    const double x = v->doubleValue();
    return x > 0 ? x : fallback;
}

bool flag(const PlistValue::Dictionary* d, std::string_view key, bool fallback) {
    const PlistValue* v = get(d, key);
    return v && (v->isNumber() || v->isString()) ? v->boolValue() : fallback;
}

std::string text(const PlistValue::Dictionary* d, std::string_view key, std::string_view fallback) {
    const PlistValue* v = get(d, key);
    auto s = v ? v->stringValue() : std::nullopt;
    return s && !s->empty() ? *s : std::string(fallback);
}

constexpr std::pair<InterfaceOrientation, std::string_view> kOrientations[] = {
    {InterfaceOrientation::Portrait, "portrait"},
    {InterfaceOrientation::PortraitUpsideDown, "portraitUpsideDown"},
    {InterfaceOrientation::LandscapeLeft, "landscapeLeft"},
    {InterfaceOrientation::LandscapeRight, "landscapeRight"},
};

struct Cache {
    std::mutex mutex;
    std::filesystem::path root;
    std::shared_ptr<const DeviceProfile> profile;
};
Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

float DeviceProfile::floatValueOfVersion(std::string_view s) {
    // PlistValue's string reading is NSString's: a double narrowed to float, independent of the locale.
    return PlistValue(s).floatValue();
}

double DeviceProfile::coreFoundationVersionNumberForSystemVersion(std::string_view s) {
    int parts[2] = {0, 0};
    size_t i = 0;
    for (int k = 0; k < 2; ++k) {
        int v = 0;
        auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
        if (r.ec != std::errc()) break;
        parts[k] = v;
        i = static_cast<size_t>(r.ptr - s.data());
        if (i >= s.size() || s[i] != '.') break;
        ++i;
    }
    double number = kReleases[0].number;
    for (const auto& rel : kReleases)
        if (std::pair(rel.major, rel.minor) <= std::pair(parts[0], parts[1])) number = rel.number;
    return number;
}

DeviceProfile::DeviceProfile(const PlistValue::Dictionary* systemVersionPlist, const PlistValue::Dictionary* p) {
    systemVersion_ = text(systemVersionPlist, "ProductVersion", kDefaultSystemVersion);
    systemVersionFloat_ = floatValueOfVersion(systemVersion_);
    coreFoundationVersion_ = coreFoundationVersionNumberForSystemVersion(systemVersion_);

    idiom_ = lower(text(p, "Idiom", "phone")) == "pad" ? InterfaceIdiom::Pad : InterfaceIdiom::Phone;
    const bool pad = idiom_ == InterfaceIdiom::Pad;
    model_ = text(p, "Model", pad ? "iPad" : "iPhone");
    portraitScreen_ = {positiveNumber(p, "ScreenWidth", pad ? 768 : 320), positiveNumber(p, "ScreenHeight", pad ? 1024 : 568)};
    screenScale_ = positiveNumber(p, "ScreenScale", 2);
    const std::string orientation = lower(text(p, "Orientation", "portrait"));
    for (const auto& [value, name] : kOrientations)
        if (lower(name) == orientation) orientation_ = value;
    language_ = text(p, "Language", "en");
    mailAccount_ = flag(p, "MailAccount", true);
    facebookAccount_ = flag(p, "FacebookAccount", false);
    twitterAccount_ = flag(p, "TwitterAccount", false);
    const PlistValue* schemes = get(p, "URLSchemes");
    if (schemes && schemes->isArray()) {
        for (const auto& s : *schemes->asArray())
            if (s.isString() && !s.asString()->empty()) urlSchemes_.push_back(*s.asString());
    } else {
        urlSchemes_ = {"http", "https", "mailto", "tel", "sms", "cydia"};
    }
}

ScreenSize DeviceProfile::screenBoundsSize() const {
    const bool landscape =
        orientation_ == InterfaceOrientation::LandscapeLeft || orientation_ == InterfaceOrientation::LandscapeRight;
    if (landscape && SystemVersion(systemVersionFloat_).isAtLeast8_0()) return {portraitScreen_.height, portraitScreen_.width};
    return portraitScreen_;
}

bool DeviceProfile::canOpenURLScheme(std::string_view scheme) const {
    const std::string wanted = lower(scheme);
    return std::any_of(urlSchemes_.begin(), urlSchemes_.end(), [&](const std::string& s) { return lower(s) == wanted; });
}

PlistValue::Dictionary DeviceProfile::profileDictionary() const {
    PlistValue::Array schemes(urlSchemes_.begin(), urlSchemes_.end());
    std::string orientation;
    for (const auto& [value, name] : kOrientations)
        if (value == orientation_) orientation = name;
    return {
        {"Idiom", idiom_ == InterfaceIdiom::Pad ? "pad" : "phone"},
        {"Model", model_},
        {"ScreenWidth", portraitScreen_.width},
        {"ScreenHeight", portraitScreen_.height},
        {"ScreenScale", screenScale_},
        {"Orientation", orientation},
        {"Language", language_},
        {"MailAccount", mailAccount_},
        {"FacebookAccount", facebookAccount_},
        {"TwitterAccount", twitterAccount_},
        {"URLSchemes", std::move(schemes)},
    };
}

std::shared_ptr<const DeviceProfile> DeviceProfile::current() {
    Cache& c = cache();
    const auto root = DeviceRoot::current();
    std::lock_guard lock(c.mutex);
    if (!c.profile || c.root != root) {
        auto version = dictionaryWithContentsOfFile(kSystemVersionPath);
        auto profile = dictionaryWithContentsOfFile(kProfilePath);
        c.profile = std::make_shared<const DeviceProfile>(version ? &*version : nullptr, profile ? &*profile : nullptr);
        c.root = root;
    }
    return c.profile;
}

void DeviceProfile::reload() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.profile.reset();
}

}  // namespace foundation
