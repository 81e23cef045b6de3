// PNG and JPEG decoding and encoding through UIImage: round trips compared pixel by pixel, EXIF
// orientation, and untrusted data (broken, truncated, unknown, or claiming a huge size) giving nil.

#include <gtest/gtest.h>
#include <zlib.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <array>
#include <string>
#include <vector>

#include "graphics/CGImage.h"
#include "graphics/UIImage.h"

using namespace graphics;
using foundation::NSData;

namespace {

// A bitmap whose pixels differ by position and, unless opaque, by alpha.
std::shared_ptr<CGImage> patternImage(int w, int h, bool opaque) {
    auto img = CGImage::create(w, h, opaque);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t a = opaque ? 255 : static_cast<std::uint32_t>((x * 37 + y * 11) % 256);
            std::uint32_t r = (x * 255) / std::max(1, w - 1), g = (y * 255) / std::max(1, h - 1), b = (x + y) % 256;
            auto pre = [a](std::uint32_t v) { return (v * a + 127) / 255; };
            img->mutablePixels()[y * w + x] = a << 24 | pre(r) << 16 | pre(g) << 8 | pre(b);
        }
    }
    return img;
}

// Solid 16 x 16 blocks of a few colours: JPEG keeps flat blocks nearly exactly, even where it halves
// the colour resolution.
std::shared_ptr<CGImage> blockImage(int w, int h) {
    static const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808040};
    auto img = CGImage::create(w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->mutablePixels()[y * w + x] = colours[((x / 16) + 3 * (y / 16)) % 6];
    return img;
}

int channelDiff(std::uint32_t p, std::uint32_t q) {
    int m = 0;
    for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF)));
    return m;
}

int maxDiff(const CGImage& a, const CGImage& b) {
    int m = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) m = std::max(m, channelDiff(a.pixelAt(x, y), b.pixelAt(x, y)));
    return m;
}

NSData pngOf(const std::shared_ptr<CGImage>& img) {
    auto data = UIImagePNGRepresentation(UIImage::imageWithCGImage(img));
    EXPECT_TRUE(data.has_value());
    return data.value_or(NSData{});
}

NSData jpegOf(const std::shared_ptr<CGImage>& img, double quality) {
    auto data = UIImageJPEGRepresentation(UIImage::imageWithCGImage(img), quality);
    EXPECT_TRUE(data.has_value());
    return data.value_or(NSData{});
}

// A JPEG of four-ink pixels, each stored the way Adobe's files store inks (inverted: 255 is no ink), in
// the file's colour space CMYK or YCCK, as print tools and some cameras write them.
NSData inkJpegOf(int w, int h, const std::vector<std::array<std::uint8_t, 4>>& storedInks, J_COLOR_SPACE space) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, space);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 4);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < w; ++x) {
            const auto& ink = storedInks[static_cast<std::size_t>(x * static_cast<int>(storedInks.size()) / w)];
            std::copy(ink.begin(), ink.end(), row.begin() + x * 4);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    NSData data(out, out + size);
    std::free(out);
    return data;
}

