// Bitmap contexts: the per-thread stack, pixel sizes and scale, transforms (a pixel lands where a turn
// puts it), CGContextDrawImage's bottom-up rows against drawInRect's upright drawing, clipping to a
// rounded rectangle, transparency layers and interpolation.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "foundation/DeviceProfile.h"
#include "graphics/CGContext.h"
#include "graphics/UIBezierPath.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

using namespace graphics;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// A bitmap of w x h pixels from a row-major list of colours.
CGImageRef bitmapOf(int w, int h, std::initializer_list<std::uint32_t> px) {
    auto img = CGImage::create(w, h);
    int i = 0;
    for (auto p : px) img->mutablePixels()[i++] = p;
    return img;
}

// Runs draw in a fresh context of size (scale 1) and returns its image's bitmap.
template <class F>
CGImageRef render(CGSize size, F draw, bool opaque = false, CGFloat scale = 1.0) {
    UIGraphicsBeginImageContextWithOptions(size, opaque, scale);
    draw(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image ? image->CGImage() : nullptr;
}

class ScaleProviderReset : public ::testing::Test {
protected:
    void TearDown() override { setMainScreenScaleProvider(nullptr); }
};
using BitmapContextTest = ScaleProviderReset;

}  // namespace

TEST_F(BitmapContextTest, StackIsPerThreadAndEndsPairWithBegins) {
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext();  // nothing to end: harmless

    UIGraphicsBeginImageContext(CGSizeMake(10, 10));
    auto outer = UIGraphicsGetCurrentContext();
    ASSERT_TRUE(outer);
    UIGraphicsBeginImageContext(CGSizeMake(0, 10));  // no bitmap: an empty entry
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    std::thread([] { EXPECT_FALSE(UIGraphicsGetCurrentContext()); }).join();
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);

    // A pushed context is current, but it is not an image context.
    auto other = CGContext::createBitmapContext(4, 4, 1, false);
    UIGraphicsPushContext(other);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), other);
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsPopContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    UIGraphicsEndImageContext();
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
}

TEST_F(BitmapContextTest, PixelSizeFollowsScaleAndForgivesRoundingNoise) {
    struct Case {
        CGSize size;
        CGFloat scale;
        int w, h;
    } cases[] = {
        {{320, 480}, 2, 640, 960},
        {{10.5, 3.2}, 1, 11, 4},
        {{100.00000000001, 99.9999999999}, 1, 100, 100},  // a 90-degree turn's cosine noise
        {{141.42135623730951, 141.42135623730951}, 1, 142, 142},
    };
    for (const auto& c : cases) {
        UIGraphicsBeginImageContextWithOptions(c.size, false, c.scale);
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->CGImage()->width(), c.w);
        EXPECT_EQ(image->CGImage()->height(), c.h);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_DOUBLE_EQ(image->size().width, c.w / c.scale);
    }
    // Scale 0 is the main screen's: the device profile's until the UI layer (here the test) tells another.
    UIGraphicsBeginImageContextWithOptions({10, 10}, false, 0);
    EXPECT_EQ(UIGraphicsGetCurrentContext()->scale(), foundation::DeviceProfile::current()->screenScale());
    UIGraphicsEndImageContext();
    for (double scale : {1.0, 3.0}) {
        setMainScreenScaleProvider([scale] { return scale; });
        UIGraphicsBeginImageContextWithOptions({10, 10}, false, 0);
        EXPECT_EQ(UIGraphicsGetCurrentContext()->pixelWidth(), 10 * scale);
        UIGraphicsEndImageContext();
    }
    // Sizes beyond the bitmap limits give no context rather than a huge allocation.
    UIGraphicsBeginImageContext({1e6, 1e6});
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    UIGraphicsEndImageContext();
}

