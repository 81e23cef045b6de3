#pragma once
// Passes over runs of 32-bit pixels, four at a time: a bitmap's whole-surface passes (clearing, setting
// alpha) are plain loops that the compiler would otherwise do one pixel at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace graphics::detail {

using PixelQuad = std::uint32_t __attribute__((vector_size(16)));

// Sets n pixels to value.
inline void fillPixels(std::uint32_t* pixels, std::size_t n, std::uint32_t value) {
    if (value == 0) {
        std::memset(pixels, 0, n * sizeof(std::uint32_t));
        return;
    }
    const PixelQuad quad = {value, value, value, value};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(pixels + i, &quad, sizeof quad);
    for (; i < n; ++i) pixels[i] = value;
}

// Copies n pixels (from may be to), giving each alpha 255: Cairo's RGB24 leaves the top byte undefined.
inline void copyOpaquePixels(std::uint32_t* to, const std::uint32_t* from, std::size_t n) {
    const PixelQuad alpha = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        PixelQuad quad;
        std::memcpy(&quad, from + i, sizeof quad);
        quad |= alpha;
        std::memcpy(to + i, &quad, sizeof quad);
    }
    for (; i < n; ++i) to[i] = from[i] | 0xFF000000u;
}

}  // namespace graphics::detail
