// The web image search end to end: on a generated demo device, the application in the headless driver
// with "searchUrl" pointing at a search page served on 127.0.0.1. From the Albums list a row's sheet
// leads through "Use Web Search" and "Yes" to the picker; a tap on one of the page's images puts it into
// the preview, a tap below the page and "OK" make it the album's cover. The cover is checked by its
// decoded pixels in the list's cell and in the artwork store (the files from 8.4 on, the framework
// before), then again after the application has been started anew.
//
// The clock is the driver's manual one; only the loopback transfers take real time, each wait bounded.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DemoDeviceFixture.h"
#include "app/GleanerController.h"
#include "app/MediaLibraryDatabaseEntry.h"
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "devicegen/AppBundle.h"
#include "devicegen/DeviceGenerator.h"
#include "foundation/NSDataURL.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "support/LoopbackHttpServer.h"
#include <sstream>
#include "shell/Terminal.h"
#include "librarygen/DemoDevice.h"
#include "support/AppBundle.h"
#include "support/TempFolder.h"
#include "ui/UIAlertView.h"
#include "ui/UIImageView.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBar.h"
#include "ui/UITabBarController.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"
#include "ui/UIWebView.h"
#include "support/RunLoopUntil.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Response = testsupport::LoopbackHttpServer::Response;
using ui::CGPoint;
using ui::CGRect;
using ui::CGSize;
using ui::NSIndexPath;

// A served picture: four quadrants of flat colours, so that a copy of any size and a lossy encoding
// still tell it from the others.
struct Quadrants {
    std::uint32_t colour[4];  // 0xRRGGBB: top left, top right, bottom left, bottom right
};

graphics::UIImageRef quadrantImage(const Quadrants& q, int side) {
    auto bitmap = graphics::CGImage::create(side, side, true);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int quadrant = (y >= side / 2 ? 2 : 0) + (x >= side / 2 ? 1 : 0);
            bitmap->mutablePixels()[static_cast<std::size_t>(y) * side + x] = 0xFF000000u | q.colour[quadrant];
        }
    }
    return graphics::UIImage::imageWithCGImage(bitmap);
}

// How far the image's quadrant centres are from the colours: the largest component difference.
int distance(const graphics::UIImageRef& image, const Quadrants& q) {
    if (!image || !image->CGImage()) return 255;
    const auto& bitmap = *image->CGImage();
    int worst = 0;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const int x = bitmap.width() * (quadrant % 2 ? 3 : 1) / 4, y = bitmap.height() * (quadrant / 2 ? 3 : 1) / 4;
        const auto c = bitmap.colorAt(x, y);
        const std::uint32_t want = q.colour[quadrant];
        worst = std::max({worst, std::abs(c.r - int(want >> 16 & 0xFF)), std::abs(c.g - int(want >> 8 & 0xFF)),
                          std::abs(c.b - int(want & 0xFF))});
    }
    return worst;
}

// JPEG at quality 0.9 and the stored copies' own encodings stay well within this.
constexpr int kTolerance = 24;

// The search page's three pictures, side by side at 90 points from the page's top left margin; the
// middle one is a JPEG.
struct ServedImage {
    std::string path;
    Quadrants colours;
    bool jpeg;
};
const std::vector<ServedImage>& servedImages() {
    static const std::vector<ServedImage> images{
        {"/covers/one.png", {{0xD02020, 0x20D020, 0x2020D0, 0xE0E020}}, false},
        {"/covers/two.jpg", {{0x20D0D0, 0xD020D0, 0xF0F0F0, 0x202020}}, true},
        {"/covers/three.png", {{0xF08000, 0x0080F0, 0x80F000, 0x8000F0}}, false},
    };
    return images;
}

struct Case {
    const char* version;
    int tappedImage;       // index into servedImages()
    bool albumHasArtwork;  // the album picked from the list has a cover before
};

class WebSearchEndToEndTest : public ApplicationTest {
protected:
    WebSearchEndToEndTest() {
        for (const auto& image : servedImages()) {
            const auto picture = quadrantImage(image.colours, 120);
            const auto data = image.jpeg ? graphics::UIImageJPEGRepresentation(picture, 0.9)
                                         : graphics::UIImagePNGRepresentation(picture);
            if (data) bodies_[image.path] = std::string(data->begin(), data->end());
        }
        // A transfer that goes wrong ends the test within seconds, not the phone's minute.
        auto limits = ui::UIWebViewLimits::defaults();
        limits.page.timeout = limits.image.timeout = 3s;
        ui::UIWebView::setLoadLimits(limits);
        foundation::URLLoadLimits download;
        download.timeout = 3s;
        foundation::setDataWithContentsOfURLLimits(download);
    }
    ~WebSearchEndToEndTest() override {
        ui::UIWebView::resetLoadLimits();
        foundation::resetDataWithContentsOfURLLimits();
    }