TEST_F(BitmapContextTest, FillsInPointsAtTheContextsScaleAndOpaqueContextsStartBlack) {
    auto bmp = render({4, 2}, [](const CGContextRef& c) {
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(1, 0, 1, 1));
        UIColor::blueColor()->setFill();
        UIRectFill(CGRectMake(3, 1, 1, 1));
    }, false, 2.0);
    ASSERT_EQ(bmp->width(), 8);
    EXPECT_EQ(bmp->pixelAt(2, 0), kRed);
    EXPECT_EQ(bmp->pixelAt(3, 1), kRed);
    EXPECT_EQ(bmp->pixelAt(1, 0), 0u);
    EXPECT_EQ(bmp->pixelAt(7, 3), kBlue);
    EXPECT_EQ(bmp->pixelAt(5, 3), 0u);

    auto opaque = render({2, 2}, [](const CGContextRef&) {}, true);
    EXPECT_EQ(opaque->pixelAt(1, 1), 0xFF000000u);
    EXPECT_TRUE(opaque->isOpaque());
}

TEST_F(BitmapContextTest, RotationTurnsClockwiseOnScreen) {
    // A 4 x 2 picture with a red top-left pixel, turned a quarter about the centre of a 2 x 4 canvas:
    // a clockwise turn puts the top-left corner at the top right.
    auto source = CGImage::create(4, 2, true);
    for (int i = 0; i < 8; ++i) source->mutablePixels()[i] = kWhite;
    source->mutablePixels()[0] = kRed;
    auto picture = UIImage::imageWithCGImage(source);
    for (double degrees : {90.0, -90.0}) {
        auto bmp = render({2, 4}, [&](const CGContextRef& c) {
            CGContextSetInterpolationQuality(c, CGInterpolationQuality::None);
            CGContextTranslateCTM(c, 1, 2);
            CGContextRotateCTM(c, degrees * std::numbers::pi / 180);
            picture->drawInRect(CGRectMake(-2, -1, 4, 2));
        });
        if (degrees > 0) {
            EXPECT_EQ(bmp->pixelAt(1, 0), kRed);
            EXPECT_EQ(bmp->pixelAt(0, 0), kWhite);
        } else {
            EXPECT_EQ(bmp->pixelAt(0, 3), kRed);
            EXPECT_EQ(bmp->pixelAt(1, 3), kWhite);
        }
    }
    // An image turned into a canvas of its turned bounding box, drawn with CGContextDrawImage after a
    // flip: upright, the top-left pixel at the top right, the canvas h x w despite the cosine's noise.
    for (double degrees : {90.0, 180.0}) {
        double a = degrees * std::numbers::pi / 180;
        CGRect box = CGRectApplyAffineTransform(CGRectMake(0, 0, 4, 2), CGAffineTransformMakeRotation(a));
        auto bmp = render(box.size, [&](const CGContextRef& c) {
            CGContextSetInterpolationQuality(c, CGInterpolationQuality::None);
            CGContextTranslateCTM(c, box.size.width / 2, box.size.height / 2);
            CGContextRotateCTM(c, a);
            CGContextScaleCTM(c, 1, -1);
            CGContextDrawImage(c, CGRectMake(-2, -1, 4, 2), source);
        });
        if (degrees == 90) {
            ASSERT_EQ(bmp->width(), 2);
            ASSERT_EQ(bmp->height(), 4);
            EXPECT_EQ(bmp->pixelAt(1, 0), kRed);
            EXPECT_EQ(bmp->pixelAt(0, 0), kWhite);
        } else {
            ASSERT_EQ(bmp->width(), 4);
            ASSERT_EQ(bmp->height(), 2);
            EXPECT_EQ(bmp->pixelAt(3, 1), kRed);  // upside down
            EXPECT_EQ(bmp->pixelAt(0, 0), kWhite);
        }
    }
    // The reported transform carries the scale and the turn.
    UIGraphicsBeginImageContextWithOptions({10, 10}, false, 2);
    auto c = UIGraphicsGetCurrentContext();
    CGContextRotateCTM(c, std::numbers::pi / 2);
    auto t = CGContextGetCTM(c);
    UIGraphicsEndImageContext();
    auto p = CGPointApplyAffineTransform({1, 0}, t);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 2, 1e-9);
}

