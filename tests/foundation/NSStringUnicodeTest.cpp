#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/NSString.h"

using foundation::NSComparisonResult;
using foundation::NSString;

TEST(NSStringUnicodeTest, CaseMappingIsLocaleIndependent) {
    const std::pair<const char*, const char*> upper[] = {
        {"\xC3\x9F" "test", "SSTEST"},                      // ßtest
        {"stra\xC3\x9F" "e", "STRASSE"},                    // straße
        {"\xC3\xA9t\xC3\xA9 \xC3\xB1", "\xC3\x89T\xC3\x89 \xC3\x91"},  // été ñ
        {"istanbul", "ISTANBUL"},                           // no Turkish dotted İ
        {"3D Sounds", "3D SOUNDS"},
        {"", ""},
    };
    for (const auto& [in, out] : upper) EXPECT_EQ(NSString::uppercaseString(in), out) << in;
    EXPECT_EQ(NSString::lowercaseString("\xC3\x89T\xC3\x89 ABC"), "\xC3\xA9t\xC3\xA9 abc");
    EXPECT_EQ(NSString::capitalizedString("hello wORLD\tit's  \xC3\xA9t\xC3\xA9"), "Hello World\tIt's  \xC3\x89t\xC3\xA9");
    // The first UTF-16 unit after upper-casing, as a section key takes it: ß gives S.
    EXPECT_EQ(NSString::substringToIndex(NSString::uppercaseString("\xC3\x9F" "test"), 1), "S");
    EXPECT_EQ(NSString::uppercaseString("a\xFF"), "A\xEF\xBF\xBD");  // a bad byte becomes U+FFFD
}

TEST(NSStringUnicodeTest, ComparisonsOrderAsThePhone) {
    using R = NSComparisonResult;
    struct Case {
        const char* a;
        const char* b;
        R compare;
        R caseInsensitive;
    };
    const Case cases[] = {
        {"Alpha", "alpha2", R::Ascending, R::Ascending},
        {"alpha2", "beta", R::Ascending, R::Ascending},
        {"beta", "Alpha", R::Descending, R::Descending},
        {"ABC", "abc", R::Ascending, R::Same},
        {"Z", "a", R::Ascending, R::Descending},  // code unit order puts all capitals first
        {"stra\xC3\x9F" "e", "STRASSE", R::Descending, R::Same},
        {"\xC3\xA9", "e\xCC\x81", R::Same, R::Same},  // composed and decomposed é
        {"", "a", R::Ascending, R::Ascending},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSString::compare(c.a, c.b), c.compare) << c.a << " / " << c.b;
        EXPECT_EQ(NSString::caseInsensitiveCompare(c.a, c.b), c.caseInsensitive) << c.a << " / " << c.b;
    }

    std::vector<std::string> names = {"beta", "alpha2", "Alpha"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return NSString::caseInsensitiveCompare(a, b) == R::Ascending;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
}

TEST(NSStringUnicodeTest, LocalizedComparisonFollowsTheCollationLanguage) {
    using R = NSComparisonResult;
    ASSERT_EQ(NSString::collationLanguage(), "en");
    // Letters sort alphabetically, not capitals first as in code unit order; accents with their base letter.
    EXPECT_EQ(NSString::localizedCaseInsensitiveCompare("apple", "Banana"), R::Ascending);
    EXPECT_EQ(NSString::compare("apple", "Banana"), R::Descending);
    EXPECT_EQ(NSString::localizedCaseInsensitiveCompare("\xC3\xA9" "cole", "zebra"), R::Ascending);
    EXPECT_EQ(NSString::localizedCaseInsensitiveCompare("Apple", "apple"), R::Same);
    EXPECT_EQ(NSString::localizedCaseInsensitiveCompare("resume", "r\xC3\xA9sum\xC3\xA9"), R::Ascending);
    EXPECT_EQ(NSString::localizedCompare("apple", "Apple"), R::Ascending);

    // Swedish sorts ä after z; English with a.
    const char* ae = "\xC3\xA4pple";
    EXPECT_EQ(NSString::localizedCaseInsensitiveCompare(ae, "zebra"), R::Ascending);
    NSString::setCollationLanguage("sv");
    EXPECT_EQ(NSString::localizedCaseInsensitiveCompare(ae, "zebra"), R::Descending);
    NSString::setCollationLanguage("en");
}
