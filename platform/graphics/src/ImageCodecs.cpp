#include "ImageCodecs.h"

#include <spng.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Log.h"

namespace graphics::detail {

namespace {

// TurboJPEG's pixel format whose bytes lie as Cairo's native-endian 0xAARRGGBB words do (alpha ignored
// on input, 0xFF on output).
constexpr int kNativeXRGB = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;

// Ancillary chunks (text, profiles) are skipped beyond this size, so a hostile file cannot make the
// decoder keep them in memory.
constexpr std::size_t kMaxChunkBytes = 16u << 20;

std::uint32_t premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    auto mul = [a](std::uint32_t v) { return (v * a + 127) / 255; };
    return (std::uint32_t{a} << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

struct SpngCtx {
    spng_ctx* ctx;
    explicit SpngCtx(int flags) : ctx(spng_ctx_new(flags)) {}
    ~SpngCtx() {
        if (ctx) spng_ctx_free(ctx);
    }
    SpngCtx(const SpngCtx&) = delete;
    SpngCtx& operator=(const SpngCtx&) = delete;
};

struct TjHandle {
    tjhandle h;
    explicit TjHandle(tjhandle handle) : h(handle) {}
    ~TjHandle() {
        if (h) tjDestroy(h);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

std::uint16_t read16(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}
std::uint32_t read32(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                     : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

// The orientation tag (0x0112) of IFD0 in an EXIF block ("Exif\0\0" and a TIFF structure).
std::optional<int> orientationFromExifBlock(std::span<const std::uint8_t> seg) {
    if (seg.size() < 6 + 8 || std::memcmp(seg.data(), "Exif\0\0", 6) != 0) return std::nullopt;
    std::span<const std::uint8_t> tiff = seg.subspan(6);
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        big = true;
    } else if (tiff[0] == 'I' && tiff[1] == 'I') {
        big = false;
    } else {
        return std::nullopt;
    }
    if (read16(tiff.data() + 2, big) != 42) return std::nullopt;
    std::uint32_t ifd = read32(tiff.data() + 4, big);
    if (ifd > tiff.size() || tiff.size() - ifd < 2) return std::nullopt;
    std::uint16_t count = read16(tiff.data() + ifd, big);
    std::size_t pos = ifd + 2;
    for (std::uint16_t i = 0; i < count; ++i, pos += 12) {
        if (tiff.size() - pos < 12) return std::nullopt;
        const std::uint8_t* e = tiff.data() + pos;
        if (read16(e, big) != 0x0112) continue;
        if (read16(e + 2, big) != 3 || read32(e + 4, big) < 1) return std::nullopt;  // one SHORT
        int v = read16(e + 8, big);
        if (v < 1 || v > 8) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

// True when the data ends its last scan with an end-of-image marker. Inside entropy-coded data 0xFF is
// always followed by 0x00 or a restart marker, so the last FF DA is the last scan's start.
bool hasEndAfterLastScan(std::span<const std::uint8_t> data) {
    std::size_t lastScan = std::string::npos;
    for (std::size_t i = data.size(); i-- > 1;) {
        if (data[i - 1] == 0xFF && data[i] == 0xDA) {
            lastScan = i;
            break;
        }
    }
    if (lastScan == std::string::npos) return false;
    for (std::size_t i = lastScan + 1; i + 1 < data.size(); ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xD9) return true;
    }
    return false;
}

// The EXIF APP1 segment with one orientation entry (big-endian TIFF).
std::vector<std::uint8_t> exifSegment(int orientation) {
    std::vector<std::uint8_t> s = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0,
                                   'M', 'M', 0, 42, 0, 0, 0, 8,  // TIFF header, IFD0 at 8
                                   0, 1,                          // one entry
                                   0x01, 0x12, 0, 3, 0, 0, 0, 1,  // orientation, SHORT, count 1
                                   0, static_cast<std::uint8_t>(orientation), 0, 0,
                                   0, 0, 0, 0};  // no next IFD
    std::size_t len = s.size() - 2;
    s[2] = static_cast<std::uint8_t>(len >> 8);
    s[3] = static_cast<std::uint8_t>(len & 0xFF);
    return s;
}

std::uint32_t be32(const std::uint8_t* p) { return read32(p, true); }

void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t len) {
    std::uint8_t head[8] = {static_cast<std::uint8_t>(len >> 24), static_cast<std::uint8_t>(len >> 16),
                            static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len),
                            static_cast<std::uint8_t>(type[0]), static_cast<std::uint8_t>(type[1]),
                            static_cast<std::uint8_t>(type[2]), static_cast<std::uint8_t>(type[3])};
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), data, data + len);
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32(crc, data, static_cast<uInt>(len));
    std::uint8_t tail[4] = {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                            static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    out.insert(out.end(), tail, tail + 4);
}

bool isCgBI(std::span<const std::uint8_t> data) {
    return data.size() >= 16 && be32(data.data() + 8) == 4 && std::memcmp(data.data() + 12, "CgBI", 4) == 0;
}

// The phone's own PNG variant (a "CgBI" chunk first; image data deflated without the zlib wrapper;
// pixels in BGR(A) order, alpha premultiplied), as app bundles on a device hold their images, rewritten
// as a standard PNG. None when it is damaged or claims too many pixels.
std::optional<std::vector<std::uint8_t>> standardPNGFromCgBI(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(data.begin(), data.begin() + 8);
    std::vector<std::uint8_t> deflated;
    std::uint64_t rawLimit = 0;
    std::size_t pos = 8;
    bool sawEnd = false;
    while (!sawEnd) {
        if (data.size() - pos < 12) return std::nullopt;
        std::uint32_t len = be32(data.data() + pos);
        if (len > data.size() - pos - 12) return std::nullopt;
        const std::uint8_t* type = data.data() + pos + 4;
        const std::uint8_t* body = type + 4;
        if (crc32(0, type, len + 4) != be32(body + len)) return std::nullopt;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (len != 13) return std::nullopt;
            std::uint32_t w = be32(body), h = be32(body + 4);
            if (!CGImage::sizeAllowed(w, h)) return std::nullopt;
            // Upper bound of the filtered image data: 8 bytes a pixel (16-bit RGBA) and a filter byte a
            // row, doubled for interlacing's extra rows; more than that is a decompression bomb.
            rawLimit = (std::uint64_t{w} * 8 + 1) * h * 2 + 1024;
            appendChunk(out, "IHDR", body, len);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            deflated.insert(deflated.end(), body, body + len);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            sawEnd = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0 || std::memcmp(type, "tRNS", 4) == 0) {
            appendChunk(out, reinterpret_cast<const char*>(type), body, len);
        }
        pos += 12 + std::size_t{len};
    }
    if (rawLimit == 0 || deflated.empty()) return std::nullopt;

