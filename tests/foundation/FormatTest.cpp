#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NSString.h"

using foundation::FormatArg;
using foundation::formatWithArguments;
using foundation::NSString;
using foundation::PlistValue;

namespace {

struct Described {
    std::string description() const { return "<Described 7>"; }
};

struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
};

}  // namespace

// One row per specifier the system's texts use, with the flags, widths and precisions printf gives them.
TEST(FormatTest, SpecifiersAsPrintfAndStringWithFormat) {
    const std::string name = "Ballad";
    const std::optional<std::string> none;
    const std::optional<std::string> some = std::string("x");
    const char* nullText = nullptr;
    const std::vector<Case> cases = {
        {"%@", {name}, "Ballad"},
        {"%@", {none}, "(null)"},
        {"%@", {some}, "x"},
        {"%@", {nullptr}, "(null)"},
        {"%@", {Described{}}, "<Described 7>"},
        {"%@", {std::shared_ptr<Described>()}, "(null)"},
        {"%@", {std::make_shared<Described>()}, "<Described 7>"},
        {"%@", {PlistValue("plist text")}, "plist text"},
        {"%@", {PlistValue(42)}, "42"},
        {"%@", {12}, "12"},
        {"%i files found", {7}, "7 files found"},
        {"%d|%5d|%-5d|%05d|%+d", {-3, 42, 42, 42, 42}, "-3|   42|42   |00042|+42"},
        {"%li %ld %lld", {std::int64_t{1} << 40, -2L, -3LL}, "1099511627776 -2 -3"},
        {"%lu %llu", {std::uint64_t{18446744073709551615u}, 5u}, "18446744073709551615 5"},
        {"%u", {-1}, "4294967295"},
        {"%lu", {-1}, "18446744073709551615"},
        {"%i", {std::int64_t{1} << 32}, "0"},
        {"%hhd", {300}, "44"},
        {"%f", {2.5}, "2.500000"},
        {"%.2f|%8.3f|%.0f", {3.14159, 2.0, 2.5}, "3.14|   2.000|2"},
        {"img is %f * %f", {320.0f, 480}, "img is 320.000000 * 480.000000"},
        {"%02x%02x", {0x0a, 255}, "0aff"},
        {"%02X", {char16_t{u'a'}}, "61"},
        {"%x %X %#x %o", {255, 255, 255, 8}, "ff FF 0xff 10"},
        {"%s and %s", {"bytes", nullText}, "bytes and (null)"},
        {"%.3s|%6s", {"abcdef", "ab"}, "abc|    ab"},
        {"%c%c", {'o', 'k'}, "ok"},
        {"%c", {0xE9}, "\xC3\xA9"},
        {"100%% sure", {}, "100% sure"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"%*d|%-*d|%.*f", {4, 7, 3, 8, 1, 2.25}, "   7|8  |2.2"},
        {"%e", {12345.678}, "1.234568e+04"},
        {"%g", {0.0001}, "0.0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatWithArguments(c.format, c.args), c.expected) << c.format;
    }
    EXPECT_EQ(NSString::stringWithFormat("Really %@ all album art for the current selection (%i item/s)?", "change", 3),
              "Really change all album art for the current selection (3 item/s)?");
    EXPECT_EQ(NSString::stringWithFormat("plain"), "plain");
}

// Outside text may be a format with anything in it: each mistake gives a defined text.
TEST(FormatTest, MismatchedAndMissingArgumentsGiveDefinedText) {
    const std::vector<Case> cases = {
        {"%@ and %@", {"one"}, "one and (missing)"},
        {"%i", {"text"}, "(not a number)"},
        {"%f", {std::string("text")}, "(not a number)"},
        {"%x", {nullptr}, "(not a number)"},
        {"%d", {2.9}, "2"},
        {"%f", {3}, "3.000000"},
        {"%s", {5}, "5"},
        {"%n%p%k", {1}, "%n%p%k"},
        {"ends with %", {}, "ends with %"},
        {"ends with %5l", {}, "ends with %5l"},
        {"%3$@", {"a"}, "(missing)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatWithArguments(c.format, c.args), c.expected) << c.format;
    }
    EXPECT_EQ(NSString::stringWithFormat("%99999999d", 1), std::string(4095, ' ') + "1");
}
