#pragma once
// A bundle: a folder on the device with an Info.plist and resources, laid out as on the phone (flat:
// the resource folder is the bundle folder; localised resources in "<language>.lproj" folders).
//
// Paths given and returned are device paths (resolved through DeviceRoot). Bundles are kept per path,
// as on the phone: bundleWithPath() returns the same object for the same folder until the device root
// changes.
//
// Localisation: the bundle's localisations are its "<name>.lproj" folders ("Base" aside). The one
// used is the best match for the device's language (DeviceProfile): the same name ("pt-BR", also
// written "pt_BR"), else the language without its region ("pt"); old English names ("English",
// "German", ...) count as their codes. Without a match the development region (CFBundleDevelopmentRegion,
// "en" when unset) is used if the bundle has it, else the first localisation by name.
// Resources are looked up at the top of the resource folder (or the given sub-folder), then in the
// localisation's folder (the exact one, then the language-only one), then in "Base.lproj".
// String tables are looked up key by key in that localisation's table(s), then "Base.lproj", then a
// table at the top of the resource folder.
//
// Thread-safety: every operation is safe from any thread (the engine's text lookup runs on a work
// queue); string tables are read once per bundle, on first use, and kept.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PlistValue.h"
#include "foundation/StringTable.h"

namespace foundation {

class NSBundle {
public:
    // The application's bundle: the one at the path given to setMainBundlePath(); none until a path
    // is set or when no folder is there.
    static std::shared_ptr<NSBundle> mainBundle();
    // Sets the device path of the application bundle (start-up, or a test). Takes effect at the next
    // mainBundle().
    static void setMainBundlePath(const std::string& devicePath);
    // The bundle at a device folder; none when the path is not absolute or names no folder.
    static std::shared_ptr<NSBundle> bundleWithPath(std::string_view devicePath);

    // The bundle's folder and its resource folder (the same, as on the phone).
    const std::string& bundlePath() const { return path_; }
    const std::string& resourcePath() const { return path_; }

    // pathForResource:ofType: — the device path of "name.type" (type may be empty, then name is the
    // whole file name; a leading "." of type is ignored). A folder counts (for example "Settings" of
    // type "bundle"). An empty name finds the first file of that type, by name. None when missing.
    std::optional<std::string> pathForResourceOfType(std::string_view name, std::string_view type) const;
    // pathForResource:ofType:inDirectory: — the same inside a sub-folder of the resource folder (and of
    // each localisation folder).
    std::optional<std::string> pathForResourceOfTypeInDirectory(std::string_view name, std::string_view type,
                                                                std::string_view directory) const;

    // The Info.plist's contents; empty when the file is missing or unreadable.
    const PlistValue::Dictionary& infoDictionary() const { return info_; }
    // A value of the Info.plist, localised by the "InfoPlist" string table when it has the key (as
    // the phone does for CFBundleName and CFBundleDisplayName). None when absent.
    std::optional<PlistValue> objectForInfoDictionaryKey(std::string_view key) const;
    // CFBundleIdentifier; none when absent.
    std::optional<std::string> bundleIdentifier() const;

    // localizedStringForKey:value:table: — the translation of key in the table (none or empty:
    // "Localizable"); when no table has it, value if that is not empty, else key.
    std::string localizedStringForKeyValueTable(std::string_view key, std::optional<std::string_view> value,
                                                std::optional<std::string_view> table) const;

    // The names of the bundle's localisations (its "<name>.lproj" folders, "Base" included), by name.
    const std::vector<std::string>& localizations() const { return localizations_; }
    // The localisation chosen for the device's language, none when the bundle has no localisation
    // besides "Base".
    std::optional<std::string> preferredLocalization() const;
    // The localisation folders searched, in order (for example "pt-BR", "pt", "Base").
    std::vector<std::string> localizationSearchOrder() const;

    // REQUIRES: devicePath is a normalised absolute device path of a folder. Use bundleWithPath() instead.
    NSBundle(std::string devicePath, PlistValue::Dictionary info, std::vector<std::string> localizations);

private:
    std::shared_ptr<const StringTable> table(const std::string& localization, std::string_view name) const;
    std::optional<std::string> findIn(const std::string& folder, std::string_view fileName, std::string_view type) const;

    const std::string path_;
    const PlistValue::Dictionary info_;
    const std::vector<std::string> localizations_;

    mutable std::mutex tablesMutex_;
    // By "<localisation>/<table>" ("" for the top of the resource folder); empty when the table is missing.
    mutable std::map<std::string, std::shared_ptr<const StringTable>, std::less<>> tables_;
};

}  // namespace foundation