    std::vector<std::uint8_t> raw;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return std::nullopt;
    zs.next_in = deflated.data();
    zs.avail_in = static_cast<uInt>(deflated.size());
    int rc = Z_OK;
    std::uint8_t buf[65536];
    while (rc == Z_OK) {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        raw.insert(raw.end(), buf, buf + (sizeof buf - zs.avail_out));
        if (raw.size() > rawLimit) rc = Z_DATA_ERROR;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // cut short: spng reports it below
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END && rc != Z_BUF_ERROR) return std::nullopt;

    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1) != Z_OK) return std::nullopt;
    appendChunk(out, "IDAT", packed.data(), packedSize);
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace

ImageFormat sniffFormat(std::span<const std::uint8_t> data) {
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= 8 && std::memcmp(data.data(), png, 8) == 0) return ImageFormat::PNG;
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::JPEG;
    return ImageFormat::Unknown;
}

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> data) {
    switch (sniffFormat(data)) {
        case ImageFormat::PNG: return decodePNG(data);
        case ImageFormat::JPEG: return decodeJPEG(data);
        case ImageFormat::Unknown: break;
    }
    logLine("ImageIO: unknown image format (" + std::to_string(data.size()) + " bytes)");
    return std::nullopt;
}

std::optional<ReducedImage> decodeImageReduced(std::span<const std::uint8_t> data, const MinimumPixels& minimum) {
    if (sniffFormat(data) != ImageFormat::JPEG) {
        auto whole = decodeImage(data);
        if (!whole) return std::nullopt;
        return ReducedImage{std::move(*whole), 1};
    }
    double factor = 1;
    auto reduced = decodeJPEG(data, minimum, &factor);
    if (!reduced) return std::nullopt;
    return ReducedImage{std::move(*reduced), factor};
}

