#include "foundation/SystemVersion.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using foundation::SystemVersion;

// Each test against the version texts at and around its threshold. Single precision makes "7.2",
// "7.99" and "8.39" read a hair below or above the double constants they meet after widening.
TEST(SystemVersionTest, EachTestComparesInItsOwnPrecision) {
    struct Case {
        const char* text;
        // 6.0, 6.9, 7.0, 7.2, 7.99, 8.0, 8.4, 9.0
        std::array<bool, 8> atLeast;
    };
    const Case cases[] = {
        {"5.1", {false, false, false, false, false, false, false, false}},
        {"6.0", {true, false, false, false, false, false, false, false}},
        {"6.1", {true, false, false, false, false, false, false, false}},
        {"6.9", {true, true, false, false, false, false, false, false}},  // 6.90000010
        {"7.0", {true, true, true, false, false, false, false, false}},
        {"7.2", {true, true, true, false, false, false, false, false}},  // 7.19999981
        {"7.3", {true, true, true, true, false, false, false, false}},
        {"7.99", {true, true, true, true, false, false, false, false}},  // 7.98999977
        {"8.0", {true, true, true, true, true, true, false, false}},
        {"8.3", {true, true, true, true, true, true, false, false}},  // 8.30000019
        {"8.39", {true, true, true, true, true, true, true, false}},  // 8.39000034
        {"8.4", {true, true, true, true, true, true, true, false}},   // 8.39999962
        {"9.0", {true, true, true, true, true, true, true, true}},
        {"9.3.2", {true, true, true, true, true, true, true, true}},
        {"", {false, false, false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SystemVersion v = SystemVersion::fromText(c.text);
        const std::array<bool, 8> got = {v.isAtLeast6_0(), v.isAtLeast6_9(),  v.isAtLeast7_0(), v.isAtLeast7_2(),
                                         v.isAtLeast7_99(), v.isAtLeast8_0(), v.isAtLeast8_4(), v.isAtLeast9_0()};
        EXPECT_EQ(got, c.atLeast);
    }
}

}  // namespace
