#include "foundation/NSString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using foundation::NSCharacterSet;
using foundation::NSNotFound;
using foundation::NSRange;
using foundation::NSString;
using foundation::NSStringCompareOptions;

TEST(NSStringTest, PathComponentsAndExtensions) {
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutLast;
        const char* withoutExtension;
    };
    const Case cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch"},
        {"/tmp/lock/", "lock", "", "/tmp", "/tmp/lock"},
        {"/tmp//a.b.c", "a.b.c", "c", "/tmp", "/tmp/a.b"},
        {"/tmp", "tmp", "", "/", "/tmp"},
        {"/", "/", "", "/", "/"},
        {"scratch", "scratch", "", "", "scratch"},
        {"", "", "", "", ""},
        {".profile", ".profile", "", "", ".profile"},
        {"/a/.scratch.tiff", ".scratch.tiff", "tiff", "/a", "/a/.scratch"},
        {"/a/scratch..tiff", "scratch..tiff", "tiff", "/a", "/a/scratch."},
        {"/a/b.c/d", "d", "", "/a/b.c", "/a/b.c/d"},
        {"/a/bundle.app/", "bundle.app", "app", "/a", "/a/bundle"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSString::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(NSString::pathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(NSString::stringByDeletingLastPathComponent(c.path), c.withoutLast) << c.path;
        EXPECT_EQ(NSString::stringByDeletingPathExtension(c.path), c.withoutExtension) << c.path;
    }
}

TEST(NSStringTest, AppendingComponentsAndExtensions) {
    EXPECT_EQ(NSString::stringByAppendingPathComponent("/tmp/", "a"), "/tmp/a");
    EXPECT_EQ(NSString::stringByAppendingPathComponent("/tmp", "/a/"), "/tmp/a");
    EXPECT_EQ(NSString::stringByAppendingPathComponent("/", "a"), "/a");
    EXPECT_EQ(NSString::stringByAppendingPathComponent("", "a"), "a");
    EXPECT_EQ(NSString::stringByAppendingPathComponent("/tmp", ""), "/tmp");
    EXPECT_EQ(NSString::stringByAppendingPathComponent("/Caches//id/", "Lumarc.sqldata"), "/Caches/id/Lumarc.sqldata");

    EXPECT_EQ(NSString::stringByAppendingPathExtension("/tmp/scratch.old", "tiff"), "/tmp/scratch.old.tiff");
    EXPECT_EQ(NSString::stringByAppendingPathExtension("/tmp/", "tiff"), "/tmp.tiff");
    EXPECT_EQ(NSString::stringByAppendingPathExtension("/tmp/scratch.", "tiff"), "/tmp/scratch..tiff");
    EXPECT_EQ(NSString::stringByAppendingPathExtension("", "tiff"), std::nullopt);
    EXPECT_EQ(NSString::stringByAppendingPathExtension("/", "tiff"), std::nullopt);
    EXPECT_EQ(NSString::stringByAppendingPathExtension("a", "b/c"), std::nullopt);

    using V = std::vector<std::string>;
    EXPECT_EQ(NSString::pathComponents("/tmp/scratch"), (V{"/", "tmp", "scratch"}));
    EXPECT_EQ(NSString::pathComponents("tmp//scratch/"), (V{"tmp", "scratch", "/"}));
    EXPECT_EQ(NSString::pathComponents("/"), (V{"/"}));
    EXPECT_EQ(NSString::pathComponents(""), V{});
    EXPECT_EQ(NSString::pathWithComponents({"/", "tmp", "scratch"}), "/tmp/scratch");
}

TEST(NSStringTest, StandardizingAndAbsolutePaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/./grep", "/usr/bin/grep"},
        {"/usr/include/objc/..", "/usr/include"},
        {"/../../etc//x/", "/etc/x"},
        {"~/Library", "/var/mobile/Library"},
        {"~", "/var/mobile"},
        {"/private/var/mobile/Media", "/var/mobile/Media"},
        {"/private/other", "/private/other"},
        {"a/../b/./c", "a/../b/c"},
        {"", ""},
        {"/", "/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NSString::stringByStandardizingPath(in), out) << in;
    EXPECT_TRUE(NSString::isAbsolutePath("/a"));
    EXPECT_TRUE(NSString::isAbsolutePath("~/a"));
    EXPECT_FALSE(NSString::isAbsolutePath("a/b"));
    EXPECT_FALSE(NSString::isAbsolutePath(""));
}

// Lengths and indexes count UTF-16 code units: é is one, an emoji two.
TEST(NSStringTest, Utf16LengthsIndexesAndSubstrings) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x8E\xB5z";  // a é 🎵 z
    EXPECT_EQ(NSString::length(text), 5u);
    EXPECT_EQ(NSString::characterAtIndex(text, 1), u'\u00E9');
    EXPECT_EQ(NSString::characterAtIndex(text, 2), char16_t{0xD83C});
    EXPECT_EQ(NSString::characterAtIndex(text, 9), u'\0');
    EXPECT_EQ(NSString::substringToIndex(text, 2), "a\xC3\xA9");
    EXPECT_EQ(NSString::substringFromIndex(text, 4), "z");
    EXPECT_EQ(NSString::substringToIndex(text, 3), "a\xC3\xA9\xEF\xBF\xBD");  // half a pair: U+FFFD
    EXPECT_EQ(NSString::substringFromIndex(text, 99), "");
    EXPECT_EQ(NSString::substringWithRange(text, {1, 3}), "\xC3\xA9\xF0\x9F\x8E\xB5");
    EXPECT_EQ(NSString::length("\xFF" "a"), 2u);  // a bad byte counts as one U+FFFD
}

