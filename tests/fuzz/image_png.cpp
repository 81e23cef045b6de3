// PNG decoding (standard and the device-optimised CgBI form), through UIImage as the app decodes.
// Chunk checksums are set right before decoding, so mutations reach the chunk and pixel readers
// instead of stopping at the checksum; the jpeg program feeds bytes as they come.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ImageChecks.h"

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void fixChunkChecksums(std::vector<std::uint8_t>& png) {
    std::size_t pos = 8;
    while (png.size() - pos >= 12) {
        const std::uint32_t len = be32(png.data() + pos);
        if (len > png.size() - pos - 12) break;
        const uLong crc = crc32(0, png.data() + pos + 4, len + 4);
        std::uint8_t* tail = png.data() + pos + 8 + len;
        tail[0] = static_cast<std::uint8_t>(crc >> 24);
        tail[1] = static_cast<std::uint8_t>(crc >> 16);
        tail[2] = static_cast<std::uint8_t>(crc >> 8);
        tail[3] = static_cast<std::uint8_t>(crc);
        pos += 12 + std::size_t{len};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> png(data, data + size);
    if (png.size() >= 8 && std::memcmp(png.data(), signature, 8) == 0) fixChunkChecksums(png);
    fuzzimage::exercise(png, false);
    return 0;
}
