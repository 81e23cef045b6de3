#pragma once
// Reads a settings page from the application's Settings bundle, as the settings screen shows it.
//
// The bundle: the main bundle's "Settings.bundle", else its "InAppSettings.bundle". The page file:
// "<file>.plist" in that bundle, else "<file>.inApp.plist" (the file the registration of defaults reads
// too). Its "PreferenceSpecifiers" array becomes sections: each group entry starts a section (its title
// the header, its "FooterText" the footer); entries before the first group form a section without a
// header. Entries of a type the screen does not show are left out, and entries that are not
// dictionaries are skipped. Texts are translated with the bundle's strings table named by the file's
// "StringsTable" (the file name when missing).
//
// Failures: no bundle, no readable file or no "PreferenceSpecifiers" array give a reader without
// sections (logged once, when the reader is made). Thread-safety: immutable once made.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/SettingsSpecifier.h"

namespace kit {

class SettingsReader {
public:
    struct Section {
        std::optional<SettingsSpecifier> group;  // none for entries before the first group
        std::vector<SettingsSpecifier> rows;
    };

    explicit SettingsReader(const std::string& file = "Root");

    // The device path of the application's Settings bundle ("Settings.bundle", else
    // "InAppSettings.bundle"); none when the main bundle has neither.
    static std::optional<std::string> settingsBundlePath();

    // Whether a page file was read.
    bool isLoaded() const { return loaded_; }
    const std::optional<std::string>& bundlePath() const { return bundlePath_; }
    // The file's "Title", translated; none when it has none.
    const std::optional<std::string>& title() const { return title_; }
    const std::vector<Section>& sections() const { return sections_; }
    // The first row whose key is key; null when there is none. Valid while the reader lives.
    const SettingsSpecifier* specifierForKey(std::string_view key) const;

private:
    bool loaded_ = false;
    std::optional<std::string> bundlePath_;
    std::optional<std::string> title_;
    std::vector<Section> sections_;
};

}  // namespace kit
