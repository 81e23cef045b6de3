#include "ui/ALAssetsLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <utility>

#include "dispatch/Dispatch.h"
#include "dispatch/MainLoop.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"
#include "graphics/UIImage.h"
#include "librarygen/PhotoLibrary.h"
#include "support/TestDeviceRoot.h"

namespace {

using foundation::NSURL;
using graphics::CGImageRef;

devicegen::DeviceOptions deviceWithPhotos(double width = 0, double height = 0, double scale = 0) {
    devicegen::DeviceOptions options;
    if (width > 0) {
        options.profile["ScreenWidth"] = width;
        options.profile["ScreenHeight"] = height;
        options.profile["ScreenScale"] = scale;
    }
    options.steps.push_back({"photos", [](const std::filesystem::path& root, const devicegen::DeviceOptions&, std::string* error) {
                                 return librarygen::generatePhotoLibrary(root, 1, error).has_value();
                             }});
    return options;
}

// What one request gave, and where its answer ran.
struct Answer {
    int results = 0;
    int failures = 0;
    std::shared_ptr<ui::ALAsset> asset;
    foundation::NSError error;
    bool onMainThread = true;
    bool onCallerThread = true;
};

// Asks the library from the main thread and blocks it on a semaphore until the answer has come, as the
// engine's loader does: an answer delivered on the main thread would never arrive.
Answer lookUp(const std::shared_ptr<NSURL>& url) {
    auto answer = std::make_shared<Answer>();
    auto done = dispatch::dispatch_semaphore_create(0);
    const auto caller = std::this_thread::get_id();
    {
        auto library = std::make_shared<ui::ALAssetsLibrary>();
        library->assetForURLResultBlockFailureBlock(
            url,
            [=](std::shared_ptr<ui::ALAsset> asset) {
                ++answer->results;
                answer->asset = std::move(asset);
                answer->onMainThread = dispatch::MainLoop::isMainThread();
                answer->onCallerThread = std::this_thread::get_id() == caller;
                dispatch::dispatch_semaphore_signal(done);
            },
            [=](const foundation::NSError& error) {
                ++answer->failures;
                answer->error = error;
                answer->onMainThread = dispatch::MainLoop::isMainThread();
                answer->onCallerThread = std::this_thread::get_id() == caller;
                dispatch::dispatch_semaphore_signal(done);
            });
        // The library goes here, before its answer: the request must not depend on it.
    }
    dispatch::dispatch_semaphore_wait(done, dispatch::DISPATCH_TIME_FOREVER);
    return *answer;
}

// The generated photos: a white band along the top of the upright picture and a red square in its
// top-left corner, over a darker field.
bool isRed(graphics::CGImage::RGBA c) { return c.r > 200 && c.g < 70 && c.b < 70; }
bool isWhite(graphics::CGImage::RGBA c) { return c.r > 215 && c.g > 215 && c.b > 215; }

void expectUpright(const CGImageRef& image, const std::string& what) {
    ASSERT_TRUE(image) << what;
    const int w = image->width(), h = image->height();
    const int square = std::min(w, h) / 5, band = std::max(1, h / 10);
    EXPECT_TRUE(isRed(image->colorAt(square / 2, square / 2))) << what << ": red square not at the top left";
    EXPECT_TRUE(isWhite(image->colorAt(w - 1 - square / 2, band / 2))) << what << ": band not along the top";
    EXPECT_FALSE(isWhite(image->colorAt(w / 2, h - 1 - band))) << what << ": band at the bottom";
    EXPECT_FALSE(isRed(image->colorAt(w - 1 - square / 2, h - 1 - square / 2))) << what << ": red at the bottom right";
}

class ALAssetsLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = std::make_unique<testsupport::TestDeviceRoot>(deviceWithPhotos());
        photos_ = *librarygen::readPhotoIndex(device_->hostRoot());
    }

    dispatch::TestMainLoop loop_;
    std::unique_ptr<testsupport::TestDeviceRoot> device_;
    std::vector<librarygen::PhotoAsset> photos_;
};

