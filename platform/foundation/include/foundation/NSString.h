#pragma once
// NSString's operations on our strings. A string is UTF-8 text in a std::string; the operations are
// static members named after the phone's messages, the receiver first:
//     [path stringByAppendingPathComponent:name]  ->  NSString::stringByAppendingPathComponent(path, name)
// Where the phone counts, indexes or compares UTF-16 code units (length, characterAtIndex:,
// substringToIndex:, ranges, compare:), so do these; invalid UTF-8 bytes count as one U+FFFD each, and a
// cut through a surrogate pair leaves U+FFFD for the half.
//
// Known differences from the phone:
//   - an index or range past the end is clamped (the phone raises NSRangeException);
//   - searching and comparing do not fold canonically equivalent forms except where a comment says so.
//
// Thread-safety: every operation is safe from any thread.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Format.h"
#include "foundation/NSCharacterSet.h"

namespace foundation {

inline constexpr std::size_t NSNotFound = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

struct NSRange {
    std::size_t location = NSNotFound;
    std::size_t length = 0;
    bool operator==(const NSRange&) const = default;
};

enum class NSComparisonResult : int { Ascending = -1, Same = 0, Descending = 1 };

// Options of rangeOfString:options:, combinable with |.
enum class NSStringCompareOptions : unsigned {
    None = 0,
    CaseInsensitiveSearch = 1,
    LiteralSearch = 2,
    BackwardsSearch = 4,
    AnchoredSearch = 8,
};
constexpr NSStringCompareOptions operator|(NSStringCompareOptions a, NSStringCompareOptions b) {
    return static_cast<NSStringCompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(NSStringCompareOptions set, NSStringCompareOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

// Only UTF-8 is offered: it is the one encoding the system asks for.
enum class NSStringEncoding { UTF8 = 4 };

class NSString {
public:
    NSString() = delete;

    // ---- Formatting (Format.h has the rules) ----
    template <class... Args>
    static std::string stringWithFormat(std::string_view format, const Args&... args) {
        return formatText(format, args...);
    }

    // ---- UTF-16 view ----
    static std::size_t length(std::string_view s);
    // The UTF-16 code unit at index; 0 past the end.
    static char16_t characterAtIndex(std::string_view s, std::size_t index);
    static std::string substringFromIndex(std::string_view s, std::size_t index);
    static std::string substringToIndex(std::string_view s, std::size_t index);
    static std::string substringWithRange(std::string_view s, NSRange range);

    // ---- Searching and replacing ----
    // NO for an empty prefix or suffix, as on the phone.
    static bool hasPrefix(std::string_view s, std::string_view prefix);
    static bool hasSuffix(std::string_view s, std::string_view suffix);
    // The first occurrence, in UTF-16 units; {NSNotFound, 0} when absent or when search is empty.
    static NSRange rangeOfString(std::string_view s, std::string_view search);
    // CaseInsensitiveSearch compares with full Unicode case folding (so "STRASSE" is found in "straße");
    // BackwardsSearch finds the last occurrence; AnchoredSearch only matches at the start (the end when
    // backwards). LiteralSearch changes nothing here: searches are always literal.
    static NSRange rangeOfStringOptions(std::string_view s, std::string_view search, NSStringCompareOptions options);
    // Every occurrence, left to right, not overlapping; an empty target changes nothing.
    static std::string stringByReplacingOccurrencesOfStringWithString(std::string_view s, std::string_view target,
                                                                      std::string_view replacement);
    // The pieces between separators, empty pieces included; "" gives {""}.
    static std::vector<std::string> componentsSeparatedByString(std::string_view s, std::string_view separator);
    static std::string componentsJoinedByString(const std::vector<std::string>& parts, std::string_view separator);
    static std::string stringByTrimmingCharactersInSet(std::string_view s, const NSCharacterSet& set);

    // ---- Numeric readings (NSString intValue, floatValue ...: the leading number, else 0/NO) ----
    static int intValue(std::string_view s);
    static std::int64_t integerValue(std::string_view s);
    // Single precision, as floatValue reads a version: "8.4" gives 8.39999962.
    static float floatValue(std::string_view s);
    static double doubleValue(std::string_view s);
    static bool boolValue(std::string_view s);

    // ---- Paths (text only: no file is looked at) ----
    // Joins with one "/", then drops repeated and trailing "/": ("/tmp/", "a") -> "/tmp/a", ("", "a") -> "a".
    static std::string stringByAppendingPathComponent(std::string_view s, std::string_view component);
    // "/tmp/scratch.tiff" -> "scratch.tiff", "/tmp/" -> "tmp", "/" -> "/", "" -> "".
    static std::string lastPathComponent(std::string_view s);
    // The text after the last "." of the last component; "" when there is none, or when the only "." is
    // the component's first character (".profile" has no extension).
    static std::string pathExtension(std::string_view s);
    // "/tmp/scratch.tiff" -> "/tmp", "/tmp/lock/" -> "/tmp", "/tmp" -> "/", "/" -> "/", "a" -> "".
    static std::string stringByDeletingLastPathComponent(std::string_view s);
    // "/tmp/scratch.tiff" -> "/tmp/scratch", "/tmp/" -> "/tmp", ".profile" -> ".profile".
    static std::string stringByDeletingPathExtension(std::string_view s);
    // "/tmp/scratch.old" + "tiff" -> "/tmp/scratch.old.tiff", "/tmp/" -> "/tmp.tiff"; none when there is
    // no component to extend ("" or "/") or the extension holds "/".
    static std::optional<std::string> stringByAppendingPathExtension(std::string_view s, std::string_view extension);
    // "/tmp/scratch" -> {"/", "tmp", "scratch"}; a trailing "/" adds a last "/" component; "" -> {}.
    static std::vector<std::string> pathComponents(std::string_view s);
    static std::string pathWithComponents(const std::vector<std::string>& components);
    // Expands a leading "~" to the mobile user's home "/var/mobile"; removes empty and "." components and a
    // trailing "/"; in absolute paths resolves ".." by text (".." at the root stays at the root) and
    // removes a leading "/private" before "/var", "/tmp" and "/etc", which on the phone are links into it.
    // The phone looks at the file system for the last two steps; this does not.
    static std::string stringByStandardizingPath(std::string_view s);
    // Begins with "/" or "~".
    static bool isAbsolutePath(std::string_view s);

    // ---- Case and comparison (ICU) ----
    // Locale-independent, as on the phone: "straße" -> "STRASSE".
    static std::string uppercaseString(std::string_view s);
    static std::string lowercaseString(std::string_view s);
    // The first character of every word (a run of characters between whitespace or newlines) in title
    // case, the rest lower case: "hello wORLD" -> "Hello World".
    static std::string capitalizedString(std::string_view s);
    // UTF-16 code unit order; canonically equivalent forms (composed and decomposed é) compare the same.
    static NSComparisonResult compare(std::string_view a, std::string_view b);
    // compare: after full Unicode case folding: "Alpha" < "alpha2" < "beta".
    static NSComparisonResult caseInsensitiveCompare(std::string_view a, std::string_view b);
    // Collation of the collation language (below), as the user's language sorts.
    static NSComparisonResult localizedCompare(std::string_view a, std::string_view b);
    // The same, ignoring case differences (accents still count).
    static NSComparisonResult localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
    // The language the localized comparisons follow (a BCP 47 tag such as "en" or "de"); "en" until set.
    // The device layer sets it from the device's language at start-up.
    static void setCollationLanguage(std::string language);
    static std::string collationLanguage();

    // ---- Percent escapes ----
    // stringByAddingPercentEscapesUsingEncoding: escapes, as "%" and two upper-case hexadecimal digits per
    // UTF-8 byte, every character that may not stand anywhere in a URL. It leaves letters, digits and
    // - _ . ! ~ * ' ( ) ; / ? : @ & = + $ , as they are and escapes everything else, "#", "%", "[", "]",
    // blanks and non-ASCII characters among them ("It's Here" -> "It's%20Here").
    // None when s is not valid UTF-8 (the phone answers nil for text the encoding cannot hold).
    static std::optional<std::string> stringByAddingPercentEscapesUsingEncoding(
        std::string_view s, NSStringEncoding encoding = NSStringEncoding::UTF8);
    // Decodes every "%" and two hexadecimal digits; none when a "%" is not followed by two hexadecimal
    // digits or the decoded bytes are not valid UTF-8.
    static std::optional<std::string> stringByReplacingPercentEscapesUsingEncoding(
        std::string_view s, NSStringEncoding encoding = NSStringEncoding::UTF8);
};

}  // namespace foundation
