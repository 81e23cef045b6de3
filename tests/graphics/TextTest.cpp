// Text measurement and drawing with the shipped font set-up: the phone's font names resolve to the
// fixed substitute, wrapped heights are whole lines, line-break modes and limits behave as documented,
// and drawn text lands inside its rectangle with the alignment asked for.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "graphics/NSStringDrawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

using namespace graphics;

namespace {

constexpr const char* kLong =
    "Changes the cover art of albums, artists and songs on the device, with pictures from the photo library "
    "or from a web image search.";

// Columns [first, last] that hold ink in the image (none: first > last).
std::pair<int, int> inkColumns(const CGImage& img) {
    int first = img.width(), last = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.colorAt(x, y).a > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

CGImageRef drawn(CGSize canvas, CGRect rect, const char* text, NSTextAlignment alignment) {
    UIGraphicsBeginImageContext(canvas);
    UIColor::blackColor()->setFill();
    drawInRectWithFontLineBreakModeAlignment(text, rect, UIFont::systemFontOfSize(17), NSLineBreakMode::ByWordWrapping,
                                             alignment);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image->CGImage();
}

}  // namespace

TEST(TextTest, PhoneFontNamesResolveToTheFixedSubstitute) {
    for (const auto& font : {UIFont::systemFontOfSize(17), UIFont::boldSystemFontOfSize(17),
                             UIFont::fontWithNameSize("Helvetica", 17), UIFont::fontWithNameSize("Helvetica-Bold", 17),
                             UIFont::fontWithNameSize("HelveticaNeue", 17)}) {
        ASSERT_TRUE(font);
        EXPECT_EQ(font->resolvedFamilyName(), "Nimbus Sans") << font->fontName();
        EXPECT_EQ(font->pointSize(), 17);
    }
    EXPECT_FALSE(UIFont::fontWithNameSize("NoSuchFont-Regular", 12));
    EXPECT_TRUE(UIFont::boldSystemFontOfSize(12)->isBold());
    // The same face under both names measures the same.
    EXPECT_EQ(sizeWithFont(kLong, UIFont::systemFontOfSize(20)),
              sizeWithFont(kLong, UIFont::fontWithNameSize("Helvetica", 20)));
    EXPECT_GT(sizeWithFont("Albums", UIFont::boldSystemFontOfSize(20)).width,
              sizeWithFont("Albums", UIFont::systemFontOfSize(20)).width);
    // Line height: 1.2 of the face's height, which for this face is its size.
    auto f = UIFont::systemFontOfSize(20);
    EXPECT_NEAR(f->lineHeight(), 24, 0.01);
    EXPECT_NEAR(f->ascender() - f->descender(), 20, 0.01);
    EXPECT_GT(f->ascender(), 0);
    EXPECT_LT(f->descender(), 0);
}

TEST(TextTest, WrappedTextIn300PointsIsWholeLinesHigh) {
    auto font = UIFont::systemFontOfSize(20);
    CGSize one = sizeWithFontConstrainedToSizeLineBreakMode("About", font, {300, 1e6}, NSLineBreakMode::ByWordWrapping);
    CGSize wrapped = sizeWithFontConstrainedToSizeLineBreakMode(kLong, font, {300, 1e6}, NSLineBreakMode::ByWordWrapping);
    EXPECT_EQ(one.height, std::ceil(font->lineHeight()));
    EXPECT_LE(wrapped.width, 300);
    EXPECT_GT(wrapped.width, 250);  // lines are filled, not broken early
    int lines = static_cast<int>(std::lround(wrapped.height / font->lineHeight()));
    EXPECT_GE(lines, 2);
    EXPECT_EQ(wrapped.height, std::ceil(lines * font->lineHeight()));
    // Deterministic: the same on another thread (its own Pango objects) and on a second call.
    CGSize elsewhere;
    std::thread([&] { elsewhere = sizeWithFontConstrainedToSize(kLong, UIFont::systemFontOfSize(20), {300, 1e6}); }).join();
    EXPECT_EQ(elsewhere, wrapped);
    EXPECT_EQ(sizeWithFontConstrainedToSize(kLong, font, {300, 0}), wrapped);  // height 0: unlimited
}

TEST(TextTest, LineBreakModesAndLimits) {
    auto font = UIFont::systemFontOfSize(17);
    const CGFloat line = std::ceil(font->lineHeight());
    const char* word = "Supercalifragilisticexpialidocious";
    CGFloat wordWidth = sizeWithFont(word, font).width;
    ASSERT_GT(wordWidth, 150);

    struct Case {
        const char* what;
        const char* text;
        CGSize constraint;
        NSLineBreakMode mode;
        int lines;  // expected number of lines
    } cases[] = {
        {"a word too long for a line is broken", word, {100, 0}, NSLineBreakMode::ByWordWrapping, 0},
        {"character wrapping fills lines", word, {100, 0}, NSLineBreakMode::ByCharWrapping, 0},
        {"two words that do not fit together", "Artwork Artwork", {sizeWithFont("Artwork Art", font).width, 0},
         NSLineBreakMode::ByWordWrapping, 2},
        {"height keeps whole lines", kLong, {200, line * 2.5}, NSLineBreakMode::ByWordWrapping, 2},
        {"height below one line keeps one", kLong, {200, 3}, NSLineBreakMode::ByWordWrapping, 1},
        {"tail truncation in the height", kLong, {200, line * 2}, NSLineBreakMode::ByTruncatingTail, 2},
        {"clipping in the height", kLong, {200, line * 3}, NSLineBreakMode::ByClipping, 3},
        {"newline starts a line", "Albums\nArtists", {300, 0}, NSLineBreakMode::ByWordWrapping, 2},
    };
    for (const auto& c : cases) {
        CGSize s = sizeWithFontConstrainedToSizeLineBreakMode(c.text, font, c.constraint, c.mode);
        EXPECT_LE(s.width, std::ceil(c.constraint.width)) << c.what;
        if (c.lines > 0) {
            EXPECT_EQ(s.height, std::ceil(c.lines * font->lineHeight())) << c.what;
        } else {
            EXPECT_GE(s.height, std::ceil(2 * font->lineHeight())) << c.what;
        }
    }
    // One line cut to a width, by every shortening mode.
    for (auto mode : {NSLineBreakMode::ByTruncatingHead, NSLineBreakMode::ByTruncatingMiddle,
                      NSLineBreakMode::ByTruncatingTail, NSLineBreakMode::ByClipping}) {
        CGSize s = sizeWithFontForWidthLineBreakMode(kLong, font, 120, mode);
        EXPECT_LE(s.width, 120);
        EXPECT_EQ(s.height, line);
    }
    // sizeWithFont lays everything on one line, newlines included.
    EXPECT_EQ(sizeWithFont("Albums\nArtists", font).height, line);
    TextLayoutOptions two;
    two.numberOfLines = 2;
    EXPECT_EQ(measureText(kLong, font, {200, 0}, two).height, std::ceil(2 * font->lineHeight()));
    // Nothing to lay out, a nil font, broken UTF-8: no crash, sensible sizes.
    EXPECT_EQ(sizeWithFont("", font), CGSizeZero);
    EXPECT_EQ(sizeWithFont("Songs", nullptr), sizeWithFont("Songs", UIFont::systemFontOfSize(12)));
    EXPECT_GT(sizeWithFont("bad \xC3\x28 bytes \xFF", font).width, 0);
}

// The topmost row with ink, -1 for none.
int topInkRow(const CGImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.colorAt(x, y).a > 0) return y;
    return -1;
}