void put32be(NSData& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The PNG with other dimensions in its header (and a CRC that matches, so only the size is wrong).
NSData pngClaiming(NSData png, std::uint32_t w, std::uint32_t h) {
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ..., CRC over type and data.
    put32be(png, 16, w);
    put32be(png, 20, h);
    put32be(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

// The JPEG with other dimensions in its frame header.
NSData jpegClaiming(NSData jpeg, std::uint16_t w, std::uint16_t h) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(h);
            jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(w);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

void appendChunk(NSData& out, const char* type, const NSData& body) {
    NSData chunk(8);
    put32be(chunk, 0, static_cast<std::uint32_t>(body.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    NSData crc(4);
    put32be(crc, 0, static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
    chunk.insert(chunk.end(), crc.begin(), crc.end());
    out.insert(out.end(), chunk.begin(), chunk.end());
}

// The phone's device-optimised PNG of a bitmap: a CgBI chunk first, BGRA premultiplied rows, image data
// deflated without the zlib wrapper.
NSData cgbiOf(const CGImage& img) {
    NSData raw;
    for (int y = 0; y < img.height(); ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < img.width(); ++x) {
            std::uint32_t p = img.pixelAt(x, y);
            raw.insert(raw.end(), {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)});
        }
    }
    NSData packed(compressBound(static_cast<uLong>(raw.size())) + 64);
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    zs.next_in = raw.data();
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = packed.data();
    zs.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    packed.resize(zs.total_out);
    deflateEnd(&zs);

    NSData png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    appendChunk(png, "CgBI", {0x50, 0x00, 0x20, 0x06});
    NSData ihdr(13);
    put32be(ihdr, 0, static_cast<std::uint32_t>(img.width()));
    put32be(ihdr, 4, static_cast<std::uint32_t>(img.height()));
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 6;  // RGBA
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace

TEST(ImageCodecTest, PNGRoundTripKeepsEveryPixelAndAlpha) {
    for (bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque" : "with alpha");
        auto original = patternImage(37, 23, opaque);
        auto decoded = UIImage::imageWithData(pngOf(original));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->scale(), 1.0);
        EXPECT_EQ(decoded->size(), CGSizeMake(37, 23));
        EXPECT_EQ(decoded->imageOrientation(), UIImageOrientation::Up);
        EXPECT_FALSE(decoded->exifOrientation());
        const CGImage& d = *decoded->CGImage();
        ASSERT_EQ(d.width(), 37);
        ASSERT_EQ(d.height(), 23);
        // Opaque pixels come back exactly; premultiplied ones may move by one step of rounding.
        EXPECT_LE(maxDiff(*original, d), opaque ? 0 : 1);
        EXPECT_EQ(d.isOpaque(), opaque);
    }
}

TEST(ImageCodecTest, JPEGRoundTripStaysCloseAndLowerQualityStaysRecognisable) {
    auto original = blockImage(96, 64);
    auto best = UIImage::imageWithData(jpegOf(original, 1.0));
    ASSERT_TRUE(best);
    EXPECT_EQ(best->size(), CGSizeMake(96, 64));
    EXPECT_TRUE(best->CGImage()->isOpaque());
    EXPECT_LE(maxDiff(*original, *best->CGImage()), 8);

    // At low quality, with colour subsampling, the block centres still carry their colours.
    auto poor = UIImage::imageWithData(jpegOf(original, 0.1));
    ASSERT_TRUE(poor);
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 6; ++bx) {
            int x = bx * 16 + 8, y = by * 16 + 8;
            EXPECT_LE(channelDiff(original->pixelAt(x, y), poor->CGImage()->pixelAt(x, y)), 48) << "block " << bx << "," << by;
        }
}

TEST(ImageCodecTest, JPEGPutsTransparentPartsOverBlack) {
    auto img = CGImage::create(16, 16);
    for (int i = 0; i < 16 * 16; ++i) img->mutablePixels()[i] = i < 128 ? 0x80800000u : 0u;  // half-transparent red, then clear
    auto decoded = UIImage::imageWithData(jpegOf(img, 1.0));
    ASSERT_TRUE(decoded);
    auto top = decoded->CGImage()->colorAt(8, 2), bottom = decoded->CGImage()->colorAt(8, 13);
    EXPECT_NEAR(top.r, 128, 6);
    EXPECT_LE(top.g, 6);
    EXPECT_EQ(top.a, 255);
    EXPECT_LE(std::max({bottom.r, bottom.g, bottom.b}), 6);
}

TEST(ImageCodecTest, JPEGOrientationIsWrittenAndReadButNotApplied) {
    auto bitmap = blockImage(16, 8);
    auto turned = UIImage::imageWithCGImageScaleOrientation(bitmap, 1.0, UIImageOrientation::Right);
    EXPECT_EQ(turned->size(), CGSizeMake(8, 16));
    auto data = UIImageJPEGRepresentation(turned, 0.9);
    ASSERT_TRUE(data);
    auto decoded = UIImage::imageWithData(*data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->exifOrientation(), 6);
    EXPECT_EQ(decoded->imageOrientation(), UIImageOrientation::Up);
    EXPECT_EQ(decoded->size(), CGSizeMake(16, 8));  // the pixels as they lie
    EXPECT_EQ(UIImageOrientationFromExif(*decoded->exifOrientation()), UIImageOrientation::Right);

    // Every tag value maps as the EXIF standard numbers them; other values count as upright.
    const UIImageOrientation byTag[] = {UIImageOrientation::Up,           UIImageOrientation::UpMirrored,
                                        UIImageOrientation::Down,         UIImageOrientation::DownMirrored,
                                        UIImageOrientation::LeftMirrored, UIImageOrientation::Right,
                                        UIImageOrientation::RightMirrored, UIImageOrientation::Left};
    for (int tag = 1; tag <= 8; ++tag) {
        auto o = UIImageJPEGRepresentation(UIImage::imageWithCGImageScaleOrientation(bitmap, 1, byTag[tag - 1]), 0.5);
        ASSERT_TRUE(o);
        auto back = UIImage::imageWithData(*o);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->exifOrientation(), tag == 1 ? std::nullopt : std::optional<int>(tag));
        EXPECT_EQ(UIImageOrientationFromExif(tag), byTag[tag - 1]);
    }
    EXPECT_EQ(UIImageOrientationFromExif(0), UIImageOrientation::Up);
    EXPECT_EQ(UIImageOrientationFromExif(9), UIImageOrientation::Up);
}

TEST(ImageCodecTest, CMYKAndYCCKJPEGsDecodeToTheirColours) {
    // Stored (inverted) inks and the colour each shows: red (magenta and yellow), cyan, half black, paper.
    const std::vector<std::array<std::uint8_t, 4>> stored = {
        {255, 0, 0, 255}, {0, 255, 255, 255}, {255, 255, 255, 128}, {255, 255, 255, 255}};
    const std::uint32_t shown[] = {0xFFFF0000, 0xFF00FFFF, 0xFF808080, 0xFFFFFFFF};
    for (const J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(space == JCS_CMYK ? "CMYK" : "YCCK");
        auto image = UIImage::imageWithData(inkJpegOf(64, 16, stored, space));
        ASSERT_TRUE(image);
        const CGImage& bitmap = *image->CGImage();
        ASSERT_EQ(bitmap.width(), 64);
        for (int i = 0; i < 4; ++i) EXPECT_LE(channelDiff(bitmap.pixelAt(i * 16 + 8, 8), shown[i]), 6) << i;
    }
}

TEST(ImageCodecTest, BrokenOrForeignDataGivesNil) {
    NSData png = pngOf(patternImage(40, 30, false));
    NSData jpeg = jpegOf(blockImage(64, 64), 0.8);
    auto text = [](const std::string& s) { return NSData(s.begin(), s.end()); };
    auto cut = [](const NSData& d, std::size_t n) { return NSData(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n)); };
    NSData badCrc = png;
    badCrc[png.size() / 2] ^= 0x55;  // inside the image data: its chunk's CRC no longer matches
    NSData gif = text("GIF89a\x01\x00\x01\x00\x00\x00\x00;");

    struct Case {
        const char* what;
        NSData data;
    } cases[] = {
        {"empty", {}},
        {"text", text("hello, world")},
        {"gif", gif},
        {"png signature only", cut(png, 8)},
        {"png cut inside the header", cut(png, 20)},
        {"png cut inside the image data", cut(png, png.size() / 2)},
        {"png with a damaged chunk", badCrc},
        {"jpeg start marker only", cut(jpeg, 3)},
        {"jpeg cut inside the header", cut(jpeg, 40)},
        {"jpeg cut inside the scan", cut(jpeg, jpeg.size() * 2 / 3)},
        {"jpeg without its end marker", cut(jpeg, jpeg.size() - 2)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(UIImage::imageWithData(c.data)) << c.what;
    }
    // The intact originals decode, so the cases above fail for their damage alone.
    EXPECT_TRUE(UIImage::imageWithData(png));
    EXPECT_TRUE(UIImage::imageWithData(jpeg));
}

TEST(ImageCodecTest, HeadersClaimingTooManyPixelsAreRefused) {
    NSData png = pngOf(patternImage(8, 8, true));
    NSData jpeg = jpegOf(blockImage(16, 16), 0.8);
    // Within the per-side limit but beyond 64 megapixels in all; beyond the per-side limit.
    EXPECT_FALSE(UIImage::imageWithData(pngClaiming(png, 20000, 20000)));
    EXPECT_FALSE(UIImage::imageWithData(pngClaiming(png, 100000, 1)));
    EXPECT_FALSE(UIImage::imageWithData(jpegClaiming(jpeg, 30000, 30000)));
    EXPECT_FALSE(UIImage::imageWithData(jpegClaiming(jpeg, 65000, 2)));
    // The limit itself.
    EXPECT_TRUE(CGImage::sizeAllowed(8192, 8192));
    EXPECT_FALSE(CGImage::sizeAllowed(8192, 8193));
    EXPECT_FALSE(CGImage::sizeAllowed(0, 10));
    EXPECT_FALSE(CGImage::create(40000, 1));
}

TEST(ImageCodecTest, NilImageHasNoRepresentation) {
    EXPECT_FALSE(UIImagePNGRepresentation(nullptr));
    EXPECT_FALSE(UIImageJPEGRepresentation(nullptr, 1.0));
    EXPECT_FALSE(UIImage::imageWithCGImage(nullptr));
}

TEST(ImageCodecTest, DeviceOptimisedPNGDecodesLikeAnyOther) {
    auto original = patternImage(19, 7, false);
    NSData cgbi = cgbiOf(*original);
    auto decoded = UIImage::imageWithData(cgbi);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), CGSizeMake(19, 7));
    EXPECT_EQ(maxDiff(*original, *decoded->CGImage()), 0);  // stored premultiplied: nothing to round

    // Cut short, or claiming more pixels than its data holds: nil.
    EXPECT_FALSE(UIImage::imageWithData(NSData(cgbi.begin(), cgbi.end() - 30)));
    // After the signature (8) and the CgBI chunk (16): IHDR's length, type, width, height, ..., CRC.
    NSData huge = cgbi;
    put32be(huge, 32, 20000);
    put32be(huge, 36, 20000);
    put32be(huge, 45, static_cast<std::uint32_t>(crc32(0, huge.data() + 28, 17)));
    EXPECT_FALSE(UIImage::imageWithData(huge));
    NSData damaged = cgbi;
    damaged[40] ^= 1;  // inside IHDR, CRC left as it was
    EXPECT_FALSE(UIImage::imageWithData(damaged));
}
