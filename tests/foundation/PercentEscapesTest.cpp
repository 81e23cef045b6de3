#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/NSString.h"

using foundation::NSString;

TEST(PercentEscapesTest, AddingEscapesLeavesLegalURLCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"It's Here", "It's%20Here"},
        {"/var/mobile/My Music/a b.mp3", "/var/mobile/My%20Music/a%20b.mp3"},
        {"a-_.!~*'()z", "a-_.!~*'()z"},               // unreserved
        {";/?:@&=+$,", ";/?:@&=+$,"},                 // reserved: left for the caller
        {"#%\"<>[\\]^`{|}", "%23%25%22%3C%3E%5B%5C%5D%5E%60%7B%7C%7D"},
        {"caf\xC3\xA9", "caf%C3%A9"},                 // UTF-8 bytes, upper-case hexadecimal
        {"\xE2\x82\xAC", "%E2%82%AC"},                // €
        {"tab\there\n", "tab%09here%0A"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(NSString::stringByAddingPercentEscapesUsingEncoding(in), out) << in;
        // Every escaped text decodes back to what it was made from.
        EXPECT_EQ(NSString::stringByReplacingPercentEscapesUsingEncoding(out), in) << out;
    }
    EXPECT_EQ(NSString::stringByAddingPercentEscapesUsingEncoding("bad\xFF"), std::nullopt);
    // Not idempotent: an escape is itself escaped again, as on the phone.
    EXPECT_EQ(NSString::stringByAddingPercentEscapesUsingEncoding("100%25"), "100%2525");
}

TEST(PercentEscapesTest, ReplacingEscapesRejectsMalformedOnes) {
    EXPECT_EQ(NSString::stringByReplacingPercentEscapesUsingEncoding("a%2fb%2Fc+d"), "a/b/c+d");
    EXPECT_EQ(NSString::stringByReplacingPercentEscapesUsingEncoding("no escapes"), "no escapes");
    const char* malformed[] = {"100%", "%4", "%zz", "%%", "a%g0", "%C3", "%FF", "%C3%28", "%ED%A0%80"};
    for (const char* text : malformed) {
        EXPECT_EQ(NSString::stringByReplacingPercentEscapesUsingEncoding(text), std::nullopt) << text;
    }
}
