#pragma once
// The product's user-visible texts: looked up in the main bundle's string table ("Localizable") with
// the English text as the key; a text the table lacks, or a run without a main bundle, shows the key.
// Safe from any thread.

#include <string>
#include <string_view>

namespace lumarc {

std::string localizedString(std::string_view englishText);

}  // namespace lumarc
