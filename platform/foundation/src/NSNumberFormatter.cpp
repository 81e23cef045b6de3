#include "foundation/NSNumberFormatter.h"

#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

namespace foundation {

std::optional<double> NSNumberFormatter::numberFromString(std::string_view text) const {
    if (text.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::vector<UChar> utf16(static_cast<std::size_t>(length) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8(utf16.data(), length + 1, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;

    std::unique_ptr<UNumberFormat, decltype(&unum_close)> format(unum_open(UNUM_DECIMAL, nullptr, 0, "en_US_POSIX", nullptr, &status),
                                                                 &unum_close);
    if (U_FAILURE(status) || !format) return std::nullopt;
    // The phone's default formatter groups no digits, so "1,000" is no number.
    unum_setAttribute(format.get(), UNUM_GROUPING_USED, 0);
    unum_setAttribute(format.get(), UNUM_LENIENT_PARSE, 0);
    int32_t position = 0;
    const double value = unum_parseDouble(format.get(), utf16.data(), length, &position, &status);
    // A number followed by anything else is not read as a number.
    if (U_FAILURE(status) || position != length) return std::nullopt;
    return value;
}

}  // namespace foundation
