// Changing and deleting an album's cover end to end: the application on a fresh demo device in the
// headless driver, used as a person would — the Albums tab, a tap on an album, "Choose from Photo
// Library", "Yes", a photo picked in the picker — then the album shows the photo, also after the
// application was started again; "Delete Artwork" and "Yes" take the cover away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "DelvoEngine/QueueEditTableViewController.h"
#include "DemoDeviceFixture.h"
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "foundation/NSData.h"
#include "foundation/NSURL.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "librarygen/PhotoLibrary.h"
#include "ui/UIActionSheet.h"
#include "ui/UIImagePickerController.h"
#include "ui/UIImageView.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"

namespace e2e {
namespace {

using ui::NSIndexPath;

struct Colour {
    double r = 0, g = 0, b = 0;
};
Colour meanColour(const graphics::UIImageRef& image) {
    Colour sum;
    if (!image) return sum;
    const auto& bitmap = *image->CGImage();
    const double n = static_cast<double>(bitmap.width()) * bitmap.height();
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const auto c = bitmap.colorAt(x, y);
            sum.r += c.r / n, sum.g += c.g / n, sum.b += c.b / n;
        }
    return sum;
}
bool near(Colour a, Colour b, double tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class ArtworkEndToEndTest : public ApplicationTest {
protected:
    // The visible row of the Albums list titled title; none when it does not show.
    std::optional<NSIndexPath> albumRow(const std::string& title) {
        auto albums = listOfTab(1);
        auto table = driver_->frontTable();
        if (!albums || !table) return std::nullopt;
        for (const auto& ip : table->indexPathsForVisibleRows()) {
            auto e = albums->getItemAtPosition(ip);
            if (e && e->title() == title) return ip;
        }
        return std::nullopt;
    }
    // The image the row's cell shows.
    graphics::UIImageRef cellImage(const NSIndexPath& ip) {
        auto cell = driver_->frontTable()->cellForRowAtIndexPath(ip);
        return cell ? cell->imageView()->image() : nullptr;
    }
};

TEST_F(ArtworkEndToEndTest, APickedPhotoBecomesTheAlbumsCoverAndDeleteTakesItAway) {
    ASSERT_TRUE(driver_->switchTab("Albums"));
    auto albums = listOfTab(1);
    ASSERT_TRUE(albums);
    auto table = driver_->frontTable();
    ASSERT_TRUE(table);
    // The first album on screen with a cover of its own.
    std::optional<NSIndexPath> row;
    std::string title, artworkPath;
    for (const auto& ip : table->indexPathsForVisibleRows()) {
        auto e = albums->getItemAtPosition(ip);
        if (e && e->artworkPath() && !e->artworkPath()->empty() && e->title() && !e->title()->empty()) {
            row = ip, title = *e->title(), artworkPath = *e->artworkPath();
            break;
        }
    }
    ASSERT_TRUE(row) << screen();
    const Colour oldCover = meanColour(cellImage(*row));

    // The photo the picker shows first, as the photo library gives it.
    const auto photos = librarygen::readPhotoIndex(device_.root());
    ASSERT_TRUE(photos && !photos->empty());
    const auto photo = delvo::QueueEditTableViewController::imageFromAssetUrl(
        foundation::NSURL::URLWithString(photos->front().assetURL()));
    ASSERT_TRUE(photo);
    ASSERT_FALSE(near(meanColour(photo), oldCover)) << "the photo should look unlike the old cover";

    ASSERT_TRUE(driver_->tapRow(*row));
    const auto sheet = std::dynamic_pointer_cast<ui::UIActionSheet>(driver_->frontAlert());
    ASSERT_TRUE(sheet) << screen();
    EXPECT_EQ(sheet->title(),
              "Change Artwork \n" + title + "\n" + albums->getItemAtPosition(*row)->subtitle().value_or(""));
    ASSERT_TRUE(driver_->tapText("Choose from Photo Library"));
    ASSERT_TRUE(driver_->isShowing("Yes")) << screen();
    ASSERT_TRUE(driver_->pressAlertButton("Yes"));
    const auto picker = albums->picker();
    ASSERT_TRUE(picker);
    ASSERT_EQ(albums->presentedViewController(), picker) << screen();
    const auto thumbnail = picker->pointForPhotoAtIndex(0);
    ASSERT_TRUE(thumbnail);
    ASSERT_TRUE(driver_->tap(*thumbnail));
    EXPECT_FALSE(albums->presentedViewController()) << "the picker is closed";
    // The interstitial offered after the change, when one has loaded.
    if (driver_->isShowing("Close")) {
        ASSERT_TRUE(driver_->tapText("Close"));
    }

    // The album shows the photo; its original is the photo at full size.
    row = albumRow(title);
    ASSERT_TRUE(row) << screen();
    EXPECT_TRUE(near(meanColour(cellImage(*row)), meanColour(photo))) << screen();
    const auto original = graphics::UIImage::imageWithData(
        *foundation::dataWithContentsOfFile(lumarc::MusicLibraryHelper::getArtworkPath() + "/" + artworkPath));
    ASSERT_TRUE(original);
    EXPECT_EQ(original->CGImage()->width(), photo->CGImage()->width());
    EXPECT_EQ(original->CGImage()->height(), photo->CGImage()->height());

    // Started again, the application shows the photo as the album's cover.
    driver_.reset();
    resetProcessState();
    driver_ = launchProduct(device_.root());
    ASSERT_TRUE(driver_);
    ASSERT_TRUE(driver_->switchTab("Albums"));
    albums = listOfTab(1);
    row = albumRow(title);
    ASSERT_TRUE(row) << screen();
    EXPECT_TRUE(near(meanColour(cellImage(*row)), meanColour(photo))) << screen();

    // "Delete Artwork", "Yes": the cover is gone.
    ASSERT_TRUE(driver_->tapRow(*row));
    ASSERT_TRUE(driver_->tapText("Delete Artwork"));
    ASSERT_TRUE(driver_->isShowing("Yes")) << screen();
    ASSERT_TRUE(driver_->pressAlertButton("Yes"));
    EXPECT_FALSE(driver_->frontAlert());
    for (const auto& e : albums->mediaLibraryDatabaseItems()) {
        if (e->title() != title) continue;
        EXPECT_TRUE(lumarc::ViewController::artworkCacheIdIsEmpty(e->artworkCacheID())) << title;
        EXPECT_FALSE(e->artworkPath() && !e->artworkPath()->empty()) << title;
    }
    row = albumRow(title);
    if (row) {
        EXPECT_FALSE(near(meanColour(cellImage(*row)), meanColour(photo))) << screen();
        // The screen's text says what the cell shows: the question-mark placeholder, not artwork.
        const auto rows = rowLines();
        const std::string prefix = "[" + std::to_string(row->section()) + "," + std::to_string(row->row()) + "] " + title;
        auto line = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(prefix, 0) == 0; });
        ASSERT_NE(line, rows.end()) << screen();
        EXPECT_NE(line->find("[icon question]"), std::string::npos) << *line;
    }
}

}  // namespace
}  // namespace e2e
