#pragma once
// How far two pictures of one size are apart, for tests that compare a fast drawing with a plain one.

#include <cstddef>
#include <cstdlib>

#include "graphics/CGImage.h"

namespace testsupport {

// The mean absolute difference of the red, green and blue channels over every pixel, on 0 to 255.
// REQUIRES: a and b have the same width and height.
inline double meanDifference(const graphics::CGImage& a, const graphics::CGImage& b) {
    double sum = 0;
    const std::size_t n = static_cast<std::size_t>(a.width()) * a.height();
    for (std::size_t i = 0; i < n; ++i) {
        for (int shift : {0, 8, 16}) {
            sum += std::abs(static_cast<int>(a.pixels()[i] >> shift & 0xFF) - static_cast<int>(b.pixels()[i] >> shift & 0xFF));
        }
    }
    return sum / (3.0 * n);
}

}  // namespace testsupport
