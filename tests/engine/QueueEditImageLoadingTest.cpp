#include "DelvoEngine/QueueEditTableViewController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dispatch/TestMainLoop.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/PropertyList.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "librarygen/PhotoLibrary.h"
#include "support/TestDeviceRoot.h"
#include "ui/EventInjection.h"
#include "ui/UIApplication.h"
#include "ui/UIImagePickerController.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace {

namespace fs = std::filesystem;
using delvo::QueueEditTableViewController;
using foundation::NSURL;

constexpr const char* kBundlePath = "/Applications/PhotoTest.app";
constexpr const char* kBundleIdentifier = "com.example.phototest";

devicegen::DeviceOptions deviceWithPhotos() {
    devicegen::DeviceOptions options;
    options.steps.push_back({"photos", [](const fs::path& root, const devicegen::DeviceOptions&, std::string* error) {
                                 return librarygen::generatePhotoLibrary(root, 1, error).has_value();
                             }});
    return options;
}

bool isRed(graphics::CGImage::RGBA c) { return c.r > 200 && c.g < 70 && c.b < 70; }
bool isWhite(graphics::CGImage::RGBA c) { return c.r > 215 && c.g > 215 && c.b > 215; }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mean difference per colour channel of two images of one size (255 when they cannot be compared).
double meanError(const graphics::UIImageRef& a, const graphics::UIImageRef& b) {
    if (!a || !b) return 255;
    auto x = a->CGImage(), y = b->CGImage();
    if (x->width() != y->width() || x->height() != y->height()) return 255;
    double sum = 0;
    for (int j = 0; j < x->height(); ++j)
        for (int i = 0; i < x->width(); ++i) {
            auto p = x->colorAt(i, j), q = y->colorAt(i, j);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * x->width() * x->height());
}

// Every test runs on the main thread of a test loop that is not running: the loader must get its
// answer while the main thread waits.
class QueueEditImageLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = std::make_unique<testsupport::TestDeviceRoot>(deviceWithPhotos());
        photos_ = *librarygen::readPhotoIndex(device_->hostRoot());
        fs::create_directories(device_->hostPath(kBundlePath));
        ASSERT_TRUE(foundation::writePropertyList(
            foundation::PlistValue::Dictionary{{"CFBundleIdentifier", kBundleIdentifier}},
            std::string(kBundlePath) + "/Info.plist"));
        auto previous = foundation::NSBundle::mainBundle();
        previousBundle_ = previous ? previous->bundlePath() : "";
        foundation::NSBundle::setMainBundlePath(kBundlePath);
    }
    void TearDown() override {
        ui::UIApplication::resetSharedApplication();
        foundation::NSBundle::setMainBundlePath(previousBundle_);
    }

    std::shared_ptr<NSURL> urlOf(std::size_t i) const { return NSURL::URLWithString(photos_.at(i).assetURL()); }
    std::string cacheFolder() const { return foundation::NSTemporaryDirectory() + kBundleIdentifier + "/images/"; }

    dispatch::TestMainLoop loop_;
    std::unique_ptr<testsupport::TestDeviceRoot> device_;
    std::vector<librarygen::PhotoAsset> photos_;
    std::string previousBundle_;
};

