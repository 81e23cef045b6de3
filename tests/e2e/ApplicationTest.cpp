// The application end to end: started by its delegate class on a freshly generated demo device in the
// headless driver, used the way a person would (tabs, rows, the back button, a long press, a switch, the
// refresh button), and checked by what the screen shows: its text dump and its pixels.
//
// The Songs tab and the About root are also written as pictures when LUMARC_SCREENS_DIR names a folder:
//
//   LUMARC_SCREENS_DIR=$PWD/docs/screens build/tests/e2e/e2e_tests --gtest_filter='*Render*'

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoDeviceFixture.h"
#include "ads/AdBannerController.h"
#include "app/ViewController.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/CGImage.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UISwitch.h"
#include "ui/UITabBar.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"
#include "ui/UIWindow.h"

namespace e2e {
namespace {

using ui::CGRect;
using ui::NSIndexPath;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

CGRect inWindow(const ui::UIView& view) { return view.convertRectToView(view.bounds(), nullptr); }

// A rectangle of the picture, in pixels: the window rectangle r at the picture's scale, shrunk by inset
// pixels on each side (to stay clear of edges that antialiasing blends).
struct PixelRect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
};
PixelRect pixels(CGRect r, double scale, int inset = 0) {
    return {static_cast<int>(std::lround(r.origin.x * scale)) + inset, static_cast<int>(std::lround(r.origin.y * scale)) + inset,
            static_cast<int>(std::lround((r.origin.x + r.size.width) * scale)) - inset,
            static_cast<int>(std::lround((r.origin.y + r.size.height) * scale)) - inset};
}

struct Average {
    double r = 0, g = 0, b = 0;
};
Average averageColour(const graphics::CGImage& image, PixelRect area) {
    Average sum;
    double n = 0;
    for (int y = std::max(0, area.y0); y < std::min(image.height(), area.y1); ++y) {
        for (int x = std::max(0, area.x0); x < std::min(image.width(), area.x1); ++x) {
            auto c = image.colorAt(x, y);
            sum.r += c.r, sum.g += c.g, sum.b += c.b, n += 1;
        }
    }
    if (n > 0) sum.r /= n, sum.g /= n, sum.b /= n;
    return sum;
}

// The share of the area's pixels within tolerance of the colour (components 0 to 1).
double shareOfColour(const graphics::CGImage& image, PixelRect area, double red, double green, double blue,
                     int tolerance = 3) {
    const int want[3] = {static_cast<int>(std::lround(red * 255)), static_cast<int>(std::lround(green * 255)),
                         static_cast<int>(std::lround(blue * 255))};
    double match = 0, n = 0;
    for (int y = std::max(0, area.y0); y < std::min(image.height(), area.y1); ++y) {
        for (int x = std::max(0, area.x0); x < std::min(image.width(), area.x1); ++x) {
            auto c = image.colorAt(x, y);
            match += std::abs(c.r - want[0]) <= tolerance && std::abs(c.g - want[1]) <= tolerance &&
                     std::abs(c.b - want[2]) <= tolerance;
            n += 1;
        }
    }
    return n > 0 ? match / n : 0;
}

class ApplicationScreensTest : public ApplicationTest {
protected:
    // The banner's and the tab bar's places in the window, with their pixels checked in the picture:
    // the banner strip (its ad's colour) along the bottom edge, the tab bar (its bar colour) right above it.
    void expectBannerAtTheBottomBelowTheTabBar(const graphics::CGImage& picture, double scale) {
        auto banner = ads::AdBannerController::sharedManager()->bannerView();
        ASSERT_TRUE(banner && banner->currentAd()) << "the banner shows an ad";
        auto tabBar = driver_->tabBar();
        ASSERT_TRUE(tabBar);
        const CGRect window = driver_->window()->bounds();
        const CGRect bannerRect = inWindow(*banner), tabRect = inWindow(*tabBar);
        EXPECT_DOUBLE_EQ(bannerRect.origin.y + bannerRect.size.height, window.size.height) << "banner at the bottom edge";
        EXPECT_DOUBLE_EQ(bannerRect.size.width, window.size.width);
        EXPECT_DOUBLE_EQ(tabRect.origin.y + tabRect.size.height, bannerRect.origin.y) << "tab bar right above the banner";

        ASSERT_EQ(picture.width(), static_cast<int>(std::lround(window.size.width * scale)));
        ASSERT_EQ(picture.height(), static_cast<int>(std::lround(window.size.height * scale)));
        const auto& ad = banner->currentAd()->background;
        // The ad's headline and line cover part of the strip; most of it is the ad's colour.
        EXPECT_GT(shareOfColour(picture, pixels(bannerRect, scale, 2), ad.red, ad.green, ad.blue), 0.6);
        // The bar's own colour shows between and around its items, not the ad's.
        const auto bar = tabBar->backgroundColor();
        ASSERT_TRUE(bar);
        const PixelRect tabArea = pixels(tabRect, scale, 3);
        EXPECT_GT(shareOfColour(picture, tabArea, bar->red(), bar->green(), bar->blue()), 0.6);
        EXPECT_LT(shareOfColour(picture, tabArea, ad.red, ad.green, ad.blue), 0.05);
        // The row of pixels at the border: tab bar above, banner below.
        const int border = static_cast<int>(std::lround(bannerRect.origin.y * scale));
        const PixelRect lastBarRow{0, border - 2, picture.width(), border - 1};
        const PixelRect firstBannerRow{0, border + 1, picture.width(), border + 2};
        EXPECT_GT(shareOfColour(picture, lastBarRow, bar->red(), bar->green(), bar->blue()), 0.6);
        EXPECT_GT(shareOfColour(picture, firstBannerRow, ad.red, ad.green, ad.blue), 0.6);
    }

