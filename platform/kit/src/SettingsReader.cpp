#include "kit/SettingsReader.h"

#include <memory>

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/PropertyList.h"

namespace kit {

using foundation::NSBundle;
using foundation::PlistValue;

std::optional<std::string> SettingsReader::settingsBundlePath() {
    auto main = NSBundle::mainBundle();
    if (!main) return std::nullopt;
    if (auto path = main->pathForResourceOfType("Settings", "bundle")) return path;
    return main->pathForResourceOfType("InAppSettings", "bundle");
}

SettingsReader::SettingsReader(const std::string& file) {
    bundlePath_ = settingsBundlePath();
    if (!bundlePath_) {
        foundation::NSLog("Settings screen: no Settings.bundle or InAppSettings.bundle in the application");
        return;
    }
    using foundation::NSString;
    auto page = foundation::dictionaryWithContentsOfFile(
        NSString::stringByAppendingPathComponent(*bundlePath_, file + ".plist"));
    if (!page) {
        page = foundation::dictionaryWithContentsOfFile(
            NSString::stringByAppendingPathComponent(*bundlePath_, file + ".inApp.plist"));
    }
    const PlistValue* specifiers = nullptr;
    if (page) {
        if (auto it = page->find("PreferenceSpecifiers"); it != page->end()) specifiers = &it->second;
    }
    if (!specifiers || !specifiers->isArray()) {
        foundation::NSLog("Settings screen: no readable %@.plist with PreferenceSpecifiers in %@", file, *bundlePath_);
        return;
    }
    loaded_ = true;

    std::string table = file;
    if (auto it = page->find("StringsTable"); it != page->end() && it->second.isString()) table = *it->second.asString();
    auto bundle = NSBundle::bundleWithPath(*bundlePath_);
    SettingsSpecifier::Localize localize = [bundle, table](std::string_view text) {
        return bundle ? bundle->localizedStringForKeyValueTable(text, text, table) : std::string(text);
    };
    if (auto it = page->find("Title"); it != page->end() && it->second.isString()) {
        title_ = localize(*it->second.asString());
    }

    for (const PlistValue& item : *specifiers->asArray()) {
        if (!item.isDictionary()) continue;
        SettingsSpecifier specifier(*item.asDictionary(), localize);
        switch (specifier.type()) {
            case SettingsSpecifierType::Group:
                sections_.push_back(Section{std::move(specifier), {}});
                break;
            case SettingsSpecifierType::Unknown:
                break;
            default:
                if (sections_.empty()) sections_.push_back(Section{});
                sections_.back().rows.push_back(std::move(specifier));
                break;
        }
    }
}

const SettingsSpecifier* SettingsReader::specifierForKey(std::string_view key) const {
    for (const auto& section : sections_) {
        for (const auto& row : section.rows) {
            if (row.key() && *row.key() == key) return &row;
        }
    }
    return nullptr;
}

}  // namespace kit
