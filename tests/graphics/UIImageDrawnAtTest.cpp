// Decoding for a picture drawn small: a JPEG reduced while it is decoded, as far as still covers the
// size it is drawn at, keeping its size in points.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <vector>

#include "foundation/NSData.h"
#include "graphics/UIImage.h"

using namespace graphics;

namespace {

// A grey JPEG of width x height with a diagonal ramp, made without a colour bitmap of that size.
foundation::NSData greyJPEG(int width, int height) {
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) grey[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>((x + y) / 64);
    }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(tj, grey.data(), width, 0, height, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 80, 0), 0);
    foundation::NSData data(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return data;
}

TEST(UIImageDrawnAt, AnEightThousandPixelPhotoIsReducedWhileDecoded) {
    const auto photo = greyJPEG(8192, 8192);
    // Fitted into a 750 x 1334 pixel screen: drawn at 750 x 750.
    const auto image = UIImage::imageWithDataScaleDrawnAt(photo, 1, [](CGSize points) {
        EXPECT_EQ(points.width, 8192);
        return CGSize{750, 750};
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CGImage()->width(), 1024) << "an eighth: the smallest that covers 750";
    EXPECT_EQ(image->CGImage()->height(), 1024);
    EXPECT_LE(image->CGImage()->bytesPerRow() * image->CGImage()->height(), std::size_t{4} << 20);
    EXPECT_EQ(image->size().width, 8192) << "the whole picture's size in points";
    EXPECT_EQ(image->size().height, 8192);
}

TEST(UIImageDrawnAt, TheSmallestReductionThatStillCoversTheDrawnSize) {
    const auto cover = greyJPEG(1632, 1224);
    struct Case {
        CGSize drawn;
        int width;  // of the decoded bitmap
    };
    for (const Case c : {Case{{117, 88}, 204}, Case{{204, 153}, 204}, Case{{205, 153}, 408}, Case{{700, 525}, 816},
                         Case{{1632, 1224}, 1632}, Case{{3000, 2000}, 1632}}) {
        const auto image = UIImage::imageWithDataScaleDrawnAt(cover, 2, [&](CGSize points) {
            EXPECT_EQ(points.width, 816) << "points at scale 2";
            return c.drawn;
        });
        ASSERT_TRUE(image);
        EXPECT_EQ(image->CGImage()->width(), c.width) << c.drawn.width << " x " << c.drawn.height;
        EXPECT_NEAR(image->size().width, 816, 1e-9);
        EXPECT_NEAR(image->size().height, 612, 1e-9);
    }
}

}  // namespace