    void writePictureWhenAsked(const std::string& name) {
        const char* dir = std::getenv("LUMARC_SCREENS_DIR");
        if (!dir || !*dir) return;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(driver_->writePNG(std::filesystem::path(dir) / name)) << name;
    }
};

TEST_F(ApplicationScreensTest, StartsOnTheSongsTabOfFourWithTheBannerUnderTheTabBar) {
    const auto lines = screenLines();
    EXPECT_EQ(lineStartingWith("Navigation:"), "Navigation: \"Songs\" [left: refresh] [right: action]") << screen();
    EXPECT_EQ(lineStartingWith("Tab bar:"), "Tab bar: *Songs* | Albums | Artists | About") << screen();

    // Rows with their detail and their artwork; the list reaches below the screen.
    const auto rows = rowLines();
    ASSERT_GE(rows.size(), 8u) << screen();
    for (const auto& row : rows) EXPECT_TRUE(contains(row, " | ") && contains(row, " [art]")) << row;
    EXPECT_GT(dumpedRowCount(), static_cast<int>(rows.size()));
    EXPECT_TRUE(contains(screen(), "Index: ")) << "a section index";

    // The banner's texts come last: it stands in front of everything, under the tab bar.
    auto banner = ads::AdBannerController::sharedManager()->bannerView();
    ASSERT_TRUE(banner && banner->currentAd());
    const auto tabLine = std::find(lines.begin(), lines.end(), lineStartingWith("Tab bar:"));
    const auto headline = std::find(tabLine, lines.end(), "Label: \"" + banner->currentAd()->product + "\"");
    EXPECT_NE(headline, lines.end()) << "the banner's headline after the tab bar\n" << screen();
    EXPECT_NE(std::find(headline, lines.end(), "Label: \"" + banner->currentAd()->line + "\""), lines.end()) << screen();
    EXPECT_FALSE(driver_->frontAlert()) << "nothing in front at the start";
}

TEST_F(ApplicationScreensTest, EachTabShowsItsScreen) {
    struct Tab {
        std::string title, navigation, tabBar;
        bool list;
    };
    const std::vector<Tab> tabs{
        {"Albums", "Navigation: \"Albums\" [left: refresh] [right: action]", "Tab bar: Songs | *Albums* | Artists | About", true},
        {"Artists", "Navigation: \"Artists\" [left: refresh] [right: action]", "Tab bar: Songs | Albums | *Artists* | About", true},
        {"About", "Navigation: \"About\"", "Tab bar: Songs | Albums | Artists | *About*", false},
        {"Songs", "Navigation: \"Songs\" [left: refresh] [right: action]", "Tab bar: *Songs* | Albums | Artists | About", true},
    };
    int songs = -1;
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.title);
        ASSERT_TRUE(driver_->switchTab(tab.title));
        EXPECT_EQ(lineStartingWith("Navigation:"), tab.navigation) << screen();
        EXPECT_EQ(lineStartingWith("Tab bar:"), tab.tabBar);
        if (tab.list) {
            EXPECT_TRUE(contains(lineStartingWith("Table "), "Table (plain): ")) << screen();
            EXPECT_GE(rowLines().size(), 5u) << screen();
            EXPECT_TRUE(contains(screen(), "Index: ")) << screen();
            if (tab.title == "Songs") songs = dumpedRowCount();
        } else {
            EXPECT_EQ(lineStartingWith("Table "), "Table (grouped): 1 section, 7 rows") << screen();
        }
        EXPECT_TRUE(ads::AdBannerController::sharedManager()->isBannerShown()) << "the banner stays on every tab";
    }
    // Fewer albums and artists than songs; the lists are the library's, not the same rows thrice.
    ASSERT_TRUE(driver_->switchTab("Albums"));
    const int albums = dumpedRowCount();
    ASSERT_TRUE(driver_->switchTab("Artists"));
    const int artists = dumpedRowCount();
    EXPECT_GT(songs, albums);
    EXPECT_GT(songs, artists);
    EXPECT_GT(albums, 0);
    EXPECT_GT(artists, 0);
}