TEST_F(ALAssetsLibraryTest, EveryPhotoIsFoundByItsURLAndShownUprightFittingTheScreen) {
    ASSERT_EQ(photos_.size(), 9u);
    for (const auto& photo : photos_) {
        const std::string what = photo.devicePath + " (orientation " + std::to_string(photo.exifOrientation) + ")";
        Answer answer = lookUp(NSURL::URLWithString(photo.assetURL()));
        ASSERT_EQ(answer.results, 1) << what;
        EXPECT_EQ(answer.failures, 0) << what;
        ASSERT_TRUE(answer.asset) << what;
        EXPECT_FALSE(answer.onMainThread) << what;
        EXPECT_FALSE(answer.onCallerThread) << what;

        auto representation = answer.asset->defaultRepresentation();
        ASSERT_TRUE(representation);
        EXPECT_EQ(representation->url()->absoluteString(), photo.assetURL());
        EXPECT_EQ(static_cast<int>(representation->orientation()),
                  static_cast<int>(graphics::UIImageOrientationFromExif(photo.exifOrientation)));

        // Full resolution: the stored pixels as they lie.
        CGImageRef full = representation->fullResolutionImage();
        ASSERT_TRUE(full) << what;
        EXPECT_EQ(full->width(), photo.pixelWidth) << what;
        EXPECT_EQ(full->height(), photo.pixelHeight) << what;

        // Full screen: upright, within the default phone's 640 x 1136 pixels in either orientation.
        CGImageRef screen = representation->fullScreenImage();
        expectUpright(screen, what);
        const bool turned = photo.exifOrientation >= 5;
        const double uprightW = turned ? photo.pixelHeight : photo.pixelWidth;
        const double uprightH = turned ? photo.pixelWidth : photo.pixelHeight;
        EXPECT_LE(std::max(screen->width(), screen->height()), 1136) << what;
        EXPECT_LE(std::min(screen->width(), screen->height()), 640) << what;
        EXPECT_NEAR(screen->width() / uprightW, screen->height() / uprightH, 0.01) << what << ": aspect changed";
        EXPECT_LE(screen->width(), uprightW) << what << ": enlarged";
    }
}

TEST(ALAssetsLibraryScreenTest, FullScreenImageFitsTheDevicesScreenInPixels) {
    dispatch::TestMainLoop loop;
    // A 320 x 480 point screen at scale 1: 480 pixels on the long side, 320 on the short one.
    testsupport::TestDeviceRoot device(deviceWithPhotos(320, 480, 1));
    // Upright size -> full-screen size.
    const std::map<std::pair<int, int>, std::pair<int, int>> expected = {
        {{640, 480}, {427, 320}},  {{480, 640}, {320, 427}},  {{768, 1024}, {320, 427}},
        {{800, 600}, {427, 320}},  {{600, 800}, {320, 427}},  {{320, 240}, {320, 240}},
        {{1224, 1632}, {320, 427}}, {{64, 64}, {64, 64}},     {{300, 200}, {300, 200}},
    };
    const auto photos = librarygen::readPhotoIndex(device.hostRoot());
    ASSERT_TRUE(photos);
    for (const auto& photo : *photos) {
        const bool turned = photo.exifOrientation >= 5;
        const std::pair<int, int> upright = turned ? std::pair{photo.pixelHeight, photo.pixelWidth}
                                                   : std::pair{photo.pixelWidth, photo.pixelHeight};
        Answer answer = lookUp(NSURL::URLWithString(photo.assetURL()));
        ASSERT_TRUE(answer.asset);
        CGImageRef screen = answer.asset->defaultRepresentation()->fullScreenImage();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(expected.count(upright)) << upright.first << "x" << upright.second;
        EXPECT_EQ(std::pair(screen->width(), screen->height()), expected.at(upright))
            << upright.first << "x" << upright.second;
        expectUpright(screen, photo.devicePath);
    }
}

TEST_F(ALAssetsLibraryTest, ThumbnailIsAnUprightSquareAtTheScreensScale) {
    for (const auto& photo : photos_) {
        Answer answer = lookUp(NSURL::URLWithString(photo.assetURL()));
        ASSERT_TRUE(answer.asset);
        CGImageRef thumb = answer.asset->thumbnail();
        ASSERT_TRUE(thumb) << photo.devicePath;
        EXPECT_EQ(thumb->width(), 150);
        EXPECT_EQ(thumb->height(), 150);
        // The middle is kept: a landscape picture keeps its top band, a portrait one loses it but keeps
        // the top of its red corner.
        const bool turned = photo.exifOrientation >= 5;
        const bool landscape = (turned ? photo.pixelHeight : photo.pixelWidth) >= (turned ? photo.pixelWidth : photo.pixelHeight);
        if (landscape) {
            EXPECT_TRUE(isWhite(thumb->colorAt(75, 2))) << photo.devicePath << ": band not along the top";
        } else {
            EXPECT_TRUE(isRed(thumb->colorAt(10, 1))) << photo.devicePath << ": red corner not at the top left";
            EXPECT_FALSE(isWhite(thumb->colorAt(75, 2))) << photo.devicePath << ": not cut from the middle";
        }
        EXPECT_FALSE(isWhite(thumb->colorAt(75, 147))) << photo.devicePath;
    }
}

