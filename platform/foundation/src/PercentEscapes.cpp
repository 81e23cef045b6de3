#include "PercentEscapes.h"

#include "Utf.h"
#include "foundation/NSString.h"

namespace foundation {

namespace percent {

// The legacy escape (stringByAddingPercentEscapesUsingEncoding:, that is
// CFURLCreateStringByAddingPercentEscapes with no extra characters) leaves alone exactly the characters
// that RFC 2396 allows in a URL: the unreserved ones (letters, digits and - _ . ! ~ * ' ( )) and the
// reserved ones (; / ? : @ & = + $ ,). Everything else is escaped: space, " # % < > [ \ ] ^ ` { | },
// control characters and every byte of a non-ASCII character's UTF-8 form. So "#" and "%" are escaped
// while "&", "=", "+" and "/" are not, which is what callers of this old operation rely on.
bool isLegalURLCharacter(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_.!~*'();/?:@&=+$,").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string escape(std::string_view bytes, bool forPath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (isLegalURLCharacter(c) && !(forPath && (c == ';' || c == '?'))) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<std::string> unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexValue(s[i + 1]);
        int lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

}  // namespace percent

std::optional<std::string> NSString::stringByAddingPercentEscapesUsingEncoding(std::string_view s,
                                                                             NSStringEncoding) {
    if (!utf::isValid(s)) return std::nullopt;
    return percent::escape(s);
}

std::optional<std::string> NSString::stringByReplacingPercentEscapesUsingEncoding(std::string_view s,
                                                                                NSStringEncoding) {
    auto bytes = percent::unescape(s);
    if (!bytes || !utf::isValid(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace foundation