TEST_F(ApplicationScreensTest, AboutRootLeadsToEachPageAndBack) {
    ASSERT_TRUE(driver_->switchTab("About"));
    const std::vector<std::string> root{
        "[0,0] Lumarc Version 1.0 [icon Icon]", "[0,1] About Lumarc [no art] >", "[0,2] FAQ [no art] >",
        "[0,3] More help [no art] >",     "[0,4] Delvo Apps [no art] >",   "[0,5] Share [no art] >",
        "[0,6] Settings [no art] >",
    };
    EXPECT_EQ(rowLines(), root) << screen();

    struct Page {
        int row;
        std::string navigation, table;
        std::vector<std::string> shows;  // texts that begin rows of the page
    };
    const std::vector<Page> pages{
        {1, "Navigation: \"Lumarc\" [back: About]", "Table (grouped): 1 section, 4 rows",
         {"[0,0] Lumarc can change album, artist and song artwork.", "[0,1] Meant for personal use only"}},
        {2, "Navigation: \"FAQ\" [back: About]", "Table (grouped): 1 section, 5 rows",
         {"[0,0] Q: Does this work with iTunes Match?", "[0,1] Q: Will changes sync back"}},
        {3, "Navigation: \"More help\" [back: About]", "Table (grouped): 1 section, 5 rows",
         {"[0,1] For major problems, please use the contact form in Cydia. Please check the FAQ"}},
        {4, "Navigation: (none) [back: About]", "Table (grouped): 1 section, 8 rows", {"[0,0] Tamble", "[0,1] Tamble+", "[0,2] Orrin"}},
        {5, "Navigation: \"Share\" [back: About]", "Table (grouped): 1 section, 2 rows", {"[0,0] Facebook", "[0,1] Twitter"}},
        {6, "Navigation: \"Settings\" [back: About]", "Table (grouped): 3 sections, 6 rows",
         {"[0,0] Only music", "[0,1] Items without artwork", "[1,0] Search URL"}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.navigation);
        ASSERT_TRUE(driver_->tapRow(NSIndexPath(0, page.row)));
        EXPECT_EQ(lineStartingWith("Navigation:"), page.navigation) << screen();
        EXPECT_EQ(lineStartingWith("Table "), page.table) << screen();
        const auto rows = rowLines();
        for (const auto& text : page.shows) {
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(text, 0) == 0; }))
                << text << "\n" << screen();
        }
        EXPECT_EQ(lineStartingWith("Tab bar:"), "Tab bar: Songs | Albums | Artists | *About*");
        EXPECT_FALSE(driver_->frontAlert());
        ASSERT_TRUE(driver_->goBack());
        EXPECT_EQ(lineStartingWith("Navigation:"), "Navigation: \"About\"") << screen();
        EXPECT_FALSE(driver_->canGoBack());
    }
    // The header row leads nowhere.
    ASSERT_TRUE(driver_->tapRow(NSIndexPath(0, 0)));
    EXPECT_EQ(lineStartingWith("Navigation:"), "Navigation: \"About\"");
    EXPECT_FALSE(driver_->canGoBack());
}

TEST_F(ApplicationScreensTest, SongsTabAndAboutRootRenderWithBannerTabBarAndCover) {
    auto songs = driver_->renderWindow();
    ASSERT_TRUE(songs);
    const double pictureScale = songs->scale();
    const auto& songsPicture = *songs->CGImage();
    expectBannerAtTheBottomBelowTheTabBar(songsPicture, pictureScale);

    // The first row shows its album's cover: the drawn picture where its image view stands has the
    // cover's colours, not the question mark's or the row's white.
    auto table = driver_->frontTable();
    ASSERT_TRUE(table);
    auto cell = table->cellForRowAtIndexPath(NSIndexPath(0, 0));
    ASSERT_TRUE(cell);
    auto cover = cell->imageView()->image();
    ASSERT_TRUE(cover);
    EXPECT_NE(cover, graphics::UIImage::imageNamed("739-question")) << "the first song has artwork";
    const auto coverPixels = cover->CGImage();
    ASSERT_TRUE(coverPixels);
    const Average expected = averageColour(*coverPixels, {0, 0, coverPixels->width(), coverPixels->height()});
    const Average drawn = averageColour(songsPicture, pixels(inWindow(*cell->imageView()), pictureScale, 2));
    EXPECT_NEAR(drawn.r, expected.r, 20);
    EXPECT_NEAR(drawn.g, expected.g, 20);
    EXPECT_NEAR(drawn.b, expected.b, 20);
    EXPECT_LT(drawn.r + drawn.g + drawn.b, 3 * 235) << "not the row's white";
    writePictureWhenAsked("songs-tab.png");

    ASSERT_TRUE(driver_->switchTab("About"));
    auto about = driver_->renderWindow();
    ASSERT_TRUE(about);
    expectBannerAtTheBottomBelowTheTabBar(*about->CGImage(), about->scale());
    writePictureWhenAsked("about-root.png");
}

