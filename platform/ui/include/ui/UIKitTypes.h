#pragma once
// Modes, kinds and small value types shared by the UI toolkit. Enumerators keep the phone's numeric
// values, so a caller that is told "style 1" or "mask 63" can write static_cast<...>(1) and mean the
// same thing.

#include <cstdint>
#include <type_traits>

#include "dispatch/BackgroundTasks.h"
#include "graphics/CGGeometry.h"
#include "graphics/GraphicsFwd.h"
#include "graphics/NSStringDrawing.h"

namespace ui {

using graphics::CGAffineTransform;
using graphics::CGPointMake;
using graphics::CGPointZero;
using graphics::CGRectMake;
using graphics::CGRectZero;
using graphics::CGSizeMake;
using graphics::CGSizeZero;
using graphics::CGFloat;
using graphics::CGPoint;
using graphics::CGRect;
using graphics::CGSize;
using graphics::CGContextRef;
using graphics::CGImageRef;
using graphics::NSLineBreakMode;
using graphics::NSTextAlignment;
using graphics::UIColor;
using graphics::UIColorRef;
using graphics::UIFont;
using graphics::UIFontRef;
using graphics::UIImage;
using graphics::UIImageRef;
using NSInteger = std::int64_t;
using NSUInteger = std::uint64_t;
using NSTimeInterval = double;

// Bit-mask enums get |, & and ~; any() tells whether a mask holds a bit.
template <class E>
struct EnableBitMask : std::false_type {};
template <class E>
    requires EnableBitMask<E>::value
constexpr E operator|(E a, E b) {
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}
template <class E>
    requires EnableBitMask<E>::value
constexpr E operator&(E a, E b) {
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(a) & static_cast<U>(b));
}
template <class E>
    requires EnableBitMask<E>::value
constexpr E operator~(E a) {
    using U = std::underlying_type_t<E>;
    return static_cast<E>(~static_cast<U>(a));
}
template <class E>
    requires EnableBitMask<E>::value
constexpr E& operator|=(E& a, E b) {
    return a = a | b;
}
template <class E>
    requires EnableBitMask<E>::value
constexpr bool any(E a) {
    return static_cast<std::underlying_type_t<E>>(a) != 0;
}

enum class UIViewAutoresizing : unsigned {
    None = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};
template <>
struct EnableBitMask<UIViewAutoresizing> : std::true_type {};

enum class UIViewContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

enum class UIInterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,  // home button on the right
    LandscapeLeft = 4,   // home button on the left
};
inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientation::LandscapeLeft || o == UIInterfaceOrientation::LandscapeRight;
}

enum class UIUserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

enum class UIControlState : unsigned { Normal = 0, Highlighted = 1 << 0, Disabled = 1 << 1, Selected = 1 << 2 };
template <>
struct EnableBitMask<UIControlState> : std::true_type {};

enum class UIControlEvents : unsigned {
    TouchDown = 1 << 0,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
    AllEvents = 0x0FFFFFFF,
};
template <>
struct EnableBitMask<UIControlEvents> : std::true_type {};

struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};
inline UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
    return {top, left, bottom, right};
}
inline constexpr UIEdgeInsets UIEdgeInsetsZero{};

// Background tasks: identifiers handed out by UIApplication; UIBackgroundTaskInvalid means "none".
using dispatch::UIBackgroundTaskIdentifier;
using dispatch::UIBackgroundTaskInvalid;

// Fixed metrics of the drawn chrome, in points (a phone of the iOS 7 era; see UIWindow for the layout).
namespace metrics {
inline constexpr CGFloat kStatusBarHeight = 20;
inline constexpr CGFloat kNavigationBarHeight = 44;
inline constexpr CGFloat kTabBarHeight = 49;
inline constexpr CGFloat kDefaultRowHeight = 44;
}  // namespace metrics

}  // namespace ui
