#include "foundation/PlistValue.h"

#include <gtest/gtest.h>

using foundation::PlistValue;

TEST(PlistValueTest, StringNumericReadersFollowNSString) {
    struct Case { const char* text; bool b; int i; double d; };
    const Case cases[] = {
        {"  42abc", true, 42, 42.0}, {"YES", true, 0, 0.0}, {"no", false, 0, 0.0},
        {"-0.5", false, 0, -0.5},    {"007", true, 7, 7.0},  {"", false, 0, 0.0},
        {"t", true, 0, 0.0},         {"+3", true, 3, 3.0},
    };
    for (const auto& c : cases) {
        PlistValue v(c.text);
        EXPECT_EQ(v.boolValue(), c.b) << c.text;
        EXPECT_EQ(v.intValue(), c.i) << c.text;
        EXPECT_DOUBLE_EQ(v.doubleValue(), c.d) << c.text;
    }
}

TEST(PlistValueTest, FloatValueIsSinglePrecision) {
    EXPECT_EQ(PlistValue("8.4").floatValue(), 8.4f);
    EXPECT_LT(static_cast<double>(PlistValue("8.4").floatValue()), 8.4);
}

TEST(PlistValueTest, DictionaryLookupAndKinds) {
    PlistValue::Dictionary d{{"a", 1}, {"b", "x"}};
    PlistValue v(d);
    ASSERT_NE(v.objectForKey("a"), nullptr);
    EXPECT_EQ(v.objectForKey("a")->intValue(), 1);
    EXPECT_EQ(v.objectForKey("missing"), nullptr);
    EXPECT_EQ(PlistValue("x").objectForKey("a"), nullptr);
    EXPECT_FALSE(PlistValue(PlistValue::Array{}).stringValue().has_value());
    EXPECT_EQ(PlistValue(true).kind(), PlistValue::Kind::Boolean);
    EXPECT_EQ(PlistValue(2.5).stringValue(), "2.5");
}
