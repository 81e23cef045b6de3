#pragma once
// Which framework operations exist on which system version, and the test switch that hides some.

#include <string_view>

namespace musiclibrary::detail {

// Whether the class answers the selector on the emulated system version (hidden selectors answer NO).
bool selectorAvailable(std::string_view className, std::string_view selector);
void hideSelector(std::string_view selector);
void unhideSelector(std::string_view selector);
// Logs "-[<class> <selector>]: unrecognized selector sent to instance".
void logUnrecognizedSelector(std::string_view className, std::string_view selector);

}  // namespace musiclibrary::detail
