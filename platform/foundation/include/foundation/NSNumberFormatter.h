#pragma once
// A number formatter with the phone's default settings (no style, the POSIX locale's symbols, not
// lenient): numberFromString: reads a text as a number only when the whole text is one, digits of any
// script included, as the phone's ICU-based formatter does. Only reading is offered.
//
// A value type; any thread may use its own instance.

#include <optional>
#include <string_view>

namespace foundation {

class NSNumberFormatter {
public:
    NSNumberFormatter() = default;

    // numberFromString: — the number, or none when the text (UTF-8) is not entirely a number.
    std::optional<double> numberFromString(std::string_view text) const;
};

}  // namespace foundation