std::optional<std::pair<int, int>> pixelSize(std::span<const std::uint8_t> data) {
    switch (sniffFormat(data)) {
        case ImageFormat::JPEG: {
            // The first frame header (SOF0..SOF15 but DHT, JPG and DAC), walking the segments before it.
            std::size_t pos = 2;
            while (pos + 4 <= data.size()) {
                if (data[pos] != 0xFF) return std::nullopt;
                const std::uint8_t marker = data[pos + 1];
                if (marker == 0xFF) {
                    ++pos;
                    continue;
                }
                if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                    pos += 2;
                    continue;
                }
                if (marker == 0xDA || marker == 0xD9) return std::nullopt;
                const std::size_t len = std::size_t{data[pos + 2]} << 8 | data[pos + 3];
                if (len < 2) return std::nullopt;
                if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                    if (len < 7 || pos + 9 > data.size()) return std::nullopt;
                    const int height = data[pos + 5] << 8 | data[pos + 6], width = data[pos + 7] << 8 | data[pos + 8];
                    if (width < 1 || height < 1) return std::nullopt;
                    return std::pair(width, height);
                }
                pos += 2 + len;
            }
            return std::nullopt;
        }
        case ImageFormat::PNG: {
            // The header chunk stands first: width and height at bytes 16..23 (a CgBI chunk may come before it).
            SpngCtx c(0);
            std::optional<std::vector<std::uint8_t>> rewritten;
            if (isCgBI(data)) {
                rewritten = standardPNGFromCgBI(data);
                if (!rewritten) return std::nullopt;
                data = *rewritten;
            }
            spng_ihdr ihdr{};
            if (!c.ctx || spng_set_png_buffer(c.ctx, data.data(), data.size()) || spng_get_ihdr(c.ctx, &ihdr)) {
                return std::nullopt;
            }
            return std::pair(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
        }
        case ImageFormat::Unknown: break;
    }
    return std::nullopt;
}

std::optional<DecodedImage> decodePNG(std::span<const std::uint8_t> data) {
    std::optional<std::vector<std::uint8_t>> rewritten;
    const bool cgbi = isCgBI(data);
    if (cgbi) {
        rewritten = standardPNGFromCgBI(data);
        if (!rewritten) {
            logLine("ImageIO: device-optimised PNG damaged or too large");
            return std::nullopt;
        }
        data = *rewritten;
    }
    SpngCtx c(0);
    if (!c.ctx) return std::nullopt;
    spng_set_image_limits(c.ctx, CGImage::kMaxSide, CGImage::kMaxSide);
    spng_set_chunk_limits(c.ctx, kMaxChunkBytes, kMaxChunkBytes);
    int err = spng_set_png_buffer(c.ctx, data.data(), data.size());
    spng_ihdr ihdr{};
    if (!err) err = spng_get_ihdr(c.ctx, &ihdr);
    if (err) {
        logLine(std::string("ImageIO: PNG header unreadable: ") + spng_strerror(err));
        return std::nullopt;
    }
    if (!CGImage::sizeAllowed(ihdr.width, ihdr.height)) {
        logLine("ImageIO: PNG of " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
                " pixels refused (too large)");
        return std::nullopt;
    }
    std::size_t len = 0;
    err = spng_decoded_image_size(c.ctx, SPNG_FMT_RGBA8, &len);
    if (err || len != std::size_t{ihdr.width} * ihdr.height * 4) {
        logLine("ImageIO: PNG cannot be decoded");
        return std::nullopt;
    }
    std::vector<std::uint8_t> rgba(len);
    err = spng_decode_image(c.ctx, rgba.data(), len, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (err) {
        logLine(std::string("ImageIO: PNG data damaged: ") + spng_strerror(err));
        return std::nullopt;
    }
    bool opaque = true;
    for (std::size_t i = 3; i < len; i += 4) opaque = opaque && rgba[i] == 255;
    auto bitmap = CGImage::create(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), opaque);
    if (!bitmap) return std::nullopt;
    std::uint32_t* px = bitmap->mutablePixels();
    for (std::size_t i = 0, n = len / 4; i < n; ++i) {
        const std::uint8_t* s = rgba.data() + i * 4;
        if (cgbi) {  // blue, green, red, already premultiplied
            px[i] = std::uint32_t{s[3]} << 24 | std::uint32_t{std::min(s[2], s[3])} << 16 |
                    std::uint32_t{std::min(s[1], s[3])} << 8 | std::min(s[0], s[3]);
        } else {
            px[i] = premultiply(s[0], s[1], s[2], s[3]);
        }
    }
    return DecodedImage{std::move(bitmap), std::nullopt};
}

