#include "SettingsStore.h"

#include <string>

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSUserDefaults.h"
#include "kit/AppSettingsViewController.h"

namespace kit::detail {

using foundation::PlistValue;

std::optional<PlistValue> storedValue(const SettingsSpecifier& specifier) {
    if (!specifier.key()) return std::nullopt;
    if (auto value = foundation::NSUserDefaults::standardUserDefaults()->objectForKey(*specifier.key())) return value;
    if (const PlistValue* fallback = specifier.defaultValue()) return *fallback;
    return std::nullopt;
}

void storeValue(const SettingsSpecifier& specifier, const PlistValue& value) {
    if (!specifier.key()) return;
    const std::string& key = *specifier.key();
    foundation::NSUserDefaults::standardUserDefaults()->setObjectForKey(value, key);
    foundation::NSNotificationCenter::defaultCenter().postNotificationNameObjectUserInfo(
        kAppSettingChanged, foundation::NotificationObject(key), PlistValue::Dictionary{{key, value}});
}

}  // namespace kit::detail
