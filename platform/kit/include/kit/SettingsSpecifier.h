#pragma once
// One row of a settings page: an entry of a Settings bundle's "PreferenceSpecifiers" array, typed.
//
// Entry keys read: "Type", "Key", "Title", "DefaultValue"; groups: "FooterText"; toggle switches:
// "TrueValue", "FalseValue"; sliders: "MinimumValue", "MaximumValue"; multi-value and title-value
// rows: "Titles", "Values" (paired by index); text fields: "KeyboardType", "IsSecure".
// Shown texts (title, footer, value titles) are translated when the specifier is made, by the lookup
// the reader passes (the bundle's strings table); the raw entry stays available.
//
// A value type; immutable once made. Thread-safe for reading.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PlistValue.h"

namespace kit {

enum class SettingsSpecifierType {
    Group,         // "PSGroupSpecifier": starts a section
    ToggleSwitch,  // "PSToggleSwitchSpecifier"
    TextField,     // "PSTextFieldSpecifier"
    Slider,        // "PSSliderSpecifier"
    MultiValue,    // "PSMultiValueSpecifier": a choice among Titles, stored as the matching Values entry
    TitleValue,    // "PSTitleValueSpecifier": shows the value, not editable
    Button,        // "IASKButtonSpecifier": reports taps to the screen's delegate
    Unknown,       // any other type (child panes included): not shown
};

class SettingsSpecifier {
public:
    using Localize = std::function<std::string(std::string_view)>;

    // localize may be empty: texts are then shown as written.
    explicit SettingsSpecifier(foundation::PlistValue::Dictionary entry, const Localize& localize = {});

    SettingsSpecifierType type() const { return type_; }
    // The "Type" text as written ("" when missing).
    const std::string& typeName() const { return typeName_; }
    // The user-defaults key this row edits (a button's identity); none when missing or not a string.
    const std::optional<std::string>& key() const { return key_; }
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& footerText() const { return footerText_; }
    // Null when the entry has none.
    const foundation::PlistValue* defaultValue() const { return find("DefaultValue"); }

    // Toggle switches: the values stored for on and off (YES and NO unless the entry names others).
    foundation::PlistValue trueValue() const;
    foundation::PlistValue falseValue() const;
    // Whether a stored value means "on": equal to TrueValue when the entry has one, else its truth.
    bool isOnValue(const foundation::PlistValue& value) const;

    // Sliders: 0 and 1 unless given.
    float minimumValue() const;
    float maximumValue() const;

    // Multi-value and title-value rows: the translated titles and the values, cut to equal length.
    const std::vector<std::string>& titles() const { return titles_; }
    const foundation::PlistValue::Array& values() const { return values_; }
    // The title paired with a value; none when the value is not among Values.
    std::optional<std::string> titleForValue(const foundation::PlistValue& value) const;

    // Text fields.
    const std::optional<std::string>& keyboardType() const { return keyboardType_; }
    bool isSecure() const;

    const foundation::PlistValue::Dictionary& entry() const { return entry_; }

    // The type of a "Type" text.
    static SettingsSpecifierType typeForName(std::string_view name);

private:
    const foundation::PlistValue* find(std::string_view key) const;

    foundation::PlistValue::Dictionary entry_;
    SettingsSpecifierType type_;
    std::string typeName_;
    std::optional<std::string> key_;
    std::optional<std::string> title_;
    std::optional<std::string> footerText_;
    std::optional<std::string> keyboardType_;
    std::vector<std::string> titles_;
    foundation::PlistValue::Array values_;
};

}  // namespace kit