    // Each run starts the product itself (launchOn).
    void SetUp() override {}

    // The product started on the fixture's own device (9.3), or on one of another version generated
    // the same way (the demo's music, the build's bundle).
    void launchOn(const std::string& version) {
        driver_.reset();
        if (version == "9.3") {
            root_ = device_.root();
        } else {
            devices_.push_back(std::make_unique<testsupport::TempFolder>());
            const auto& root = devices_.back()->path();
            devicegen::DeviceOptions options;
            options.systemVersion = version;
            options.steps.push_back(librarygen::musicLibraryDeviceStep());
            std::string error;
            ASSERT_TRUE(devicegen::createDevice(root, options, &error)) << error;
            ASSERT_TRUE(devicegen::installAppBundle(root, testsupport::assembledAppBundle(), &error)) << error;
            root_ = root;
        }
        relaunch();
    }
    // The application ended and started anew on the same device, as the program's next run.
    void relaunch() {
        driver_.reset();
        resetProcessState();
        driver_ = launchProduct(root_);
        ASSERT_TRUE(driver_);
    }

    void chooseCoverThroughWebSearch(const Case& c);

    Response route(const std::string& path) {
        Response r;
        if (path.rfind("/search", 0) == 0) {
            r.headers = {"Content-Type: text/html"};
            r.body = "<title>Covers</title>";
            for (const auto& image : servedImages()) r.body += "<img src=" + image.path + " width=90 height=90>";
            r.body += "<p>Three covers found</p>";
        } else if (auto found = bodies_.find(path); found != bodies_.end()) {
            r.headers = {std::string("Content-Type: image/") + (path.ends_with(".jpg") ? "jpeg" : "png")};
            r.body = found->second;
        } else {
            r.status = 404;
        }
        return r;
    }

    // Runs the driver's loop until done() holds; false when limit of real time passes first (the page
    // and its images come from the server's threads through the main queue).
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        return testsupport::runLoopUntil(driver_->loop(), done, limit);
    }

    std::shared_ptr<ui::UITableView> albumsTable() const { return listOfTab(1) ? listOfTab(1)->tableView() : nullptr; }

    // The first album row (in list order) that has, or lacks, a cover.
    std::optional<NSIndexPath> findAlbum(bool withArtwork) const {
        auto list = listOfTab(1);
        auto table = albumsTable();
        if (!list || !table) return std::nullopt;
        for (ui::NSInteger s = 0; s < table->numberOfSections(); ++s) {
            for (ui::NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
                const auto entry = list->getItemAtPosition(NSIndexPath(s, r));
                if (entry && entry->title() &&
                    lumarc::ViewController::artworkCacheIdIsEmpty(entry->artworkCacheID()) != withArtwork) {
                    return NSIndexPath(s, r);
                }
            }
        }
        return std::nullopt;
    }

    // The row of the album with this title and subtitle.
    std::optional<NSIndexPath> findAlbum(const std::optional<std::string>& title,
                                         const std::optional<std::string>& subtitle) const {
        auto list = listOfTab(1);
        auto table = albumsTable();
        if (!list || !table) return std::nullopt;
        for (ui::NSInteger s = 0; s < table->numberOfSections(); ++s) {
            for (ui::NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
                const auto entry = list->getItemAtPosition(NSIndexPath(s, r));
                if (entry && entry->title() == title && entry->subtitle() == subtitle) return NSIndexPath(s, r);
            }
        }
        return std::nullopt;
    }

    // The image the list shows for the row, from its cell on screen.
    graphics::UIImageRef cellImage(const NSIndexPath& indexPath) {
        auto table = albumsTable();
        if (!table) return nullptr;
        table->scrollToRowAtIndexPathAtScrollPositionAnimated(indexPath, ui::UITableViewScrollPosition::Top, false);
        driver_->settle();
        auto cell = table->cellForRowAtIndexPath(indexPath);
        return cell ? cell->imageView()->image() : nullptr;
    }

    // The row's cover as the artwork store holds it: the original's file from 8.4 on, else the
    // framework's data for the row's identifier.
    graphics::UIImageRef storedCover(const NSIndexPath& indexPath) const {
        const auto entry = listOfTab(1) ? listOfTab(1)->getItemAtPosition(indexPath) : nullptr;
        if (!entry) return nullptr;
        if (const auto path = entry->artworkPath(); path && !path->empty()) {
            const std::string file = lumarc::MusicLibraryHelper::getArtworkPath() + "/" + *path;
            return graphics::UIImage::imageWithContentsOfFile(file);
        }
        const auto library = lumarc::MusicLibraryHelper::openMusicLibraryShared();
        const auto id = entry->artworkCacheID();
        if (!library || !id || !library->respondsToSelector("artworkDataForCacheID:formatID:")) return nullptr;
        for (const std::uint32_t format : lumarc::ViewController::artworkFormatIDs()) {
            if (auto data = library->artworkDataForCacheIDFormatID(*id, format)) {
                if (auto image = graphics::UIImage::imageWithData(*data)) return image;
            }
        }
        return nullptr;
    }

    std::shared_ptr<lumarc::GleanerController> picker() const {
        auto tabs = tabBarController();
        auto navigation =
            std::dynamic_pointer_cast<ui::UINavigationController>(tabs ? tabs->selectedViewController() : nullptr);
        auto top = navigation ? navigation->topViewController() : nullptr;
        return std::dynamic_pointer_cast<lumarc::GleanerController>(top);
    }

    std::map<std::string, std::string> bodies_;
    testsupport::LoopbackHttpServer server_{[this](const std::string& p) { return route(p); }, 32, 30s};
    std::vector<std::unique_ptr<testsupport::TempFolder>> devices_;
    std::filesystem::path root_;
};

