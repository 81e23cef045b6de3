#include "graphics/UIGraphics.h"

#include <cmath>
#include <string>
#include <mutex>
#include <vector>

#include "foundation/DeviceProfile.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "Log.h"

namespace graphics {

namespace {

struct StackEntry {
    CGContextRef context;  // nil for a begin that could not make a bitmap
    bool imageContext = false;
};

std::vector<StackEntry>& stack() {
    thread_local std::vector<StackEntry> s;
    return s;
}

std::mutex& scaleMutex() {
    static std::mutex m;
    return m;
}
std::function<CGFloat()>& scaleProvider() {
    static std::function<CGFloat()> p;
    return p;
}

// Pixels for a side of the given points; 0 when none can be made.
int pixelsFor(CGFloat points, CGFloat scale) {
    CGFloat v = points * scale;
    if (!std::isfinite(v) || v <= 0) return 0;
    v = std::ceil(v - 1e-6);
    if (v < 1 || v > CGImage::kMaxSide) return 0;
    return static_cast<int>(v);
}

}  // namespace

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1.0); }

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    if (scale == 0) scale = mainScreenScale();
    CGContextRef context;
    int w = pixelsFor(size.width, scale), h = pixelsFor(size.height, scale);
    if (w > 0 && h > 0 && scale > 0) context = CGContext::createBitmapContext(w, h, scale, opaque);
    if (!context) {
        detail::logLine("UIGraphicsBeginImageContext: no bitmap for size {" + std::to_string(size.width) + ", " +
                        std::to_string(size.height) + "} at scale " + std::to_string(scale));
    }
    stack().push_back({std::move(context), true});
}

CGContextRef UIGraphicsGetCurrentContext() {
    auto& s = stack();
    return s.empty() ? nullptr : s.back().context;
}

UIImageRef UIGraphicsGetImageFromCurrentImageContext() {
    auto& s = stack();
    if (s.empty() || !s.back().imageContext || !s.back().context) return nullptr;
    const auto& c = s.back().context;
    return UIImage::imageWithCGImageScaleOrientation(c->makeImage(), c->scale(), UIImageOrientation::Up);
}

void UIGraphicsEndImageContext() {
    auto& s = stack();
    if (!s.empty()) s.pop_back();
}

void UIGraphicsPushContext(CGContextRef c) { stack().push_back({std::move(c), false}); }

void UIGraphicsPopContext() {
    auto& s = stack();
    if (!s.empty()) s.pop_back();
}

void UIRectFill(CGRect r) { CGContextFillRect(UIGraphicsGetCurrentContext(), r); }

void setMainScreenScaleProvider(std::function<CGFloat()> provider) {
    std::lock_guard lock(scaleMutex());
    scaleProvider() = std::move(provider);
}

CGFloat mainScreenScale() {
    std::function<CGFloat()> p;
    {
        std::lock_guard lock(scaleMutex());
        p = scaleProvider();
    }
    CGFloat s = p ? p() : foundation::DeviceProfile::current()->screenScale();
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

}  // namespace graphics