TEST_F(QueueEditImageLoadingTest, EveryPhotoLoadsUprightAtTheScreensSize) {
    ASSERT_FALSE(photos_.empty());
    for (std::size_t i = 0; i < photos_.size(); ++i) {
        const auto& photo = photos_[i];
        auto image = QueueEditTableViewController::imageFromAssetUrl(urlOf(i));
        ASSERT_TRUE(image) << photo.devicePath;
        EXPECT_EQ(image->imageOrientation(), graphics::UIImageOrientation::Up);
        auto bitmap = image->CGImage();
        const int w = bitmap->width(), h = bitmap->height();
        // Upright: the red corner at the top left, the band along the top.
        const int square = std::min(w, h) / 5;
        EXPECT_TRUE(isRed(bitmap->colorAt(square / 2, square / 2))) << photo.devicePath;
        EXPECT_TRUE(isWhite(bitmap->colorAt(w - 1 - square / 2, std::max(1, h / 10) / 2))) << photo.devicePath;
        EXPECT_FALSE(isWhite(bitmap->colorAt(w / 2, h - 1 - h / 10))) << photo.devicePath;
        // The default phone: 640 x 1136 pixels; the large portrait photos fill its width.
        EXPECT_LE(w, std::max(640, 1136));
        EXPECT_LE(std::min(w, h), 640);
        const bool turned = photo.exifOrientation >= 5;
        const int uprightW = turned ? photo.pixelHeight : photo.pixelWidth;
        if (uprightW > 640 && uprightW < (turned ? photo.pixelWidth : photo.pixelHeight)) {
            EXPECT_EQ(w, 640) << photo.devicePath;
        }
    }
}

TEST_F(QueueEditImageLoadingTest, ImageFromAssetUrlGivesNilForWhatTheLibraryCannotGive) {
    {
        std::ofstream out(device_->hostPath(photos_[1].devicePath), std::ios::binary | std::ios::trunc);
        out << "broken";
    }
    struct Case {
        const char* what;
        std::shared_ptr<NSURL> url;
        bool logsCantGetImage;  // only a failure of the library is logged so
    };
    const Case cases[] = {
        {"no URL", nullptr, true},
        {"another scheme", NSURL::URLWithString("http://example.com/a.jpg?id=1&ext=JPG"), true},
        {"no id", NSURL::URLWithString("assets-library://asset/asset.JPG?ext=JPG"), true},
        {"unknown id", NSURL::URLWithString("assets-library://asset/asset.JPG?id=NOT-THERE&ext=JPG"), false},
        {"broken file", urlOf(1), false},
    };
    for (const auto& c : cases) {
        foundation::NSLogCapture log;
        EXPECT_FALSE(QueueEditTableViewController::imageFromAssetUrl(c.url)) << c.what;
        EXPECT_EQ(log.contains("Can't get image - "), c.logsCantGetImage) << c.what;
    }
    // Without an index the library fails; the loader still returns.
    fs::remove(device_->hostPath(librarygen::kPhotoIndexPath));
    foundation::NSLogCapture log;
    EXPECT_FALSE(QueueEditTableViewController::imageFromAssetUrl(urlOf(0)));
    EXPECT_TRUE(log.contains("Can't get image - The photo library is not available."));
}