TEST_F(ApplicationScreensTest, LongPressSwitchesTheSongsListToMultipleSelectionAndBack) {
    auto table = driver_->frontTable();
    ASSERT_TRUE(table);
    const NSIndexPath pressed(1, 1), other(1, 2);
    ASSERT_TRUE(driver_->longPressRow(pressed));
    // The pressed row is selected again a moment after the switch.
    driver_->advanceClock(0.3);
    EXPECT_TRUE(contains(lineStartingWith("Table "), "Table (plain, editing): ")) << screen();
    EXPECT_TRUE(table->isEditing());
    auto rows = rowLines();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const std::string& r) { return contains(r, "] ( ) ") || contains(r, "] (x) "); }))
        << "every row has a checkmark control\n" << screen();

    // Taps add rows to the selection and open nothing.
    ASSERT_TRUE(driver_->tapRow(other));
    EXPECT_FALSE(driver_->frontAlert()) << "no row sheet in multiple selection";
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<NSIndexPath>{pressed, other}));
    rows = rowLines();
    const auto selected = std::count_if(rows.begin(), rows.end(), [](const std::string& r) {
        return contains(r, "] (x) ") && contains(r, "(selected)");
    });
    EXPECT_EQ(selected, 2) << screen();
    // A second tap takes a row out again.
    ASSERT_TRUE(driver_->tapRow(other));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<NSIndexPath>{pressed}));

    // Another long press goes back to single selection.
    ASSERT_TRUE(driver_->longPressRow(other));
    driver_->advanceClock(0.3);
    EXPECT_TRUE(contains(lineStartingWith("Table "), "Table (plain): ")) << screen();
    EXPECT_FALSE(table->isEditing());
    EXPECT_FALSE(listOfTab(0)->multipleSelectionMode());
}

TEST_F(ApplicationScreensTest, ItemsWithoutArtworkTurnedOffLeavesThemOutOfTheAlbumsAfterARefresh) {
    ASSERT_TRUE(driver_->switchTab("Albums"));
    auto albums = listOfTab(1);
    ASSERT_TRUE(albums);
    const int before = dumpedRowCount();
    const auto withoutArtwork = [&] {
        const auto& items = albums->mediaLibraryDatabaseItems();
        return std::count_if(items.begin(), items.end(),
                             [](const auto& e) { return lumarc::ViewController::artworkCacheIdIsEmpty(e->artworkCacheID()); });
    };
    const auto missing = withoutArtwork();
    ASSERT_GT(missing, 0) << "the demo device has albums without artwork";
    EXPECT_EQ(before, static_cast<int>(albums->mediaLibraryDatabaseItems().size()));

    // About > Settings: the switch of "Items without artwork", on by default, tapped off.
    ASSERT_TRUE(driver_->switchTab("About"));
    ASSERT_TRUE(driver_->tapText("Settings"));
    ASSERT_EQ(lineStartingWith("Navigation:"), "Navigation: \"Settings\" [back: About]");
    auto settings = driver_->frontTable();
    ASSERT_TRUE(settings);
    auto cell = settings->cellForRowAtIndexPath(NSIndexPath(0, 1));
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->textLabel()->text(), "Items without artwork");
    auto toggle = std::dynamic_pointer_cast<ui::UISwitch>(cell->accessoryView());
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isOn());
    const CGRect at = inWindow(*toggle);
    ASSERT_TRUE(driver_->tap({at.origin.x + at.size.width / 2, at.origin.y + at.size.height / 2}));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(foundation::NSUserDefaults::standardUserDefaults()->boolForKey("switchMissingArtwork"));
    ASSERT_TRUE(driver_->goBack());

    // The list keeps its rows until its refresh button runs the query again.
    ASSERT_TRUE(driver_->switchTab("Albums"));
    EXPECT_EQ(dumpedRowCount(), before);
    ASSERT_TRUE(driver_->tapBarButton(shell::BarButton::Left));
    EXPECT_EQ(dumpedRowCount(), before - static_cast<int>(missing)) << screen();
    EXPECT_EQ(withoutArtwork(), 0);
    EXPECT_EQ(lineStartingWith("Navigation:"), "Navigation: \"Albums\" [left: refresh] [right: action]");
}

}  // namespace
}  // namespace e2e
