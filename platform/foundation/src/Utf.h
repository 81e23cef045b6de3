#pragma once
// UTF-8 <-> UTF-16/UTF-32 conversion for the string operations that count as the phone does.
// Invalid input never fails: each bad UTF-8 byte and each lone surrogate becomes U+FFFD.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace foundation::utf {

// Decodes one code point at s[i], advancing i; U+FFFD (one byte consumed) for an invalid sequence.
char32_t decodeOne(std::string_view s, std::size_t& i);
// Whether s is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValid(std::string_view s);

std::u16string toUtf16(std::string_view s);
std::string fromUtf16(std::u16string_view s);
std::u32string toUtf32(std::string_view s);
// Appends a code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t cp);

// The text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view s);
// UTF-16 code units in bytes of the given order (an odd last byte is dropped) as UTF-8.
std::string utf16BytesToUtf8(std::span<const std::uint8_t> bytes, bool bigEndian);

}  // namespace foundation::utf
