// The screenshot tool: the launch-image name of each screen (size, scale, orientation), the picture it
// writes (the window as drawn at the screen's scale, a landscape one turned upright), the folder on the
// desktop of the device's user, the log lines, an overwrite, and a write that cannot succeed.

#include "DelvoEngine/ScreenshotMode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "dispatch/TestMainLoop.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"
#include "graphics/CGImage.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "support/TestDeviceRoot.h"
#include "ui/CALayer.h"
#include "ui/UIApplication.h"
#include "ui/UIScreen.h"
#include "ui/UIView.h"
#include "ui/UIViewController.h"
#include "ui/UIWindow.h"

namespace {

namespace fs = std::filesystem;
using graphics::CGImage;

constexpr const char* kBundlePath = "/Applications/ShotTest.app";
// Where the pictures go: the desktop folder of the device's user is "/var/mobile/Desktop", whose third
// component names the user.
constexpr const char* kFolder = "/Users/mobile/Desktop/ShotTest/";

struct Screen {
    std::string name;
    std::string systemVersion;
    std::string idiom;
    double width, height, scale;
    // The profile's orientation; none: the status bar orientation set to 0 (not determined).
    std::optional<std::string> orientation;
    std::string fileName;
    // The turn the picture gets: 0, 90 (clockwise) or -90.
    int turn;
    // The written picture's size in pixels.
    int pixelWidth, pixelHeight;
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

// The window as drawn at the screen's scale: what the headless driver renders, taken the same way.
graphics::UIImageRef renderWindow(const ui::UIWindow& window, double scale) {
    graphics::UIGraphicsBeginImageContextWithOptions(window.bounds().size, false, scale);
    window.layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
    auto image = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    return image;
}

bool near(CGImage::RGBA a, CGImage::RGBA b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2 && std::abs(a.a - b.a) <= 2;
}

class ScreenshotModeTest : public ::testing::Test {
protected:
    void TearDown() override {
        window_.reset();
        ui::UIApplication::resetSharedApplication();
        foundation::NSBundle::setMainBundlePath("");
        device_.reset();
    }

    void startDevice(const Screen& s) {
        devicegen::DeviceOptions options;
        options.systemVersion = s.systemVersion;
        options.libmagic = false;
        options.idiom = s.idiom == "pad" ? foundation::InterfaceIdiom::Pad : foundation::InterfaceIdiom::Phone;
        options.profile = {{"ScreenWidth", s.width}, {"ScreenHeight", s.height}, {"ScreenScale", s.scale}};
        if (s.orientation) options.profile["Orientation"] = *s.orientation;
        device_ = std::make_unique<testsupport::TestDeviceRoot>(options);
        fs::create_directories(device_->hostPath(kBundlePath));
        ASSERT_TRUE(foundation::writePropertyList(
            foundation::PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.shottest"}, {"CFBundleName", "ShotTest"}},
            std::string(kBundlePath) + "/Info.plist"));
        foundation::NSBundle::setMainBundlePath(kBundlePath);
        if (!s.orientation) ui::UIApplication::sharedApplication()->setStatusBarOrientation(ui::UIInterfaceOrientation::Unknown);
    }

    // A window whose root view is grey with a red square in its top left corner and a blue one in its
    // bottom right, so that a turn shows.
    void showWindow(graphics::UIColorRef background = graphics::UIColor::grayColor()) {
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        auto root = std::make_shared<ui::UIViewController>();
        window_->setRootViewController(root);
        auto view = root->view();
        view->setBackgroundColor(std::move(background));
        auto size = view->bounds().size;
        auto red = std::make_shared<ui::UIView>(ui::CGRect{{0, 0}, {40, 40}});
        red->setBackgroundColor(graphics::UIColor::redColor());
        auto blue = std::make_shared<ui::UIView>(ui::CGRect{{size.width - 40, size.height - 40}, {40, 40}});
        blue->setBackgroundColor(graphics::UIColor::blueColor());
        view->addSubview(red);
        view->addSubview(blue);
        window_->makeKeyAndVisible();
    }