TEST(NSStringTest, SearchingReplacingSplittingTrimming) {
    EXPECT_TRUE(NSString::hasPrefix("/var/stash/x", "/var/stash/"));
    EXPECT_FALSE(NSString::hasPrefix("abc", ""));
    EXPECT_TRUE(NSString::hasSuffix("a.mp3", ".mp3"));
    EXPECT_FALSE(NSString::hasSuffix("abc", ""));

    const std::string hay = "x\xC3\xA9-Stra\xC3\x9F" "e-abc-ABC";  // xé-Straße-abc-ABC
    EXPECT_EQ(NSString::rangeOfString(hay, "abc"), (NSRange{10, 3}));
    EXPECT_EQ(NSString::rangeOfString(hay, "zzz"), (NSRange{NSNotFound, 0}));
    EXPECT_EQ(NSString::rangeOfString(hay, ""), (NSRange{NSNotFound, 0}));
    using O = NSStringCompareOptions;
    EXPECT_EQ(NSString::rangeOfStringOptions(hay, "ABC", O::CaseInsensitiveSearch), (NSRange{10, 3}));
    EXPECT_EQ(NSString::rangeOfStringOptions(hay, "abc", O::CaseInsensitiveSearch | O::BackwardsSearch),
              (NSRange{14, 3}));
    EXPECT_EQ(NSString::rangeOfStringOptions(hay, "STRASSE", O::CaseInsensitiveSearch), (NSRange{3, 6}));
    EXPECT_EQ(NSString::rangeOfStringOptions(hay, "X\xC3\x89", O::CaseInsensitiveSearch | O::AnchoredSearch),
              (NSRange{0, 2}));
    EXPECT_EQ(NSString::rangeOfStringOptions(hay, "abc", O::AnchoredSearch).location, NSNotFound);
    EXPECT_EQ(NSString::rangeOfStringOptions(hay, "ABC", O::AnchoredSearch | O::BackwardsSearch), (NSRange{14, 3}));

    EXPECT_EQ(NSString::stringByReplacingOccurrencesOfStringWithString("q=%@&x=%@", "%@", "It's"), "q=It's&x=It's");
    EXPECT_EQ(NSString::stringByReplacingOccurrencesOfStringWithString("aaa", "aa", "b"), "ba");
    EXPECT_EQ(NSString::stringByReplacingOccurrencesOfStringWithString("abc", "", "x"), "abc");

    using V = std::vector<std::string>;
    EXPECT_EQ(NSString::componentsSeparatedByString("/Users/me/Desktop", "/"), (V{"", "Users", "me", "Desktop"}));
    EXPECT_EQ(NSString::componentsSeparatedByString("", ","), V{""});
    EXPECT_EQ(NSString::componentsSeparatedByString("a,,b", ","), (V{"a", "", "b"}));
    EXPECT_EQ(NSString::componentsJoinedByString({"a", "b"}, ", "), "a, b");

    const auto plus = NSCharacterSet::characterSetWithCharactersInString("+");
    EXPECT_EQ(NSString::stringByTrimmingCharactersInSet("++Lu+marc+", plus), "Lu+marc");
    EXPECT_EQ(NSString::stringByTrimmingCharactersInSet("+++", plus), "");
    EXPECT_EQ(NSString::stringByTrimmingCharactersInSet(" \t\xE2\x80\x83x y\n", NSCharacterSet::whitespaceCharacterSet()),
              "x y\n");
    EXPECT_EQ(NSString::stringByTrimmingCharactersInSet(" \r\nx\n", NSCharacterSet::whitespaceAndNewlineCharacterSet()),
              "x");
    EXPECT_TRUE(NSCharacterSet::decimalDigitCharacterSet().characterIsMember(U'\u0663'));  // Arabic-Indic three
    EXPECT_FALSE(NSCharacterSet::decimalDigitCharacterSet().invertedSet().characterIsMember(U'7'));
}

TEST(NSStringTest, NumericReadingsFollowFloatValue) {
    EXPECT_EQ(NSString::floatValue("8.4"), 8.4f);
    EXPECT_EQ(NSString::intValue("12abc"), 12);
    EXPECT_TRUE(NSString::boolValue("YES"));
}
