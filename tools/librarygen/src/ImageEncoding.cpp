#include "ImageEncoding.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace librarygen {

RgbImage::RgbImage(int w, int h, std::uint32_t rgb) : width(w), height(h) {
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    fillRect(0, 0, w, h, rgb);
}

void RgbImage::fillRect(int x, int y, int w, int h, std::uint32_t rgb) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(width, x + w), y1 = std::min(height, y + h);
    const std::uint8_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    for (int row = y0; row < y1; ++row) {
        std::uint8_t* p = &pixels[(static_cast<std::size_t>(row) * width + x0) * 3];
        for (int col = x0; col < x1; ++col) {
            *p++ = r;
            *p++ = g;
            *p++ = b;
        }
    }
}

std::optional<std::vector<std::uint8_t>> encodeJpeg(const RgbImage& image, int quality) {
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle.get(), image.pixels.data(), image.width, 0, image.height, TJPF_RGB,
                               &buffer, &size, TJSAMP_420, quality, TJFLAG_FASTDCT);
    std::optional<std::vector<std::uint8_t>> out;
    if (rc == 0) out.emplace(buffer, buffer + size);
    tjFree(buffer);
    return out;
}

std::optional<std::vector<std::uint8_t>> encodePng(const RgbImage& image) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) return std::nullopt;
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx.get(), &ihdr);
    if (spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0)
        return std::nullopt;
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
    if (!buffer || error) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    free(buffer);
    return out;
}

std::vector<std::uint8_t> withExifOrientation(const std::vector<std::uint8_t>& jpeg, int orientation) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return jpeg;
    // Exif APP1: "Exif\0\0", a big-endian TIFF header, one IFD with one SHORT entry, no next IFD.
    const std::uint8_t o = static_cast<std::uint8_t>(orientation);
    const std::vector<std::uint8_t> payload = {
        'E', 'x', 'i', 'f', 0, 0,
        'M', 'M', 0, 42, 0, 0, 0, 8,        // TIFF header, IFD0 at offset 8
        0, 1,                               // one entry
        0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0,  // Orientation, SHORT, count 1, value
        0, 0, 0, 0};                        // no next IFD
    const std::size_t segmentLength = payload.size() + 2;
    std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(segmentLength >> 8),
                                     static_cast<std::uint8_t>(segmentLength & 0xFF)};
    out.insert(out.end(), payload.begin(), payload.end());
    std::size_t at = 2;
    // Drop a JFIF APP0 segment that directly follows SOI.
    if (jpeg.size() > at + 4 && jpeg[at] == 0xFF && jpeg[at + 1] == 0xE0) {
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (at + 2 + length <= jpeg.size()) at += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

}  // namespace librarygen
