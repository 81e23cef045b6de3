/*
 * Checks fittingWindowScale against a table of screens and displays, first for the exact scale and
 * then for the limits that scale must respect. The preferred scale is an upper bound: a 4K display
 * has room for more than 3, yet the phone stays at 2.
 */
#include "shell/WindowFit.h"

#include <gtest/gtest.h>

namespace {

using shell::DisplayArea;
using shell::fittingWindowScale;

TEST(WindowFitTest, TheDevicesScaleWhereItFitsElseTheLargestThatFitsTheUsableArea) {
    struct Case {
        const char* what;
        ui::CGSize points;
        ui::CGFloat preferred;
        DisplayArea usable;
        ui::CGFloat scale;
    } cases[] = {
        // 640 x 1136 at scale 2 does not fit 1280 x 1024 less its panel: 976 - 48 points of room for 568.
        {"phone on 1280x1024 with a panel", {320, 568}, 2, {1280, 976}, 1.6},
        {"phone on a 4K display", {320, 568}, 2, {3840, 2110}, 2},
        {"phone on 1920x1080", {320, 568}, 2, {1920, 1040}, 1.7},
        {"pad on 1920x1080", {768, 1024}, 2, {1920, 1040}, 0.95},
        {"a display too small for any sensible scale", {320, 568}, 2, {200, 150}, shell::kMinimumWindowScale},
        {"an unknown display", {320, 568}, 2, {0, 0}, 2},
        {"scale 1 fits", {320, 568}, 1, {1280, 976}, 1},
    };
    for (const auto& c : cases) {
        const ui::CGFloat scale = fittingWindowScale(c.points, c.preferred, c.usable);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.what;
        // An unknown display has no limits to check, and at the minimum scale the window may
        // exceed the display. Otherwise the frame counts too: 568 x 1.7 + 48 = 1013.6, within
        // 1040.
        if (c.usable.width > 0 && scale > shell::kMinimumWindowScale) {
            EXPECT_LE(c.points.width * scale, c.usable.width) << c.what;
            EXPECT_LE(c.points.height * scale + shell::kWindowFrameAllowance, c.usable.height) << c.what;
        }
    }
}

}  // namespace