TEST_F(BitmapContextTest, DrawImageIsBottomUpWhileDrawInRectIsUpright) {
    auto topRedBottomBlue = bitmapOf(1, 2, {kRed, kBlue});
    auto drawImage = render({1, 2}, [&](const CGContextRef& c) {
        CGContextDrawImage(c, CGRectMake(0, 0, 1, 2), topRedBottomBlue);
    });
    EXPECT_EQ(drawImage->pixelAt(0, 0), kBlue);
    EXPECT_EQ(drawImage->pixelAt(0, 1), kRed);

    // The caller's flip makes it upright (what an image rotation does before drawing).
    auto flipped = render({1, 2}, [&](const CGContextRef& c) {
        CGContextTranslateCTM(c, 0, 2);
        CGContextScaleCTM(c, 1, -1);
        CGContextDrawImage(c, CGRectMake(0, 0, 1, 2), topRedBottomBlue);
    });
    EXPECT_EQ(flipped->pixelAt(0, 0), kRed);
    EXPECT_EQ(flipped->pixelAt(0, 1), kBlue);

    auto upright = render({1, 2}, [&](const CGContextRef&) {
        UIImage::imageWithCGImage(topRedBottomBlue)->drawInRect(CGRectMake(0, 0, 1, 2));
    });
    EXPECT_EQ(upright->pixelAt(0, 0), kRed);
    EXPECT_EQ(upright->pixelAt(0, 1), kBlue);
}

TEST_F(BitmapContextTest, DrawInRectAppliesTheOrientation) {
    // Bitmap 2 x 1: red, blue. Drawn into the upright picture's size, the orientation decides where
    // each pixel lands (the EXIF meaning of each orientation).
    auto bitmap = bitmapOf(2, 1, {kRed, kBlue});
    struct Case {
        UIImageOrientation o;
        int w, h;
        int redX, redY, blueX, blueY;
    } cases[] = {
        {UIImageOrientation::Up, 2, 1, 0, 0, 1, 0},
        {UIImageOrientation::UpMirrored, 2, 1, 1, 0, 0, 0},
        {UIImageOrientation::Down, 2, 1, 1, 0, 0, 0},
        {UIImageOrientation::Right, 1, 2, 0, 0, 0, 1},
        {UIImageOrientation::Left, 1, 2, 0, 1, 0, 0},
        {UIImageOrientation::LeftMirrored, 1, 2, 0, 0, 0, 1},
        {UIImageOrientation::RightMirrored, 1, 2, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        auto image = UIImage::imageWithCGImageScaleOrientation(bitmap, 1, c.o);
        EXPECT_EQ(image->size(), CGSizeMake(c.w, c.h));
        auto bmp = render({static_cast<double>(c.w), static_cast<double>(c.h)}, [&](const CGContextRef&) { image->drawAtPoint({0, 0}); });
        EXPECT_EQ(bmp->pixelAt(c.redX, c.redY), kRed) << static_cast<int>(c.o);
        EXPECT_EQ(bmp->pixelAt(c.blueX, c.blueY), kBlue) << static_cast<int>(c.o);
    }
    // Top row first, then bottom row, each mirrored: DownMirrored keeps columns and swaps rows.
    auto twoRows = bitmapOf(1, 2, {kRed, kBlue});
    auto bmp = render({1, 2}, [&](const CGContextRef&) {
        UIImage::imageWithCGImageScaleOrientation(twoRows, 1, UIImageOrientation::DownMirrored)->drawAtPoint({0, 0});
    });
    EXPECT_EQ(bmp->pixelAt(0, 0), kBlue);
}

TEST_F(BitmapContextTest, RoundedRectClipKeepsTheCornersOut) {
    auto bmp = render({100, 60}, [](const CGContextRef& c) {
        CGContextSaveGState(c);
        UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRectMake(0, 0, 100, 60), 20)->addClip();
        UIColor::redColor()->setFill();
        UIRectFill(CGRectMake(0, 0, 100, 60));
        CGContextRestoreGState(c);
        // After the restore the clip is gone.
        UIColor::greenColor()->setFill();
        UIRectFill(CGRectMake(90, 0, 10, 5));
    });
    EXPECT_EQ(bmp->pixelAt(2, 2), 0u);     // corner cut away
    EXPECT_EQ(bmp->pixelAt(2, 57), 0u);
    EXPECT_EQ(bmp->pixelAt(50, 30), kRed);
    EXPECT_EQ(bmp->pixelAt(0, 30), kRed);  // middle of an edge
    EXPECT_EQ(bmp->pixelAt(50, 0), kRed);
    EXPECT_EQ(bmp->pixelAt(97, 1), kGreen);
    // A radius beyond half the shorter side makes a capsule, not a bow-tie.
    auto capsule = render({60, 20}, [](const CGContextRef&) {
        UIColor::blackColor()->setFill();
        UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRectMake(0, 0, 60, 20), 50)->fill();
    });
    EXPECT_EQ(capsule->pixelAt(30, 10), 0xFF000000u);
    EXPECT_EQ(capsule->pixelAt(30, 1), 0xFF000000u);
    EXPECT_EQ(capsule->pixelAt(0, 0), 0u);
}

