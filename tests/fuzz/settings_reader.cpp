// The Settings bundle reader over a bundle made from the input: the first part is Root.plist, each
// further part starts with a line "#file NAME" and is the file NAME inside Settings.bundle (a child
// pane "Child.plist", a string table "en.lproj/Root.strings", "Root.inApp.plist" ...). The reader reads
// Root, then the child panes that Root names. Checked against the page read on its own
// (SettingsReader.h): loaded exactly when the page has a PreferenceSpecifiers array; the shown entries
// in order, groups starting sections and only shown types as rows; titles paired with values;
// specifierForKey finding the first row with the key.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "FuzzInput.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"
#include "kit/SettingsReader.h"

using foundation::PlistValue;
using kit::SettingsReader;
using kit::SettingsSpecifierType;

namespace {

constexpr std::string_view kAppPath = "/Applications/Fuzz.app";
constexpr std::string_view kSettingsPath = "/Applications/Fuzz.app/Settings.bundle";

// A file name that stays inside the Settings bundle; none for anything else.
bool isBundleFileName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '/') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '/';
        if (!ok) return false;
    }
    for (auto part : fuzzsupport::splitParts(name, "/"))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

void writeFile(std::string_view name, std::string_view bytes) {
    fuzzsupport::writeDeviceFile(std::string(kSettingsPath) + "/" + std::string(name),
                                 reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A fresh bundle for each input: the old files go, and so do the bundles (and string tables) the
// platform keeps per device root.
void freshBundle() {
    std::error_code ec;
    std::filesystem::remove_all(fuzzsupport::deviceRoot() / std::string(kAppPath).substr(1), ec);
    std::filesystem::create_directories(fuzzsupport::deviceRoot() / std::string(kSettingsPath).substr(1), ec);
    foundation::DeviceRoot::clearCurrent();
    (void)foundation::NSBundle::mainBundle();
    foundation::DeviceRoot::setCurrent(fuzzsupport::deviceRoot());
    foundation::NSBundle::setMainBundlePath(std::string(kAppPath));
}

bool isShown(SettingsSpecifierType t) { return t != SettingsSpecifierType::Unknown; }

// Checks a reader of page `file` against the page read on its own; gives the child panes it names.
std::vector<std::string> check(const SettingsReader& reader, const std::string& file) {
    auto page = foundation::dictionaryWithContentsOfFile(std::string(kSettingsPath) + "/" + file + ".plist");
    if (!page) page = foundation::dictionaryWithContentsOfFile(std::string(kSettingsPath) + "/" + file + ".inApp.plist");
    const PlistValue::Array* entries = nullptr;
    if (page) {
        auto it = page->find("PreferenceSpecifiers");
        if (it != page->end()) entries = it->second.asArray();
    }
    FUZZ_CHECK(reader.bundlePath() == std::optional<std::string>(std::string(kSettingsPath)));
    FUZZ_CHECK(reader.isLoaded() == (entries != nullptr));
    if (!entries) {
        FUZZ_CHECK(reader.sections().empty() && !reader.title());
        return {};
    }
    auto title = page->find("Title");
    FUZZ_CHECK(reader.title().has_value() == (title != page->end() && title->second.isString()));

    // The shown entries in file order, as (type, key).
    std::vector<std::pair<SettingsSpecifierType, std::optional<std::string>>> expected;
    std::vector<std::string> children;
    for (const PlistValue& item : *entries) {
        if (!item.isDictionary()) continue;
        const PlistValue* type = item.objectForKey("Type");
        const std::string typeName = type && type->isString() ? *type->asString() : "";
        const auto kind = kit::SettingsSpecifier::typeForName(typeName);
        if (typeName == "PSChildPaneSpecifier") {
            const PlistValue* child = item.objectForKey("File");
            if (child && child->isString()) children.push_back(*child->asString());
        }
        if (!isShown(kind)) continue;
        const PlistValue* key = item.objectForKey("Key");
        expected.emplace_back(kind, key && key->isString() ? std::optional<std::string>(*key->asString()) : std::nullopt);
    }

    std::vector<std::pair<SettingsSpecifierType, std::optional<std::string>>> seen;
    const auto& sections = reader.sections();
    for (size_t s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        if (section.group) {
            FUZZ_CHECK(section.group->type() == SettingsSpecifierType::Group);
            seen.emplace_back(section.group->type(), section.group->key());
        } else {
            FUZZ_CHECK(s == 0 && !section.rows.empty());  // only the entries before the first group
        }
        for (const auto& row : section.rows) {
            FUZZ_CHECK(row.type() != SettingsSpecifierType::Group && isShown(row.type()));
            FUZZ_CHECK(row.titles().size() == row.values().size());
            if (row.key()) {
                const auto* first = reader.specifierForKey(*row.key());
                FUZZ_CHECK(first && first->key() == row.key());
            }
            (void)row.trueValue();
            (void)row.minimumValue();
            (void)row.isSecure();
            seen.emplace_back(row.type(), row.key());
        }
    }
    FUZZ_CHECK(seen == expected);
    return children;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    freshBundle();
    auto parts = fuzzsupport::splitParts(fuzzsupport::asText(data, size), "\n#file ");
    writeFile("Root.plist", parts[0]);
    for (size_t i = 1; i < parts.size() && i <= 8; ++i) {
        const size_t eol = parts[i].find('\n');
        const std::string_view name = parts[i].substr(0, eol);
        if (isBundleFileName(name)) writeFile(name, eol == std::string_view::npos ? "" : parts[i].substr(eol + 1));
    }

    SettingsReader root("Root");
    auto children = check(root, "Root");
    for (size_t i = 0; i < children.size() && i < 4; ++i) {
        SettingsReader child(children[i]);
        (void)check(child, children[i]);
    }
    return 0;
}
