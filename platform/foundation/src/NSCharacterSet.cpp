#include "foundation/NSCharacterSet.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "Utf.h"

namespace foundation {

namespace {

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isWhitespace(char32_t c) {
    return c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

}  // namespace

NSCharacterSet NSCharacterSet::whitespaceCharacterSet() { return NSCharacterSet(Kind::Whitespace); }
NSCharacterSet NSCharacterSet::whitespaceAndNewlineCharacterSet() { return NSCharacterSet(Kind::WhitespaceAndNewline); }
NSCharacterSet NSCharacterSet::newlineCharacterSet() { return NSCharacterSet(Kind::Newline); }
NSCharacterSet NSCharacterSet::decimalDigitCharacterSet() { return NSCharacterSet(Kind::DecimalDigit); }

NSCharacterSet NSCharacterSet::characterSetWithCharactersInString(std::string_view characters) {
    std::u32string listed = utf::toUtf32(characters);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    return NSCharacterSet(Kind::Listed, std::move(listed));
}

NSCharacterSet NSCharacterSet::invertedSet() const {
    NSCharacterSet copy = *this;
    copy.inverted_ = !inverted_;
    return copy;
}

bool NSCharacterSet::characterIsMember(char32_t c) const {
    bool member = false;
    switch (kind_) {
    case Kind::Listed: member = std::binary_search(listed_.begin(), listed_.end(), c); break;
    case Kind::Whitespace: member = isWhitespace(c); break;
    case Kind::WhitespaceAndNewline: member = isWhitespace(c) || isNewline(c); break;
    case Kind::Newline: member = isNewline(c); break;
    case Kind::DecimalDigit: member = u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; break;
    }
    return member != inverted_;
}

}  // namespace foundation
