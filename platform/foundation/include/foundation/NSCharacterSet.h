#pragma once
// A set of characters, as NSCharacterSet offers it for trimming and membership tests. Members are
// Unicode code points. A value type; immutable and so safe to share between threads.

#include <string>
#include <string_view>

namespace foundation {

class NSCharacterSet {
public:
    // Space, tab and the other Unicode space separators (category Zs).
    static NSCharacterSet whitespaceCharacterSet();
    // The whitespace set plus U+000A-U+000D, U+0085, U+2028 and U+2029.
    static NSCharacterSet whitespaceAndNewlineCharacterSet();
    static NSCharacterSet newlineCharacterSet();
    // Unicode decimal digits (category Nd), not only 0-9.
    static NSCharacterSet decimalDigitCharacterSet();
    // Exactly the characters of the UTF-8 text.
    static NSCharacterSet characterSetWithCharactersInString(std::string_view characters);

    NSCharacterSet invertedSet() const;
    bool characterIsMember(char32_t c) const;

private:
    enum class Kind { Listed, Whitespace, WhitespaceAndNewline, Newline, DecimalDigit };
    NSCharacterSet(Kind kind, std::u32string listed = {}) : kind_(kind), listed_(std::move(listed)) {}

    Kind kind_;
    std::u32string listed_;  // sorted; only for Kind::Listed
    bool inverted_ = false;
};

}  // namespace foundation