TEST_F(QueueEditImageLoadingTest, SaveNamesTheFileAfterTheQueryAndCachesIt) {
    auto path = QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(
        NSURL::URLWithString("assets-library://asset/asset.JPG?id=1&ext=JPG"), false);
    EXPECT_EQ(path, cacheFolder() + "id1extJPG.jpg");
    // Queries that differ only in "&" and "=" share a file.
    EXPECT_EQ(QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(
                  NSURL::URLWithString("assets-library://asset/asset.JPG?id1&ext=JPG"), false),
              path);
    // Neither names an asset: nothing was written, the path came back all the same.
    EXPECT_FALSE(foundation::NSFileManager::defaultManager()->fileExistsAtPath(path));

    // Flag NO, no file yet: written at low quality. Flag NO with the file there: reused, the library not
    // asked. Flag YES: loaded again and written at full quality.
    const std::string expected = cacheFolder() + "id" + photos_[0].identifier + "ext" + photos_[0].extension + ".jpg";
    const fs::path host = device_->hostPath(expected);
    ASSERT_FALSE(fs::exists(host));
    EXPECT_EQ(QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(urlOf(0), false), expected);
    ASSERT_TRUE(fs::exists(host));
    auto low = graphics::UIImage::imageWithContentsOfFile(expected);
    ASSERT_TRUE(low);
    auto loaded = QueueEditTableViewController::imageFromAssetUrl(urlOf(0));
    EXPECT_EQ(low->CGImage()->width(), loaded->CGImage()->width());

    // The photo itself is made unreadable: a reuse must not look at it (a load would log).
    std::ofstream(device_->hostPath(photos_[0].devicePath), std::ios::trunc) << "gone";
    const std::string before = readFile(host);
    {
        foundation::NSLogCapture log;
        EXPECT_EQ(QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(urlOf(0), false), expected);
        EXPECT_EQ(readFile(host), before);
        EXPECT_TRUE(log.messages().empty());
    }

    // Flag YES on a readable photo: rewritten at quality 1.0, far closer to the image than the 0.1 file.
    const std::string path2 = cacheFolder() + "id" + photos_[2].identifier + "ext" + photos_[2].extension + ".jpg";
    auto reference = QueueEditTableViewController::imageFromAssetUrl(urlOf(2));
    ASSERT_TRUE(reference);
    ASSERT_EQ(QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(urlOf(2), false), path2);
    const double lowError = meanError(graphics::UIImage::imageWithContentsOfFile(path2), reference);
    ASSERT_EQ(QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(urlOf(2), true), path2);
    const double highError = meanError(graphics::UIImage::imageWithContentsOfFile(path2), reference);
    EXPECT_LT(highError, 1.5);
    EXPECT_GT(lowError, 2 * highError);
}

TEST_F(QueueEditImageLoadingTest, ARefusedLoadLogsOnceAndWritesNothing) {
    foundation::NSLogCapture log;
    auto path = QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(
        NSURL::URLWithString("assets-library://asset/asset.JPG?ext=JPG"), true);
    EXPECT_EQ(path, cacheFolder() + "extJPG.jpg");
    EXPECT_FALSE(foundation::NSFileManager::defaultManager()->fileExistsAtPath(path));
    int lines = 0;
    for (const auto& m : log.messages()) lines += m.find("Can't get image - ") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(QueueEditImageLoadingTest, AQueryCannotLeadTheFileOutOfTheCacheFolder) {
    auto url = NSURL::URLWithString("assets-library://asset/asset.JPG?id=" + photos_[0].identifier +
                                    "&x=/../../../../Media/victim");
    ASSERT_TRUE(url);
    const fs::path victim = device_->hostPath("/var/mobile/Media/victim.jpg");
    auto path = QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(url, true);
    EXPECT_EQ(foundation::NSString::stringByDeletingLastPathComponent(path) + "/", cacheFolder());
    EXPECT_TRUE(foundation::NSFileManager::defaultManager()->fileExistsAtPath(path));
    EXPECT_FALSE(fs::exists(victim));
}

// The product's road: the picker's callback runs on the main thread and loads the picked photo there.
TEST_F(QueueEditImageLoadingTest, ThePickersReferenceURLLoadsInsideItsCallback) {
    struct Loader : ui::UIImagePickerControllerDelegate {
        graphics::UIImageRef image;
        void imagePickerControllerDidFinishPickingMediaWithInfo(ui::UIImagePickerController&,
                                                               const ui::UIImagePickerControllerMediaInfo& info) override {
            image = QueueEditTableViewController::imageFromAssetUrl(info.referenceURL);
        }
    };
    auto root = std::make_shared<ui::UIViewController>();
    auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto picker = std::make_shared<ui::UIImagePickerController>();
    auto loader = std::make_shared<Loader>();
    picker->setDelegate(loader);
    root->presentModalViewControllerAnimated(picker, false);
    auto point = picker->pointForPhotoAtIndex(2);
    ASSERT_TRUE(point);
    ASSERT_TRUE(ui::EventInjection::tap(*point));
    ASSERT_TRUE(loader->image);
    auto expected = QueueEditTableViewController::imageFromAssetUrl(urlOf(2));
    EXPECT_LT(meanError(loader->image, expected), 0.01);
}

}  // namespace
