#pragma once
// Pictures the benchmarks encode and draw.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>

#include "graphics/CGImage.h"
#include "graphics/UIImage.h"

namespace benchsupport {

// A photo-like picture: smooth colour fields with fine grain, so that no codec or scaler gets an easy image.
inline graphics::UIImageRef photoLike(int width, int height, unsigned seed) {
    auto bitmap = graphics::CGImage::create(width, height, true);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-10, 10);
    std::uint32_t* px = bitmap->mutablePixels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            auto channel = [&](double value) {
                return static_cast<std::uint32_t>(std::clamp(static_cast<int>(value) + grain(random), 0, 255));
            };
            const std::uint32_t r = channel(128 + 100 * std::sin(6 * u + 2 * v));
            const std::uint32_t g = channel(128 + 90 * std::cos(5 * v - 3 * u));
            const std::uint32_t b = channel(110 + 80 * std::sin(9 * u * v));
            px[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return graphics::UIImage::imageWithCGImage(std::move(bitmap));
}

}  // namespace benchsupport
