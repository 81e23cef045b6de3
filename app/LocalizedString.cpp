#include "app/LocalizedString.h"

#include "foundation/NSBundle.h"

namespace lumarc {

std::string localizedString(std::string_view englishText) {
    auto bundle = foundation::NSBundle::mainBundle();
    if (!bundle) return std::string(englishText);
    // An empty default value makes a missing translation yield the key itself.
    return bundle->localizedStringForKeyValueTable(englishText, std::string_view(), std::nullopt);
}

}  // namespace lumarc
