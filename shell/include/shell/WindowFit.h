#pragma once
// The desktop window's scale (pixels per point) at start: the device's screen scale where the window
// fits the display's usable area at it, else the largest scale that fits, in steps of 1/20 so that
// lines stay even, and never below kMinimumWindowScale. A scale the user forces (--scale) is kept.

#include "ui/UIKitTypes.h"

namespace shell {

inline constexpr ui::CGFloat kMinimumWindowScale = 0.25;
// Room kept for the window manager's title bar and border, in pixels.
inline constexpr int kWindowFrameAllowance = 48;

struct DisplayArea {
    int width = 0;
    int height = 0;
};

// points: the application window's size; preferred: the device's screen scale. A display area of zero
// size (unknown) keeps preferred.
ui::CGFloat fittingWindowScale(ui::CGSize points, ui::CGFloat preferred, DisplayArea usable);

}  // namespace shell