TEST_F(ALAssetsLibraryTest, URLsThatAreNotTheLibrarysGiveTheFailureBlock) {
    const std::string id = photos_.front().identifier;
    const std::vector<std::string> urls = {
        "http://example.com/asset.JPG?id=" + id + "&ext=JPG",
        "assets-library://album/asset.JPG?id=" + id + "&ext=JPG",
        "assets-library://asset/asset.JPG",
        "assets-library://asset/asset.JPG?ext=JPG",
        "assets-library://asset/asset.JPG?id=&ext=JPG",
        "assets-library://asset/asset.JPG?identifier=" + id,
    };
    for (const auto& text : urls) {
        auto url = NSURL::URLWithString(text);
        ASSERT_TRUE(url) << text;
        Answer answer = lookUp(url);
        EXPECT_EQ(answer.failures, 1) << text;
        EXPECT_EQ(answer.results, 0) << text;
        EXPECT_EQ(answer.error.domain, ui::ALAssetsLibraryErrorDomain) << text;
        EXPECT_EQ(answer.error.code, ui::ALAssetsLibraryUnknownError) << text;
        EXPECT_FALSE(answer.error.localizedDescription.empty());
        EXPECT_FALSE(answer.onMainThread);
    }
    Answer none = lookUp(nullptr);
    EXPECT_EQ(none.failures, 1);
}

TEST_F(ALAssetsLibraryTest, AnUnknownIdentifierAnswersWithNoAsset) {
    Answer answer = lookUp(NSURL::URLWithString("assets-library://asset/asset.JPG?id=00000000-0000-0000-0000-000000000000&ext=JPG"));
    EXPECT_EQ(answer.results, 1);
    EXPECT_EQ(answer.failures, 0);
    EXPECT_FALSE(answer.asset);
}

TEST_F(ALAssetsLibraryTest, APhotoWhoseFileIsBrokenOrGoneGivesNoImages) {
    const auto& broken = photos_[2];
    const auto& gone = photos_[3];
    {
        std::ofstream out(device_->hostPath(broken.devicePath), std::ios::binary | std::ios::trunc);
        out << "\xFF\xD8\xFF\xE0 not really a JPEG";
    }
    std::filesystem::remove(device_->hostPath(gone.devicePath));
    for (const auto* photo : {&broken, &gone}) {
        foundation::NSLogCapture log;
        Answer answer = lookUp(NSURL::URLWithString(photo->assetURL()));
        ASSERT_TRUE(answer.asset) << photo->devicePath;
        auto representation = answer.asset->defaultRepresentation();
        EXPECT_FALSE(representation->fullScreenImage());
        EXPECT_FALSE(representation->fullResolutionImage());
        EXPECT_FALSE(answer.asset->thumbnail());
        EXPECT_TRUE(log.contains(photo->devicePath));
    }
    // The others are untouched.
    Answer fine = lookUp(NSURL::URLWithString(photos_[0].assetURL()));
    ASSERT_TRUE(fine.asset);
    EXPECT_TRUE(fine.asset->defaultRepresentation()->fullScreenImage());
}

TEST_F(ALAssetsLibraryTest, AMissingOrMalformedIndexMakesTheLibraryUnavailable) {
    const auto index = device_->hostPath(librarygen::kPhotoIndexPath);
    const auto url = NSURL::URLWithString(photos_.front().assetURL());
    for (const char* content : {static_cast<const char*>(nullptr), "<?xml version=\"1.0\"?><plist><dict><key>a", ""}) {
        std::filesystem::remove(index);
        if (content) std::ofstream(index) << content;
        Answer answer = lookUp(url);
        EXPECT_EQ(answer.failures, 1) << (content ? content : "(no index)");
        EXPECT_EQ(answer.error.code, ui::ALAssetsLibraryDataUnavailableError);
        EXPECT_EQ(answer.results, 0);
    }
}

TEST_F(ALAssetsLibraryTest, IndexEntriesWithoutIdentifierOrPathAreSkipped) {
    foundation::PlistValue::Array index;
    index.push_back(foundation::PlistValue::Dictionary{{"path", photos_[0].devicePath}});
    index.push_back(foundation::PlistValue::Dictionary{{"id", "NO-PATH"}});
    index.push_back(foundation::PlistValue(7));
    index.push_back(foundation::PlistValue::Dictionary{
        {"id", photos_[1].identifier}, {"path", photos_[1].devicePath}, {"ext", "JPG"}, {"orientation", 99}});
    ASSERT_TRUE(foundation::writePropertyList(foundation::PlistValue(index), librarygen::kPhotoIndexPath));
    auto records = ui::detail::readAssetIndex();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().identifier, photos_[1].identifier);
    EXPECT_EQ(records->front().exifOrientation, 1);
    EXPECT_FALSE(lookUp(NSURL::URLWithString("assets-library://asset/asset.JPG?id=NO-PATH&ext=JPG")).asset);
}

}  // namespace