TEST_F(BitmapContextTest, StateStackRestoresColoursAlphaAndTransform) {
    auto bmp = render({4, 1}, [](const CGContextRef& c) {
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextSaveGState(c);
        CGContextSetRGBFillColor(c, 0, 0, 1, 1);
        CGContextSetAlpha(c, 0.5);
        CGContextTranslateCTM(c, 2, 0);
        CGContextFillRect(c, CGRectMake(0, 0, 1, 1));  // lands at x = 2, half blue
        CGContextRestoreGState(c);
        CGContextRestoreGState(c);  // unbalanced: ignored
        CGContextFillRect(c, CGRectMake(0, 0, 1, 1));  // red, opaque, at x = 0
    });
    EXPECT_EQ(bmp->pixelAt(0, 0), kRed);
    EXPECT_EQ(bmp->pixelAt(1, 0), 0u);
    auto half = bmp->colorAt(2, 0);
    EXPECT_EQ(half.b, 255);
    EXPECT_NEAR(half.a, 128, 1);
}

TEST_F(BitmapContextTest, TransparencyLayerFadesOverlapsOnce) {
    // Two overlapping opaque squares in a layer at alpha 0.5: the overlap is no darker than the rest.
    auto bmp = render({3, 1}, [](const CGContextRef& c) {
        CGContextSetAlpha(c, 0.5);
        CGContextBeginTransparencyLayer(c);
        CGContextSetRGBFillColor(c, 0, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 2, 1));
        CGContextFillRect(c, CGRectMake(1, 0, 2, 1));
        CGContextEndTransparencyLayer(c);
    });
    EXPECT_NEAR(bmp->colorAt(0, 0).a, 128, 1);
    EXPECT_EQ(bmp->colorAt(1, 0).a, bmp->colorAt(0, 0).a);
    EXPECT_NEAR(bmp->colorAt(2, 0).a, 128, 1);
}

TEST_F(BitmapContextTest, InterpolationNoneKeepsHardEdgesAndLowBlends) {
    auto image = UIImage::imageWithCGImage(bitmapOf(2, 1, {kRed, kBlue}));
    auto nearest = render({8, 1}, [&](const CGContextRef& c) {
        CGContextSetInterpolationQuality(c, CGInterpolationQuality::None);
        image->drawInRect(CGRectMake(0, 0, 8, 1));
    });
    auto bilinear = render({8, 1}, [&](const CGContextRef& c) {
        CGContextSetInterpolationQuality(c, CGInterpolationQuality::Low);
        image->drawInRect(CGRectMake(0, 0, 8, 1));
    });
    EXPECT_EQ(nearest->pixelAt(3, 0), kRed);
    EXPECT_EQ(nearest->pixelAt(4, 0), kBlue);
    EXPECT_NE(bilinear->pixelAt(3, 0), kRed);  // blended towards blue near the middle
    EXPECT_EQ(bilinear->pixelAt(0, 0), kRed);  // edges stay the edge colour
    EXPECT_EQ(bilinear->pixelAt(7, 0), kBlue);
}

TEST_F(BitmapContextTest, NilContextOperationsDoNothing) {
    CGContextRef none;
    CGContextFillRect(none, CGRectMake(0, 0, 1, 1));
    CGContextDrawImage(none, CGRectMake(0, 0, 1, 1), bitmapOf(1, 1, {kRed}));
    CGContextRestoreGState(none);
    EXPECT_EQ(CGContextGetCTM(none), CGAffineTransformIdentity);
    EXPECT_FALSE(CGBitmapContextCreateImage(none));
    UIColor::redColor()->setFill();
    UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 1, 1))->fill();
    UIImage::imageWithCGImage(bitmapOf(1, 1, {kRed}))->drawAtPoint({0, 0});
}