TEST(TextTest, TheAccentOfACapitalIsDrawnWhole) {
    // A label's box is one line high; a capital's accent may reach above the font's ascent, and must
    // still show (the rows of the box below are no different).
    const CGFloat size = 40;
    auto font = UIFont::systemFontOfSize(size);
    auto line = [&](const char* text) {
        UIGraphicsBeginImageContext({200, 120});
        UIColor::blackColor()->setFill();
        drawInRectWithFont(text, CGRectMake(10, 40, 180, std::ceil(font->lineHeight())), font);
        auto image = UIGraphicsGetImageFromCurrentImageContext()->CGImage();
        UIGraphicsEndImageContext();
        return image;
    };
    const int plain = topInkRow(*line("E")), accented = topInkRow(*line("\xc3\x89"));  // "É"
    ASSERT_GE(plain, 0);
    ASSERT_GE(accented, 0);
    EXPECT_GE(plain - accented, 0.15 * size) << "the accent above the E, whole (E from row " << plain << ", É from "
                                             << accented << ")";
}

TEST(TextTest, DrawnTextStaysInItsRectAndFollowsTheAlignment) {
    const CGRect rect = CGRectMake(20, 10, 200, 60);
    auto left = drawn({240, 80}, rect, "Songs", NSTextAlignment::Left);
    auto centre = drawn({240, 80}, rect, "Songs", NSTextAlignment::Center);
    auto right = drawn({240, 80}, rect, "Songs", NSTextAlignment::Right);
    CGFloat width = sizeWithFont("Songs", UIFont::systemFontOfSize(17)).width;

    auto [l0, l1] = inkColumns(*left);
    auto [c0, c1] = inkColumns(*centre);
    auto [r0, r1] = inkColumns(*right);
    ASSERT_LE(l0, l1);
    EXPECT_NEAR(l0, 20, 3);
    EXPECT_NEAR((c0 + c1) / 2.0, 120, 3);
    EXPECT_NEAR(r1, 220, 3);
    EXPECT_NEAR(l1 - l0, width, 4);

    // Ink only inside the rectangle, in the rows of the first line.
    for (int y = 0; y < left->height(); ++y)
        for (int x = 0; x < left->width(); ++x)
            if (left->colorAt(x, y).a > 0) {
                EXPECT_GE(y, 10);
                EXPECT_LT(y, 10 + std::ceil(UIFont::systemFontOfSize(17)->lineHeight()));
            }

    // Lines beyond the rectangle's height are not drawn.
    UIGraphicsBeginImageContext({240, 200});
    UIColor::blackColor()->setFill();
    CGSize s = drawInRectWithFont(kLong, CGRectMake(0, 0, 200, 30), UIFont::systemFontOfSize(17));
    auto clipped = UIGraphicsGetImageFromCurrentImageContext()->CGImage();
    UIGraphicsEndImageContext();
    EXPECT_EQ(s.height, std::ceil(UIFont::systemFontOfSize(17)->lineHeight()));
    for (int y = 31; y < clipped->height(); ++y)
        for (int x = 0; x < clipped->width(); ++x) ASSERT_EQ(clipped->pixelAt(x, y), 0u) << x << "," << y;

    // An explicit colour wins over the fill colour; no context: measured, nothing drawn.
    UIGraphicsBeginImageContext({100, 30});
    UIColor::blackColor()->setFill();
    TextLayoutOptions o;
    drawText("Red", CGRectMake(0, 0, 100, 30), UIFont::boldSystemFontOfSize(20), o, UIColor::redColor());
    auto red = UIGraphicsGetImageFromCurrentImageContext()->CGImage();
    UIGraphicsEndImageContext();
    bool sawRed = false;
    for (int y = 0; y < red->height(); ++y)
        for (int x = 0; x < red->width(); ++x) {
            auto p = red->colorAt(x, y);
            if (p.a == 255) {
                EXPECT_EQ(p, (CGImage::RGBA{255, 0, 0, 255}));
                sawRed = true;
            }
        }
    EXPECT_TRUE(sawRed);
    EXPECT_EQ(drawAtPointWithFont("Songs", {0, 0}, UIFont::systemFontOfSize(17)), sizeWithFont("Songs", UIFont::systemFontOfSize(17)));
}