void WebSearchEndToEndTest::chooseCoverThroughWebSearch(const Case& c) {
    ASSERT_NO_FATAL_FAILURE(launchOn(c.version));
    const ServedImage& chosen = servedImages()[static_cast<std::size_t>(c.tappedImage)];
    foundation::NSUserDefaults::standardUserDefaults()->setObjectForKey(server_.url("/search?q=%@"),
                                                                         lumarc::GleanerController::kSearchUrlKey);

    // Albums tab, a row: its sheet, "Use Web Search", the confirmation's "Yes".
    ASSERT_TRUE(driver_->switchTab("Albums"));
    const auto album = findAlbum(c.albumHasArtwork);
    ASSERT_TRUE(album) << screen();
    const auto entry = listOfTab(1)->getItemAtPosition(*album);
    const auto title = entry->title(), subtitle = entry->subtitle();
    const auto before = cellImage(*album);
    for (const auto& image : servedImages()) {
        ASSERT_GT(distance(before, image.colours), kTolerance) << "no served picture is the cover before";
    }
    ASSERT_TRUE(driver_->tapRow(*album));
    ASSERT_TRUE(driver_->tapText("Use Web Search")) << screen();
    ASSERT_TRUE(driver_->tapText("Yes")) << screen();
    auto gleaner = picker();
    ASSERT_TRUE(gleaner) << screen();
    auto web = gleaner->webView();
    ASSERT_TRUE(web && gleaner->imageView());

    // The page and its pictures arrive from the server; the page shows 2.0 s after its load started.
    ASSERT_TRUE(runUntil([&] {
        const auto elements = web->pageElements();
        const std::size_t images = servedImages().size();
        return !web->isLoading() && elements.size() > images && elements[images - 1].imageShown;
    })) << screen();
    EXPECT_TRUE(web->isHidden());
    driver_->advanceClock(1.9);
    EXPECT_TRUE(web->isHidden()) << "not before 2.0 s";
    driver_->advanceClock(0.2);
    ASSERT_FALSE(web->isHidden());

    // A tap on the chosen picture of the page puts it into the preview.
    const auto elements = web->pageElements();
    const auto& target = elements[static_cast<std::size_t>(c.tappedImage)];
    ASSERT_EQ(target.kind, ui::UIWebView::PageElement::Kind::Image);
    ASSERT_EQ(target.source, server_.url(chosen.path));
    const CGRect f = target.frame;
    const CGPoint onImage =
        web->convertPointToView(CGPoint{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, nullptr);
    ASSERT_TRUE(driver_->tap(onImage));
    ASSERT_LE(distance(gleaner->imageView()->image(), chosen.colours), kTolerance) << "the tapped picture previewed";

    // A tap below the page asks; "OK" hands the preview over and goes back to the list.
    const auto preview = gleaner->imageView();
    const CGSize previewSize = preview->bounds().size;
    const CGPoint below = preview->convertPointToView(CGPoint{previewSize.width / 2, previewSize.height / 2}, nullptr);
    const CGRect page = web->convertRectToView(web->bounds(), nullptr);
    ASSERT_GT(below.y, page.origin.y + page.size.height) << "below the page";
    ASSERT_TRUE(driver_->tap(below));
    const auto confirmation = std::dynamic_pointer_cast<ui::UIAlertView>(driver_->frontAlert());
    ASSERT_TRUE(confirmation) << screen();
    EXPECT_EQ(confirmation->message(), "Select this image to use for cover art?");
    ASSERT_TRUE(driver_->tapText("OK")) << screen();
    // 8.0 to 8.3 mark the imported artwork's source 2.0 s later; nothing else waits.
    driver_->advanceClock(2.5);
    EXPECT_FALSE(picker()) << "the list again\n" << screen();
    EXPECT_EQ(lineStartingWith("Navigation:"), "Navigation: \"Albums\" [left: refresh] [right: action]") << screen();
    EXPECT_FALSE(driver_->tabBar()->isHidden());

    // The album's cover is the picture: in the list's cell and in the artwork store.
    auto row = findAlbum(title, subtitle);
    ASSERT_TRUE(row);
    EXPECT_LE(distance(cellImage(*row), chosen.colours), kTolerance) << "the list shows the new cover";
    EXPECT_LE(distance(storedCover(*row), chosen.colours), kTolerance) << "the artwork store holds it";
    const NSIndexPath other(row->section() == 0 && row->row() == 0 ? 1 : 0, 0);
    EXPECT_GT(distance(cellImage(other), chosen.colours), kTolerance) << "another album keeps its own cover";

    // The application started anew shows it too.
    relaunch();
    ASSERT_TRUE(driver_->switchTab("Albums"));
    row = findAlbum(title, subtitle);
    ASSERT_TRUE(row) << screen();
    EXPECT_LE(distance(cellImage(*row), chosen.colours), kTolerance) << "the new cover after a restart";
    EXPECT_LE(distance(storedCover(*row), chosen.colours), kTolerance);
}

// 9.3 writes the artwork store's files itself, 7.1 goes through the framework; the album of the 7.1
// run has no cover before, so it gets its identifier on the way.
TEST_F(WebSearchEndToEndTest, TappedPageImageBecomesTheAlbumCoverAndStaysAfterARestart) {
    for (const Case& c : {Case{"9.3", 1, true}, Case{"7.1", 2, false}}) {
        SCOPED_TRACE(std::string("system ") + c.version);
        chooseCoverThroughWebSearch(c);
    }
}

// In the terminal front end the page's images are listed with their places and "image N" taps one.
TEST_F(WebSearchEndToEndTest, TheTerminalListsThePagesImagesAndTapsOneByNumber) {
    ASSERT_NO_FATAL_FAILURE(launchOn("9.3"));
    foundation::NSUserDefaults::standardUserDefaults()->setObjectForKey(server_.url("/search?q=%@"),
                                                                         lumarc::GleanerController::kSearchUrlKey);
    ASSERT_TRUE(driver_->switchTab("Albums"));
    ASSERT_TRUE(driver_->tapRow(NSIndexPath(0, 0)));
    ASSERT_TRUE(driver_->tapText("Use Web Search")) << screen();
    ASSERT_TRUE(driver_->tapText("Yes")) << screen();
    auto gleaner = picker();
    ASSERT_TRUE(gleaner) << screen();
    auto web = gleaner->webView();
    const std::size_t served = servedImages().size();
    ASSERT_TRUE(runUntil([&] {
        const auto elements = web->pageElements();
        return !web->isLoading() && elements.size() > served && elements[served - 1].imageShown;
    })) << screen();
    driver_->advanceClock(2.1);  // the page shows 2.0 s after its load started

    std::istringstream in("show\nimage 99\nimage 1\n");
    std::ostringstream out;
    shell::Terminal terminal(*driver_, out);
    terminal.runScript(in, true);
    const std::string text = out.str();
    EXPECT_NE(text.find("  Image 0 at "), std::string::npos) << text;
    EXPECT_NE(text.find(server_.url(servedImages()[1].path)), std::string::npos) << text;
    EXPECT_NE(text.find("> image 99\n! no image 99 on the page"), std::string::npos) << text;
    EXPECT_LE(distance(gleaner->imageView()->image(), servedImages()[1].colours), kTolerance) << "image 1 previewed";
}

}  // namespace
}  // namespace e2e
