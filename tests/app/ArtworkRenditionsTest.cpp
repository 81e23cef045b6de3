// The artwork store's renditions of a new cover: each copy fitted into its size and drawn as well as
// from the whole picture, though from a halved copy of it.

#include "app/ArtworkRenditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "app/MusicLibraryHelper.h"
#include "graphics/CGContext.h"
#include "graphics/CGImage.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "support/TestDeviceRoot.h"
#include "support/ImageDifference.h"

namespace {

using graphics::UIImage;
using graphics::UIImageRef;

// A photo-like picture with fine detail, which a poor filter would alias; with translucent: alpha
// falling from left to right (premultiplied, as decoded PNGs are).
UIImageRef photo(int width, int height, bool translucent = false) {
    auto bitmap = graphics::CGImage::create(width, height, !translucent);
    // The fixed seed gives the same grain on each run, so the measured differences do not vary
    // from one run to the next.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The clamp comes after the grain is added: a value pushed below 0 or above 255 would
            // otherwise spill into the neighbouring channels when the pixel is packed.
            auto channel = [&](double v) { return static_cast<std::uint32_t>(std::clamp(static_cast<int>(v) + grain(random), 0, 255)); };
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            // Integer division makes cells 3 pixels wide and 5 high that alternate between 0 and
            // 40: in the top rows x 0 to 2 gives 0 and x 3 to 5 gives 40.
            const std::uint32_t stripes = (x / 3 + y / 5) % 2 ? 40 : 0;
            // Halfway across, alpha is 0.55, so the alpha byte is 140 and a channel of 200 is
            // stored as 110. Scaling each colour by the same factor keeps it from exceeding its
            // alpha, as premultiplied pixels require.
            const double alpha = translucent ? 1 - 0.9 * u : 1;
            auto premultiplied = [&](std::uint32_t c) { return static_cast<std::uint32_t>(std::lround(c * alpha)); };
            bitmap->mutablePixels()[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint32_t>(std::lround(255 * alpha)) << 24 |
                premultiplied(channel(128 + 100 * std::sin(7 * u + 3 * v))) << 16 |
                premultiplied(channel(100 + stripes + 80 * std::cos(4 * v))) << 8 |
                premultiplied(channel(90 + 120 * u * v));
        }
    }
    return UIImage::imageWithCGImage(bitmap);
}

// The picture drawn whole into a bitmap of the copy's size, as every copy was drawn before.
graphics::CGImageRef drawnFromTheWhole(const UIImageRef& image, int width, int height) {
    // drawInRect draws into the current context, so the bitmap is pushed first, and popped again
    // to leave the context stack as it was.
    auto context = graphics::CGContext::createBitmapContext(width, height, 1, true);
    graphics::CGContextSetInterpolationQuality(context, graphics::CGInterpolationQuality::Medium);
    graphics::UIGraphicsPushContext(context);
    image->drawInRect({{0, 0}, {static_cast<double>(width), static_cast<double>(height)}});
    graphics::UIGraphicsPopContext();
    return context->makeImage();
}

using testsupport::meanDifference;

TEST(ArtworkRenditions, EveryCopyLooksAsIfDrawnFromTheWholePicture) {
    testsupport::TestDeviceRoot device("9.3");
    struct Case {
        int width, height;
        bool translucent;
    };
    // The shapes cover a square, a wide and a tall picture, so either side can be the one that
    // limits the scale, and odd sizes that do not halve evenly.
    for (const auto& [width, height, translucent] :
         {Case{1500, 1500, false}, Case{1633, 1225, false}, Case{700, 1000, false}, Case{1001, 757, true}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + (translucent ? " translucent" : ""));
        const auto image = photo(width, height, translucent);
        const lumarc::ArtworkRenditions renditions(image, lumarc::MusicLibraryHelper::thumbnailSizes());
        ASSERT_TRUE(renditions.full());
        for (const std::string& size : lumarc::MusicLibraryHelper::thumbnailSizes()) {
            SCOPED_TRACE(size);
            const auto& data = renditions.forSizeName(size);
            ASSERT_TRUE(data);
            const auto copy = UIImage::imageWithData(*data);
            ASSERT_TRUE(copy);
            const int box = lumarc::parseSizeName(size)->first;
            // The smaller ratio keeps the whole picture inside the box, and the cap of 1 means a
            // small picture is never enlarged. For a box of 300, 1633x1225 becomes 300x225 and
            // 700x1000 becomes 210x300.
            const double s = std::min(1.0, std::min(static_cast<double>(box) / width, static_cast<double>(box) / height));
            EXPECT_EQ(copy->CGImage()->width(), std::lround(width * s));
            EXPECT_EQ(copy->CGImage()->height(), std::lround(height * s));
            const auto reference = drawnFromTheWhole(image, copy->CGImage()->width(), copy->CGImage()->height());
            // The bound is a mean, not equality, because the copy was scaled by another route and
            // has been through encoded data.
            EXPECT_LT(meanDifference(*copy->CGImage(), *reference), 2.0);
        }
    }
}

}  // namespace