namespace {

// The smallest of TurboJPEG's scaling factors that keeps at least minimum pixels in both sides.
tjscalingfactor reductionFor(int width, int height, const MinimumPixels& minimum) {
    tjscalingfactor best{1, 1};
    if (!minimum) return best;
    const auto [minWidth, minHeight] = minimum(width, height);
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num * best.denom >= best.num * f.denom) continue;  // not smaller than the best so far
        if (TJSCALED(width, f) >= minWidth && TJSCALED(height, f) >= minHeight) best = f;
    }
    return best;
}

// Adobe's files store the inks inverted (255 means no ink), which is what the decoder hands out for
// both CMYK and YCCK: each colour is its ink's stored value times the black's, over 255.
void cmykToNative(const std::vector<unsigned char>& cmyk, int width, int height, CGImage& bitmap) {
    auto* rows = reinterpret_cast<unsigned char*>(bitmap.mutablePixels());
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(rows + static_cast<std::size_t>(y) * bitmap.bytesPerRow());
        const unsigned char* in = cmyk.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x, in += 4) {
            const unsigned k = in[3];
            const auto channel = [k](unsigned ink) { return static_cast<std::uint32_t>((ink * k + 127) / 255); };
            out[x] = 0xFF000000u | channel(in[0]) << 16 | channel(in[1]) << 8 | channel(in[2]);
        }
    }
}
}  // namespace

std::optional<DecodedImage> decodeJPEG(std::span<const std::uint8_t> data, const MinimumPixels& minimum,
                                       double* factor) {
    TjHandle tj(tjInitDecompress());
    if (!tj.h || data.size() > 0xFFFFFFFFu) return std::nullopt;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    auto* buf = const_cast<unsigned char*>(data.data());  // TurboJPEG 2's signatures are not const-correct
    auto size = static_cast<unsigned long>(data.size());
    if (tjDecompressHeader3(tj.h, buf, size, &width, &height, &subsamp, &colorspace) != 0) {
        logLine(std::string("ImageIO: JPEG header unreadable: ") + tjGetErrorStr2(tj.h));
        return std::nullopt;
    }
    if (!CGImage::sizeAllowed(width, height)) {
        logLine("ImageIO: JPEG of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels refused (too large)");
        return std::nullopt;
    }
    // Reduced while decoding (the DCT scaled), so a big picture never lies in memory whole.
    const tjscalingfactor reduction = reductionFor(width, height, minimum);
    if (factor) *factor = static_cast<double>(reduction.num) / reduction.denom;
    width = TJSCALED(width, reduction);
    height = TJSCALED(height, reduction);
    auto bitmap = CGImage::create(width, height, true);
    if (!bitmap) return std::nullopt;
    // CMYK and YCCK files (from cameras and print tools) have no RGB conversion in the decoder: they are
    // decoded to their inks, then converted here.
    const bool inks = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    std::vector<unsigned char> cmyk;
    if (inks) cmyk.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    auto* dst = inks ? cmyk.data() : reinterpret_cast<unsigned char*>(bitmap->mutablePixels());
    const int pitch = inks ? width * 4 : static_cast<int>(bitmap->bytesPerRow());
    // LIMITSCANS: a progressive file with thousands of scans would take minutes for one image.
    if (tjDecompress2(tj.h, buf, size, dst, width, pitch, height, inks ? TJPF_CMYK : kNativeXRGB,
                      TJFLAG_LIMITSCANS) != 0) {
        // A warning alone (stray bytes between markers) still gives a whole picture; a file cut short
        // gives a grey remainder, which counts as broken.
        bool warningOnly = tjGetErrorCode(tj.h) == TJERR_WARNING;
        if (!warningOnly || !hasEndAfterLastScan(data)) {
            logLine(std::string("ImageIO: JPEG data damaged: ") + tjGetErrorStr2(tj.h));
            return std::nullopt;
        }
    }
    if (inks) cmykToNative(cmyk, width, height, *bitmap);
    return DecodedImage{std::move(bitmap), readJPEGExifOrientation(data)};
}

