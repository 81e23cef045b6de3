// imageRotatedByDegrees: the canvas of the turned picture and where its pixels land: a quarter turn
// either way, a half turn, 45 degrees with transparent corners, and an image of scale 2 drawn at one
// pixel per point.

#include "DelvoEngine/UIImage+CS_Extensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "graphics/CGImage.h"
#include "graphics/UIImage.h"

namespace {

using graphics::CGImage;
using graphics::UIImage;

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// A w x h bitmap in four quadrants, so that each corner can be told apart: red top left, green top
// right, blue bottom left, white bottom right.
graphics::CGImageRef quadrants(int w, int h) {
    auto bitmap = CGImage::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool right = x >= w / 2, bottom = y >= h / 2;
            bitmap->mutablePixels()[y * w + x] = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
        }
    return bitmap;
}

// Whether two stored pixels differ by at most tolerance in every channel.
bool near(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

struct QuarterCase {
    std::string name;
    double degrees;
    bool sidesSwap;
    // Where the source pixel (x, y) of a w x h picture lands on the canvas.
    std::function<std::pair<int, int>(int x, int y, int w, int h)> lands;
};

void PrintTo(const QuarterCase& c, std::ostream* os) { *os << c.name; }

class ImageRotationQuarterTest : public ::testing::TestWithParam<QuarterCase> {};

TEST_P(ImageRotationQuarterTest, EveryPixelLandsWhereTheTurnPutsIt) {
    const auto& c = GetParam();
    const int w = 40, h = 20;
    auto source = quadrants(w, h);
    auto image = UIImage::imageWithCGImage(source);

    auto turned = delvo::imageRotatedByDegrees(image, c.degrees);

    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->scale(), 1.0);
    auto bitmap = turned->CGImage();
    ASSERT_EQ(bitmap->width(), c.sidesSwap ? h : w);
    ASSERT_EQ(bitmap->height(), c.sidesSwap ? w : h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto [tx, ty] = c.lands(x, y, w, h);
            if (!near(bitmap->pixelAt(tx, ty), source->pixelAt(x, y))) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // The receiver is not changed.
    EXPECT_EQ(image->CGImage(), source);
    EXPECT_EQ(source->pixelAt(0, 0), kRed);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, ImageRotationQuarterTest,
    ::testing::Values(
        QuarterCase{"ZeroIsACopy", 0, false, [](int x, int y, int, int) { return std::pair{x, y}; }},
        // Clockwise: the top left corner goes to the top right.
        QuarterCase{"Plus90Clockwise", 90, true, [](int x, int y, int, int h) { return std::pair{h - 1 - y, x}; }},
        // Anticlockwise: the top left corner goes to the bottom left.
        QuarterCase{"Minus90Anticlockwise", -90, true, [](int x, int y, int w, int) { return std::pair{y, w - 1 - x}; }},
        QuarterCase{"HalfTurnUpsideDown", 180, false,
                    [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }}),
    [](const ::testing::TestParamInfo<QuarterCase>& info) { return info.param.name; });

TEST(ImageRotationTest, FortyFiveDegreesOnASquareLeavesTheCornersTransparent) {
    const int s = 40;
    auto turned = delvo::imageRotatedByDegrees(UIImage::imageWithCGImage(quadrants(s, s)), 45);

    ASSERT_TRUE(turned);
    const double side = s * std::sqrt(2.0);  // 56.57 points: a bitmap of 57 pixels
    EXPECT_NEAR(turned->size().width, side, 1.0);
    EXPECT_NEAR(turned->size().height, side, 1.0);
    auto bitmap = turned->CGImage();
    const int last = bitmap->width() - 1;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}, {8, 8}, {last - 8, last - 8}}) {
        EXPECT_EQ(bitmap->colorAt(x, y).a, 0) << "at " << x << "," << y;
    }
    // The square stands on a corner: its red top left corner now points straight up, and the centre of
    // the canvas is the centre of the picture.
    EXPECT_EQ(bitmap->colorAt(last / 2, 3).a, 255);
    EXPECT_TRUE(near(bitmap->pixelAt(last / 2, 4), kRed, 40));
    EXPECT_TRUE(near(bitmap->pixelAt(last - 4, last / 2), kGreen, 40));
    EXPECT_TRUE(near(bitmap->pixelAt(4, last / 2), kBlue, 40));
    EXPECT_TRUE(near(bitmap->pixelAt(last / 2, last - 4), kWhite, 40));
}

TEST(ImageRotationTest, AnImageOfScaleTwoComesBackAtOnePixelPerPoint) {
    // 40 x 20 pixels at scale 2: 20 x 10 points.
    auto image = UIImage::imageWithCGImageScaleOrientation(quadrants(40, 20), 2.0, graphics::UIImageOrientation::Up);

    for (double degrees : {0.0, 90.0}) {
        auto turned = delvo::imageRotatedByDegrees(image, degrees);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->scale(), 1.0);
        auto bitmap = turned->CGImage();
        const bool swap = degrees != 0;
        ASSERT_EQ(bitmap->width(), swap ? 10 : 20);
        ASSERT_EQ(bitmap->height(), swap ? 20 : 10);
        // Still the whole picture, halved: red top left when upright, top right after the quarter turn.
        EXPECT_TRUE(near(bitmap->pixelAt(swap ? 7 : 2, 2), kRed, 10)) << degrees;
        EXPECT_TRUE(near(bitmap->pixelAt(swap ? 2 : 17, swap ? 17 : 7), kWhite, 10)) << degrees;
    }
}

TEST(ImageRotationTest, NilGivesNil) { EXPECT_FALSE(delvo::imageRotatedByDegrees(nullptr, 90)); }

}  // namespace