// A text's layout is kept and shared by its measuring and its drawing at any transform: the text drawn
// after it was measured and drawn at other scales, turned, and in a transparency layer looks exactly as
// when drawn first on a fresh thread.
TEST(TextTest, TextDrawnAfterOtherScalesAndTurnsLooksAsIfDrawnFirst) {
    struct Setting {
        CGFloat scale;
        CGFloat turn;
        bool layer;
    };
    const Setting settings[] = {{2, 0, false}, {1, 0, false}, {2, 0.5, false}, {1.5, 0, true}, {2, 0, true}, {2, 0, false}};
    auto draw = [](const Setting& s, const char* text) {
        UIGraphicsBeginImageContextWithOptions({120, 40}, false, s.scale);
        auto c = UIGraphicsGetCurrentContext();
        if (s.layer) CGContextBeginTransparencyLayer(c);
        CGContextTranslateCTM(c, 60, 20);
        CGContextRotateCTM(c, s.turn);
        CGContextTranslateCTM(c, -60, -20);
        UIColor::blackColor()->setFill();
        drawInRectWithFont(text, CGRectMake(4.5, 6, 110, 30), UIFont::systemFontOfSize(17));
        if (s.layer) CGContextEndTransparencyLayer(c);
        auto image = UIGraphicsGetImageFromCurrentImageContext()->CGImage();
        UIGraphicsEndImageContext();
        return image;
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(testing::Message() << "scale " << s.scale << ", turn " << s.turn << (s.layer ? ", layer" : ""));
        CGImageRef fresh;
        std::thread([&] { fresh = draw(s, "Album Artist"); }).join();
        (void)sizeWithFont("Album Artist", UIFont::systemFontOfSize(17));
        for (const Setting& before : settings) draw(before, "Album Artist");
        const auto after = draw(s, "Album Artist");
        ASSERT_TRUE(fresh && after);
        int differing = 0;
        for (int y = 0; y < after->height(); ++y) {
            for (int x = 0; x < after->width(); ++x) differing += after->pixelAt(x, y) != fresh->pixelAt(x, y);
        }
        EXPECT_EQ(differing, 0);
    }
}