std::optional<int> readJPEGExifOrientation(std::span<const std::uint8_t> data) {
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    std::size_t pos = 2;
    while (pos + 4 <= data.size()) {
        if (data[pos] != 0xFF) return std::nullopt;
        std::uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // image data begins: no EXIF before it
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            pos += 2;
            continue;
        }
        std::size_t len = std::size_t{data[pos + 2]} << 8 | data[pos + 3];
        if (len < 2 || pos + 2 + len > data.size()) return std::nullopt;
        if (marker == 0xE1) {
            if (auto o = orientationFromExifBlock(data.subspan(pos + 4, len - 2))) return o;
        }
        pos += 2 + len;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> encodePNG(const CGImage& image) {
    const bool opaque = image.isOpaque();
    const std::size_t n = static_cast<std::size_t>(image.width()) * image.height();
    const std::size_t channels = opaque ? 3 : 4;
    std::vector<std::uint8_t> raw(n * channels);
    const std::uint32_t* px = image.pixels();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t p = px[i];
        std::uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        std::uint8_t* d = raw.data() + i * channels;
        if (opaque) {
            d[0] = static_cast<std::uint8_t>(r);
            d[1] = static_cast<std::uint8_t>(g);
            d[2] = static_cast<std::uint8_t>(b);
            continue;
        }
        if (a == 0) {
            d[0] = d[1] = d[2] = d[3] = 0;
        } else {
            auto un = [a](std::uint32_t v) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a)); };
            d[0] = un(r);
            d[1] = un(g);
            d[2] = un(b);
            d[3] = static_cast<std::uint8_t>(a);
        }
    }
    SpngCtx c(SPNG_CTX_ENCODER);
    if (!c.ctx) return std::nullopt;
    spng_set_option(c.ctx, SPNG_ENCODE_TO_BUFFER, 1);
    // Screens and artwork are encoded often: a light level and two cheap filters keep a phone-sized
    // screen near 40 ms, about a quarter of the defaults' time, for a file a few per cent larger.
    spng_set_option(c.ctx, SPNG_IMG_COMPRESSION_LEVEL, 3);
    spng_set_option(c.ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width());
    ihdr.height = static_cast<std::uint32_t>(image.height());
    ihdr.bit_depth = 8;
    ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int err = spng_set_ihdr(c.ctx, &ihdr);
    if (!err) err = spng_encode_image(c.ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t len = 0;
    void* out = err ? nullptr : spng_get_png_buffer(c.ctx, &len, &err);
    if (err || !out) {
        std::free(out);
        logLine(std::string("ImageIO: PNG encoding failed: ") + spng_strerror(err));
        return std::nullopt;
    }
    std::vector<std::uint8_t> result(static_cast<std::uint8_t*>(out), static_cast<std::uint8_t*>(out) + len);
    std::free(out);
    return result;
}

std::optional<std::vector<std::uint8_t>> encodeJPEG(const CGImage& image, int quality, int exifOrientation) {
    TjHandle tj(tjInitCompress());
    if (!tj.h) return std::nullopt;
    quality = std::clamp(quality, 1, 100);
    // Full-resolution colour at the top qualities, where a round trip should keep edges in colour.
    int subsamp = quality >= 90 ? TJSAMP_444 : TJSAMP_420;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // The premultiplied colour with alpha dropped is the picture over black.
    int rc = tjCompress2(tj.h, reinterpret_cast<const unsigned char*>(image.pixels()), image.width(),
                         static_cast<int>(image.bytesPerRow()), image.height(), kNativeXRGB, &out, &outSize, subsamp,
                         quality, 0);
    if (rc != 0 || !out) {
        logLine(std::string("ImageIO: JPEG encoding failed: ") + tjGetErrorStr2(tj.h));
        if (out) tjFree(out);
        return std::nullopt;
    }
    std::vector<std::uint8_t> result(out, out + outSize);
    tjFree(out);
    if (exifOrientation >= 2 && exifOrientation <= 8 && result.size() > 4) {
        // After SOI, and after a JFIF APP0 when there is one, as readers expect.
        std::size_t at = 2;
        if (result[2] == 0xFF && result[3] == 0xE0 && result.size() > 6) {
            at = 4 + (std::size_t{result[4]} << 8 | result[5]);
            if (at > result.size()) at = 2;
        }
        auto seg = exifSegment(exifOrientation);
        result.insert(result.begin() + static_cast<std::ptrdiff_t>(at), seg.begin(), seg.end());
    }
    return result;
}

}  // namespace graphics::detail