    std::optional<fs::path> writtenFile(const std::string& name) const {
        auto path = device_->hostPath(std::string(kFolder) + name);
        if (!fs::is_regular_file(path)) return std::nullopt;
        return path;
    }

    // The written file of that name, decoded.
    graphics::UIImageRef decodeFile(const std::string& name) const {
        auto data = foundation::dataWithContentsOfFile(std::string(kFolder) + name);
        return data ? graphics::UIImage::imageWithData(*data) : nullptr;
    }

    dispatch::TestMainLoop loop_;
    std::unique_ptr<testsupport::TestDeviceRoot> device_;
    std::shared_ptr<ui::UIWindow> window_;
};

class ScreenshotModeScreenTest : public ScreenshotModeTest, public ::testing::WithParamInterface<Screen> {};

TEST_P(ScreenshotModeScreenTest, WritesTheWindowUnderItsLaunchImageName) {
    const Screen& s = GetParam();
    startDevice(s);
    showWindow();
    auto expected = renderWindow(*window_, s.scale)->CGImage();

    delvo::ScreenshotMode::takeScreenShot();

    auto file = writtenFile(s.fileName);
    ASSERT_TRUE(file) << "no " << s.fileName << " in " << kFolder;
    auto picture = decodeFile(file->filename().string());
    ASSERT_TRUE(picture);
    auto bitmap = picture->CGImage();
    ASSERT_EQ(bitmap->width(), s.pixelWidth);
    ASSERT_EQ(bitmap->height(), s.pixelHeight);

    if (s.turn == 0 || s.scale == 1) {
        // Pixel for pixel the window's picture, turned as the orientation says.
        const int w = expected->width(), h = expected->height();
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int tx = x, ty = y;
                if (s.turn == 90) tx = h - 1 - y, ty = x;
                if (s.turn == -90) tx = y, ty = w - 1 - x;
                if (!near(bitmap->colorAt(tx, ty), expected->colorAt(x, y))) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    // The red corner, at the window's top left below the status bar, lands where the turn puts it.
    const int last = bitmap->width() - 1;
    const double px = static_cast<double>(bitmap->width()) / (s.turn == 0 ? s.width : s.height);  // pixels per point
    const int in = static_cast<int>(10 * px), down = static_cast<int>(30 * px);
    CGImage::RGBA red{255, 0, 0, 255};
    CGImage::RGBA corner = s.turn == 0    ? bitmap->colorAt(in, down)
                           : s.turn == 90 ? bitmap->colorAt(last - down, in)
                                          : bitmap->colorAt(down, bitmap->height() - 1 - in);
    EXPECT_TRUE(near(corner, red));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenshotModeScreenTest,
    ::testing::Values(
        Screen{"Phone320x480Scale2", "9.3", "phone", 320, 480, 2, "portrait", "Default@2x.png", 0, 640, 960},
        Screen{"PadPortrait", "9.3", "pad", 768, 1024, 1, "portrait", "Default-Portrait~ipad.png", 0, 768, 1024},
        // Before 8.0 the screen's bounds stay upright in landscape, so the width is the key.
        Screen{"PadLandscapeHomeRight", "7.1", "pad", 768, 1024, 1, "landscapeRight", "Default-Landscape~ipad.png", -90,
               1024, 768},
        Screen{"PadLandscapeHomeLeft", "7.1", "pad", 768, 1024, 1, "landscapeLeft", "Default-Landscape~ipad.png", 90, 1024,
               768},
        Screen{"Phone568Scale2", "9.3", "phone", 320, 568, 2, "portrait", "Default-568h@2x.png", 0, 640, 1136},
        Screen{"OutsideTheTable", "9.3", "pad", 1024, 1366, 2, "portrait", "2048_x_2732.png", 0, 2048, 2732},
        // Not turned, keyed by the height.
        Screen{"UpsideDown", "9.3", "phone", 320, 480, 2, "portraitUpsideDown", "Default@2x.png", 0, 640, 960},
        Screen{"OrientationNotDetermined", "9.3", "phone", 320, 480, 2, std::nullopt, "Default@2x.png", 0, 640, 960},
        // The turn draws at one pixel per point: a landscape capture at scale 2 comes out at half size,
        // named by the screen's pixels.
        Screen{"PhoneLandscapeScale2", "7.1", "phone", 320, 480, 2, "landscapeLeft", "960_x_640.png", 90, 480, 320}),
    [](const ::testing::TestParamInfo<Screen>& info) { return info.param.name; });

TEST_F(ScreenshotModeTest, LogsEachStepAndTheOutcome) {
    startDevice({"", "9.3", "phone", 320, 480, 2, "portrait", "", 0, 0, 0});
    showWindow();
    foundation::NSLogCapture log;

    delvo::ScreenshotMode::takeScreenShot();

    EXPECT_EQ(log.messages(), (std::vector<std::string>{"img is 320.000000 * 480.000000", "img is 2.000000",
                                                        "img is 320.000000 * 480.000000", "img is 320.000000 * 480.000000",
                                                        "img is 640.000000 * 960.000000",
                                                        "success is 1, error is (null)"}));
}

TEST_F(ScreenshotModeTest, ASecondCallOverwritesTheFirstFile) {
    startDevice({"", "9.3", "phone", 320, 480, 2, "portrait", "", 0, 0, 0});
    showWindow(graphics::UIColor::grayColor());
    delvo::ScreenshotMode::takeScreenShot();
    window_.reset();
    showWindow(graphics::UIColor::greenColor());

    delvo::ScreenshotMode::takeScreenShot();

    auto file = writtenFile("Default@2x.png");
    ASSERT_TRUE(file);
    auto picture = decodeFile(file->filename().string());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(near(picture->CGImage()->colorAt(320, 480), (CGImage::RGBA{0, 255, 0, 255})));
    int files = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(file->parent_path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file left beside it";
}

TEST_F(ScreenshotModeTest, AFolderThatCannotBeMadeShowsInTheWritesLogLine) {
    startDevice({"", "9.3", "phone", 320, 480, 2, "portrait", "", 0, 0, 0});
    showWindow();
    // A file where the application's folder should be.
    auto blocker = device_->hostPath("/Users/mobile/Desktop/ShotTest");
    fs::create_directories(blocker.parent_path());
    { std::ofstream(blocker) << "not a folder"; }
    foundation::NSLogCapture log;

    delvo::ScreenshotMode::takeScreenShot();

    auto messages = log.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("success is 0, error is Error Domain=NSCocoaErrorDomain", 0), 0u) << messages.back();
    EXPECT_TRUE(fs::is_regular_file(blocker));
}

// A link where the picture goes is replaced, never written through: the file it leads to stays.
TEST_F(ScreenshotModeTest, ALinkAtThePicturesPathIsReplacedNotFollowed) {
    startDevice({"", "9.3", "phone", 320, 480, 2, "portrait", "", 0, 0, 0});
    showWindow();
    const fs::path canary = device_->hostPath("/var/mobile/Media/canary.txt");
    fs::create_directories(canary.parent_path());
    { std::ofstream(canary) << "keep me"; }
    const fs::path picture = device_->hostPath(std::string(kFolder) + "Default@2x.png");
    fs::create_directories(picture.parent_path());
    fs::create_symlink("/var/mobile/Media/canary.txt", picture);

    delvo::ScreenshotMode::takeScreenShot();

    std::ifstream in(canary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(picture)));
    EXPECT_TRUE(decodeFile("Default@2x.png"));
}

TEST_F(ScreenshotModeTest, WithoutAWindowOnlyLogs) {
    startDevice({"", "9.3", "phone", 320, 480, 2, "portrait", "", 0, 0, 0});
    foundation::NSLogCapture log;

    delvo::ScreenshotMode::takeScreenShot();

    EXPECT_EQ(log.messages(), std::vector<std::string>{"no window to capture"});
    EXPECT_FALSE(fs::exists(device_->hostPath("/Users")));
}

}  // namespace
