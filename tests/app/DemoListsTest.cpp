// The lists on the demo device, as a user sees them: the Songs list shows its rows with their artwork,
// and the Albums list renders to a picture (written out when LUMARC_SCREENS_DIR names a folder):
//
//   LUMARC_SCREENS_DIR=$PWD/docs/screens build/tests/app/app_tests --gtest_filter=DemoListsTest.Albums*

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/AppTestSupport.h"
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "foundation/NSBundle.h"
#include "graphics/CGImage.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "librarygen/DemoDevice.h"
#include "support/AppBundle.h"
#include "ui/ScreenDump.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"
#include "ui/UIWindow.h"

namespace apptest {
namespace {

class DemoListsTest : public AppTest {
protected:
    void SetUp() override {
        useDevice("9.3");
        std::string error;
        ASSERT_TRUE(librarygen::generateDemoMedia(hostRoot(), *librarygen::SystemVersion::parse("9.3"), &error))
            << error;
        testsupport::installAppBundle(*device_);  // the build's Lumarc.app, with the product's images
    }

    std::shared_ptr<lumarc::ViewController> show(std::int32_t type) {
        auto vc = lumarc::ViewController::initWithArtworkType(type);
        nav_ = ui::UINavigationController::initWithRootViewController(vc);
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        loop_.runUntilIdle();
        return vc;
    }

    graphics::UIImageRef render() {
        const auto size = window_->bounds().size;
        graphics::UIGraphicsBeginImageContextWithOptions(size, true, 0);
        window_->layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
        auto image = graphics::UIGraphicsGetImageFromCurrentImageContext();
        graphics::UIGraphicsEndImageContext();
        return image;
    }

    std::shared_ptr<ui::UINavigationController> nav_;
    std::shared_ptr<ui::UIWindow> window_;
};

TEST_F(DemoListsTest, SongsListShowsItsRowsWithArtwork) {
    auto vc = show(lumarc::MusicLibraryHelper::kSongs);
    auto& table = *vc->tableView();
    const auto question = graphics::UIImage::imageNamed("739-question");
    ASSERT_TRUE(question) << "the bundle has the question-mark image";
    const auto visible = table.indexPathsForVisibleRows();
    ASSERT_GE(visible.size(), 8u);
    int withArtwork = 0;
    for (const auto& indexPath : visible) {
        auto cell = table.cellForRowAtIndexPath(indexPath);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), vc->getItemAtPosition(indexPath)->title().value());
        const auto image = cell->imageView()->image();
        if (image && image != question && image->size().width >= 40) ++withArtwork;
    }
    EXPECT_GE(withArtwork, static_cast<int>(visible.size()) / 2) << ui::dumpScreen(window_);
}

TEST_F(DemoListsTest, AlbumsListRendersWithCovers) {
    auto vc = show(lumarc::MusicLibraryHelper::kAlbums);
    ASSERT_GT(vc->numberOfSectionsInTableView(*vc->tableView()), 3);
    const auto image = render();
    ASSERT_TRUE(image);
    const auto& bitmap = *image->CGImage();
    // Covers are drawn in colour; the chrome is grey and white. Count the clearly coloured pixels.
    std::size_t coloured = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t p = bitmap.pixelAt(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
        }
    }
    EXPECT_GT(coloured, static_cast<std::size_t>(bitmap.width() * bitmap.height() / 20)) << ui::dumpScreen(window_);

    if (const char* dir = std::getenv("LUMARC_SCREENS_DIR")) {
        auto png = graphics::UIImagePNGRepresentation(image);
        ASSERT_TRUE(png);
        std::filesystem::create_directories(dir);
        std::ofstream(std::filesystem::path(dir) / "albums.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
}

}  // namespace
}  // namespace apptest
