#pragma once
// Reading and writing the value of a settings row, shared by the settings screen and its list of
// choices. Internal to kit.

#include <optional>

#include "foundation/PlistValue.h"
#include "kit/SettingsSpecifier.h"

namespace kit::detail {

// The value the row shows: the one stored under its key, else the entry's DefaultValue; none when
// there is neither or the row has no key.
std::optional<foundation::PlistValue> storedValue(const SettingsSpecifier& specifier);

// Stores value under the row's key in the standard user defaults and posts kAppSettingChanged (object:
// the key; user information: {key: value}). Does nothing for a row without a key.
void storeValue(const SettingsSpecifier& specifier, const foundation::PlistValue& value);

}  // namespace kit::detail
