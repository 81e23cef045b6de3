// The list cells' artwork pictures: drawn as the whole cover was, in a bitmap of the cell's size, kept
// while the file stays the same, and never more than a bounded read of a file.

#include "app/CellArtworkCache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/NSData.h"
#include "graphics/CGContext.h"
#include "graphics/CGImage.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "support/TestDeviceRoot.h"
#include "support/ImageDifference.h"

namespace {

using graphics::CGFloat;
using graphics::CGSize;
using graphics::UIImage;
using graphics::UIImageRef;
using lumarc::CellArtworkCache;

constexpr CGFloat kRowHeight = 44;
constexpr CGFloat kScreenScale = 2;

// A photo-like cover: smooth colour fields, an edge, fine grain.
UIImageRef cover(int width, int height, unsigned seed) {
    auto bitmap = graphics::CGImage::create(width, height, true);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto clamp = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
            const int edge = x * 3 > width * 2 ? 60 : 0;
            const std::uint32_t r = clamp(255 * x / width + grain(random));
            const std::uint32_t g = clamp(255 * y / height - edge + grain(random));
            const std::uint32_t b = clamp(128 + edge + grain(random));
            bitmap->mutablePixels()[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return UIImage::imageWithCGImage(bitmap);
}

// What a cell draws of the image, laid out as the cell lays it out: a bitmap of pixels at the screen's scale.
graphics::CGImageRef drawnAsTheCellDrawsIt(const UIImageRef& image, CGSize pixels) {
    auto context = graphics::CGContext::createBitmapContext(static_cast<int>(pixels.width),
                                                            static_cast<int>(pixels.height), kScreenScale, true);
    graphics::UIGraphicsPushContext(context);
    image->drawInRect({{0, 0}, CellArtworkCache::shownSize(image->size(), kRowHeight)});
    graphics::UIGraphicsPopContext();
    return context->makeImage();
}

using testsupport::meanDifference;

std::uint64_t bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

class CellArtworkCacheTest : public ::testing::Test {
protected:
    void SetUp() override { graphics::setMainScreenScaleProvider([] { return kScreenScale; }); }
    void TearDown() override { graphics::setMainScreenScaleProvider(nullptr); }

    std::string put(const std::string& name, const foundation::NSData& data) {
        const std::string devicePath = "/var/mobile/Media/Covers/" + name;
        const auto host = device_.hostPath(devicePath);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                    static_cast<std::streamsize>(data.size()));
        return devicePath;
    }

    testsupport::TestDeviceRoot device_;
};

TEST_F(CellArtworkCacheTest, APictureLooksAsTheWholeCoverDidAndKeepsOnlyTheCellsPixels) {
    struct Case {
        int width, height;
        bool jpeg;
    };
    for (const Case c : {Case{1632, 1224, true}, Case{600, 600, true}, Case{1224, 1632, true}, Case{500, 90, false},
                         Case{30, 20, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.jpeg ? " JPEG" : " PNG"));
        const auto original = cover(c.width, c.height, static_cast<unsigned>(c.width));
        const auto data = c.jpeg ? graphics::UIImageJPEGRepresentation(original, 0.9)
                                 : graphics::UIImagePNGRepresentation(original);
        ASSERT_TRUE(data);
        const std::string path = put(c.jpeg ? "cover.jpg" : "cover.png", *data);
        const auto whole = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(whole);

        CellArtworkCache cache;
        const auto picture = cache.imageForFile(path, kRowHeight, kScreenScale);
        ASSERT_TRUE(picture);
        // Laid out at the same size in points (within a pixel), held at the screen's pixels.
        const CGSize shown = CellArtworkCache::shownSize(whole->size(), kRowHeight);
        EXPECT_NEAR(picture->size().width, shown.width, 1 / kScreenScale);
        EXPECT_NEAR(picture->size().height, shown.height, 1 / kScreenScale);
        EXPECT_LE(picture->size().height, kRowHeight);
        EXPECT_EQ(picture->scale(), kScreenScale);
        const std::size_t bytes = picture->CGImage()->bytesPerRow() * picture->CGImage()->height();
        EXPECT_LE(bytes, 4 * std::lround(shown.width * kScreenScale) * std::lround(shown.height * kScreenScale))
            << "no more than the cell's pixels";
        if (c.width == 1632) {
            EXPECT_LT(bytes, 100u * 1024);
        }

        // Drawn where the cell draws it, it shows what the whole cover showed.
        const CGSize pixels{std::floor(shown.width * kScreenScale), std::floor(shown.height * kScreenScale)};
        const auto before = drawnAsTheCellDrawsIt(whole, pixels);
        const auto after = drawnAsTheCellDrawsIt(picture, pixels);
        EXPECT_LT(meanDifference(*before, *after), 2.5);

        // The same file again, as after a reload: the picture kept, nothing decoded.
        EXPECT_EQ(cache.imageForFile(path, kRowHeight, kScreenScale), picture);
        // The same data from the library: one picture too.
        const auto fromData = cache.imageForData(*data, kRowHeight, kScreenScale);
        ASSERT_TRUE(fromData);
        EXPECT_EQ(cache.imageForData(*data, kRowHeight, kScreenScale), fromData);
        EXPECT_NEAR(fromData->size().width, shown.width, 1 / kScreenScale);
    }
}

TEST_F(CellArtworkCacheTest, ANewFileAtThePathGivesANewPicture) {
    const auto first = graphics::UIImageJPEGRepresentation(cover(400, 400, 1), 0.9);
    const auto second = graphics::UIImageJPEGRepresentation(cover(400, 200, 2), 0.9);
    const std::string path = put("cover.jpg", *first);
    CellArtworkCache cache;
    const auto before = cache.imageForFile(path, kRowHeight, kScreenScale);
    ASSERT_TRUE(before);
    // Replaced as the artwork writer replaces it: a new file renamed over the name.
    const std::string replacement = put("cover.jpg.new", *second);
    std::filesystem::rename(device_.hostPath(replacement), device_.hostPath(path));
    const auto after = cache.imageForFile(path, kRowHeight, kScreenScale);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_NEAR(after->size().width, 88, 0.5) << "the new cover's shape";
    // The file goes: no picture.
    std::filesystem::remove(device_.hostPath(path));
    EXPECT_FALSE(cache.imageForFile(path, kRowHeight, kScreenScale));
}

// The mean of one channel (shift 0 blue, 8 green, 16 red) over a bitmap.
double meanChannel(const graphics::CGImage& image, int shift) {
    double sum = 0;
    const std::size_t n = static_cast<std::size_t>(image.width()) * image.height();
    for (std::size_t i = 0; i < n; ++i) sum += image.pixels()[i] >> shift & 0xFF;
    return sum / n;
}

TEST_F(CellArtworkCacheTest, TheStoresFittedCopyServesOnlyWhenItIsNotOlderThanTheOriginal) {
    const auto original = cover(1632, 1224, 4);
    const std::string path = put("cover.jpg", *graphics::UIImageJPEGRepresentation(original, 0.9));
    // Copies that can be told apart from the original: all blue.
    CellArtworkCache::FittedCopies copies;
    for (const auto& [name, side] : {std::pair{"96x96", 96}, std::pair{"120x120", 120}, std::pair{"256x256", 256}}) {
        auto fitted = graphics::CGImage::create(side, side * 3 / 4, true);
        std::fill_n(fitted->mutablePixels(), side * side * 3 / 4, 0xFF0000FFu);
        copies.emplace_back(name, put(std::string(name) + "/album/cover.jpg",
                                      *graphics::UIImageJPEGRepresentation(UIImage::imageWithCGImage(fitted), 0.9)));
    }
    const CGSize shown = CellArtworkCache::shownSize({1632, 1224}, kRowHeight);
    {
        // Current copies: the smallest that covers the cell's 88 pixel rows (120 x 90) is read.
        CellArtworkCache cache;
        const auto picture = cache.imageForFile(path, kRowHeight, kScreenScale, copies);
        ASSERT_TRUE(picture);
        EXPECT_GT(meanChannel(*picture->CGImage(), 0), 240) << "drawn from a copy";
        EXPECT_NEAR(picture->size().width, shown.width, 1 / kScreenScale);
        EXPECT_NEAR(picture->size().height, shown.height, 1 / kScreenScale);
    }
    {
        // Copies older than the original show another picture: the original is read.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const auto& copy : copies) ::utimensat(AT_FDCWD, device_.hostPath(copy.second).c_str(), past, 0);
        CellArtworkCache cache;
        const auto picture = cache.imageForFile(path, kRowHeight, kScreenScale, copies);
        ASSERT_TRUE(picture);
        EXPECT_LT(meanChannel(*picture->CGImage(), 0), 200) << "drawn from the original";
    }
}

TEST_F(CellArtworkCacheTest, AHugeFileIsNotRead) {
    // A gigabyte at the artwork path (sparse: it takes no disk), starting as a real JPEG does.
    const auto jpeg = graphics::UIImageJPEGRepresentation(cover(64, 64, 3), 0.9);
    const std::string path = put("huge.jpg", *jpeg);
    std::filesystem::resize_file(device_.hostPath(path), std::uintmax_t{1} << 30);
    CellArtworkCache cache;
    const std::uint64_t before = bytesReadByThisProcess();
    for (int cell = 0; cell < 4; ++cell) EXPECT_FALSE(cache.imageForFile(path, kRowHeight, kScreenScale));
    EXPECT_LT(bytesReadByThisProcess() - before, std::uint64_t{1} << 20) << "bytes read for four cells";
    EXPECT_EQ(cache.count(), 0u);
}

}  // namespace
