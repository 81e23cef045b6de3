#pragma once
// Small pieces the product's own SQL on the library database shares: reading the library's integer
// keys from text, and a column's text as SQLite hands it out.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumarc {

// A whole decimal integer (an optional minus, digits only), as the library's keys are; none for
// anything else ("", "+1", "12a", out of range).
std::optional<std::int64_t> parseInteger(std::string_view text);

// The column's text in the current row; none for NULL. The view is valid until the statement's next
// step, reset or finalisation.
std::optional<std::string_view> columnText(sqlite3_stmt* statement, int column);

}  // namespace lumarc
