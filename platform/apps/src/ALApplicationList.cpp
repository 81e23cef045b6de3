#include "apps/ALApplicationList.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "apps/InstalledApps.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSData.h"
#include "foundation/NSFileManager.h"
#include "graphics/CGImage.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace apps {

namespace {

using foundation::PlistValue;

void addNames(const PlistValue* value, std::vector<std::string>& names) {
    if (!value) return;
    if (const std::string* s = value->asString()) {
        if (!s->empty()) names.push_back(*s);
    } else if (const PlistValue::Array* a = value->asArray()) {
        for (const auto& item : *a) {
            if (const std::string* s = item.asString(); s && !s->empty()) names.push_back(*s);
        }
    }
}

const PlistValue* member(const PlistValue::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// The icon file names the Info.plist gives, the idiom's own icons dictionary first.
std::vector<std::string> iconNames(const PlistValue::Dictionary& info, bool pad) {
    std::vector<std::string> names;
    for (const char* iconsKey : {pad ? "CFBundleIcons~ipad" : "CFBundleIcons", "CFBundleIcons"}) {
        const PlistValue* icons = member(info, iconsKey);
        const PlistValue* primary = icons ? icons->objectForKey("CFBundlePrimaryIcon") : nullptr;
        addNames(primary ? primary->objectForKey("CFBundleIconFiles") : nullptr, names);
    }
    addNames(member(info, "CFBundleIconFiles"), names);
    addNames(member(info, "CFBundleIconFile"), names);
    return names;
}

// The files a name may stand for: with or without "@2x"/"@3x" and the idiom's "~iphone"/"~ipad", with
// ".png" when the name has no extension.
std::vector<std::string> iconFiles(const std::string& bundle, const std::string& name, bool pad) {
    std::filesystem::path p(name);
    std::string ext = p.has_extension() ? p.extension().string() : ".png";
    std::string base = p.has_extension() ? name.substr(0, name.size() - ext.size()) : name;
    std::vector<std::string> files;
    for (const char* scale : {"", "@2x", "@3x"}) {
        for (const char* idiom : {pad ? "~ipad" : "~iphone", ""}) files.push_back(bundle + "/" + base + scale + idiom + ext);
    }
    return files;
}

graphics::UIImageRef drawIcon(const InstalledApp& app, unsigned size, double scale) {
    const bool pad = foundation::DeviceProfile::current()->idiom() == foundation::InterfaceIdiom::Pad;
    const int wanted = static_cast<int>(std::ceil(size * scale));
    graphics::UIImageRef best;
    auto manager = foundation::NSFileManager::defaultManager();
    for (const auto& name : iconNames(app.infoDictionary, pad)) {
        for (const auto& file : iconFiles(app.bundlePath, name, pad)) {
            bool folder = false;
            if (!manager->fileExistsAtPathIsDirectory(file, &folder) || folder) continue;
            auto data = foundation::dataWithContentsOfFile(file);
            auto image = data ? graphics::UIImage::imageWithData(*data) : nullptr;
            if (!image) continue;
            const int width = image->CGImage()->width();
            const int bestWidth = best ? best->CGImage()->width() : 0;
            // The smallest at least as wide as wanted; below that, the widest.
            const bool better = !best || (width >= wanted ? (bestWidth < wanted || width < bestWidth) : width > bestWidth);
            if (better) best = image;
        }
    }
    if (!best) return nullptr;
    graphics::UIGraphicsBeginImageContextWithOptions({static_cast<double>(size), static_cast<double>(size)}, false, scale);
    best->drawInRect({{0, 0}, {static_cast<double>(size), static_cast<double>(size)}});
    auto icon = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    return icon;
}

}  // namespace

std::shared_ptr<ALApplicationList> ALApplicationList::sharedApplicationList() {
    static const auto list = std::make_shared<ALApplicationList>();
    return list;
}

std::map<std::string, std::string> ALApplicationList::applications() const {
    std::map<std::string, std::string> names;
    for (const auto& app : InstalledApps::current()->apps()) names.emplace(app.bundleIdentifier, app.displayName());
    return names;
}

std::optional<foundation::PlistValue> ALApplicationList::valueForKeyForDisplayIdentifier(
    std::string_view key, std::string_view displayIdentifier) const {
    auto installed = InstalledApps::current();
    const InstalledApp* app = installed->appWithIdentifier(displayIdentifier);
    if (!app) return std::nullopt;
    if (key == "displayName") return PlistValue(app->displayName());
    if (key == "isSystemApplication") return PlistValue(app->systemApplication);
    return std::nullopt;
}

graphics::UIImageRef ALApplicationList::iconOfSizeForDisplayIdentifier(unsigned size,
                                                                       std::string_view displayIdentifier) const {
    if (size == 0) return nullptr;
    auto installed = InstalledApps::current();
    const InstalledApp* app = installed->appWithIdentifier(displayIdentifier);
    if (!app) return nullptr;
    const double scale = graphics::mainScreenScale();
    const auto key = std::tuple{std::string(displayIdentifier), size, scale};
    {
        std::lock_guard lock(mutex_);
        if (iconsOf_ != installed) {
            icons_.clear();
            iconsOf_ = installed;
        }
        if (auto it = icons_.find(key); it != icons_.end()) return it->second;
    }
    auto icon = drawIcon(*app, size, scale);
    std::lock_guard lock(mutex_);
    if (iconsOf_ == installed) icons_[key] = icon;
    return icon;
}

}  // namespace apps