// takeImage hands over the bitmap itself: the same pixels as a copy (alpha 255 in an opaque context),
// and what is drawn after it does not reach the image.
TEST_F(BitmapContextTest, TakenImageIsTheBitmapAndLaterDrawingMissesIt) {
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        UIGraphicsBeginImageContextWithOptions({7, 5}, opaque, 1);
        auto c = UIGraphicsGetCurrentContext();
        ASSERT_TRUE(c);
        CGContextSetRGBFillColor(c, 0, 0, 1, 0.5);
        CGContextFillRect(c, CGRectMake(1.5, 1, 4, 3));
        const auto copy = c->makeImage();
        const auto taken = c->takeImage();
        ASSERT_TRUE(copy && taken);
        EXPECT_EQ(taken->isOpaque(), opaque);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) ASSERT_EQ(taken->pixelAt(x, y), copy->pixelAt(x, y)) << x << "," << y;
        }
        EXPECT_EQ(taken->pixelAt(0, 0) >> 24, opaque ? 0xFFu : 0u);
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 7, 5));
        EXPECT_EQ(taken->pixelAt(0, 0), copy->pixelAt(0, 0)) << "drawn after it was taken";
        EXPECT_FALSE(c->makeImage());
        EXPECT_FALSE(c->takeImage());
        UIGraphicsEndImageContext();
    }
}

// Leaving out the pixels that an opaque fill will cover changes nothing that is then drawn over them:
// only whole pixels inside the rectangle are left out, and none under a turn or a partial alpha.
TEST_F(BitmapContextTest, ClipOutCoveredPixelsLeavesOnlyWholePixelsOfOpaqueFills) {
    struct Case {
        const char* name;
        CGFloat scale;
        CGRect cover;
        CGFloat turn;   // radians
        CGFloat alpha;  // the context's alpha for both fills
    };
    const Case cases[] = {
        {"whole pixels", 1, CGRectMake(2, 2, 5, 4), 0, 1},
        {"fractional edges", 1, CGRectMake(1.25, 2.5, 5.5, 3.75), 0, 1},
        {"fractional at scale 1.5", 1.5, CGRectMake(1.1, 0.7, 3.3, 4.1), 0, 1},
        {"partly outside", 2, CGRectMake(-3, 4.25, 8, 10), 0, 1},
        {"turned", 1, CGRectMake(3, 3, 4, 4), 0.3, 1},
        {"half alpha", 1, CGRectMake(2, 2, 5, 4), 0, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto draw = [&](bool clipOut) {
            return render(
                {10, 8},
                [&](const CGContextRef& c) {
                    CGContextSetAlpha(c, k.alpha);
                    CGContextTranslateCTM(c, 5, 4);
                    CGContextRotateCTM(c, k.turn);
                    CGContextTranslateCTM(c, -5, -4);
                    CGContextSaveGState(c);
                    if (clipOut) CGContextClipOutCoveredPixels(c, {k.cover});
                    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
                    CGContextFillRect(c, CGRectMake(0, 0, 10, 8));
                    CGContextRestoreGState(c);
                    CGContextSetRGBFillColor(c, 0, 0.5, 1, 1);
                    CGContextFillRect(c, k.cover);
                },
                true, k.scale);
        };
        const auto full = draw(false), spared = draw(true);
        ASSERT_TRUE(full && spared);
        for (int y = 0; y < full->height(); ++y) {
            for (int x = 0; x < full->width(); ++x) {
                ASSERT_EQ(spared->pixelAt(x, y), full->pixelAt(x, y)) << x << "," << y;
            }
        }
    }
    // It does leave pixels out: a fill under the clip keeps off the covered ones.
    const auto left = render({4, 1}, [](const CGContextRef& c) {
        CGContextClipOutCoveredPixels(c, {CGRectMake(1, 0, 2, 1)});
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 4, 1));
    });
    EXPECT_EQ(left->pixelAt(0, 0), kRed);
    EXPECT_EQ(left->pixelAt(1, 0), 0u);
    EXPECT_EQ(left->pixelAt(2, 0), 0u);
    EXPECT_EQ(left->pixelAt(3, 0), kRed);
}
