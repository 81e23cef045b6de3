#pragma once
// Small UTF-8 / UTF-16 helpers for the readers of property lists and string tables.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace foundation::text {

// Appends a code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t cp);
// The text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view s);
// UTF-16 code units (an odd last byte is dropped) as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::span<const std::uint8_t> bytes, bool bigEndian);

}  // namespace foundation::text
