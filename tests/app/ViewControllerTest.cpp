// The library list screen on generated libraries: its bar, title and first load; sections, index and
// getItemAtPosition; the cells' artwork per system version (library, file, remote server); single and
// multiple selection and the long press; keeping the selection across reloads.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/AppTestSupport.h"
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "kit/BadgeTableViewCell.h"
#include "support/LoopbackHttpServer.h"
#include "librarygen/CoverArt.h"
#include "ui/EventInjection.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"
#include "support/RunLoopUntil.h"

namespace apptest {
namespace {

using lumarc::MediaLibraryDatabaseEntry;
using lumarc::ViewController;
using ui::NSIndexPath;

// Records the rows handed on for their commands.
class RecordingViewController : public ViewController {
public:
    using ViewController::ViewController;
    void artworkDelvoDidSelectRowAtIndexPathMediaItem(const NSIndexPath& indexPath,
                                                      const std::shared_ptr<MediaLibraryDatabaseEntry>& item) override {
        selections.emplace_back(indexPath, item);
    }
    std::vector<std::pair<NSIndexPath, std::shared_ptr<MediaLibraryDatabaseEntry>>> selections;
};

// Image sizes that tell the images apart: the fixture's covers are 8 pixels wide.
constexpr int kQuestionPixels = 3;
constexpr int kCloudPixels = 5;
constexpr int kCoverPixels = 8;
constexpr int kRemotePixels = 11;

std::string png(int pixels, unsigned rgb) {
    auto jpeg = librarygen::coverArtJpeg("", rgb, pixels, false);
    auto data = graphics::UIImagePNGRepresentation(graphics::UIImage::imageWithData(*jpeg));
    return std::string(data->begin(), data->end());
}

class ViewControllerTest : public AppTest {
protected:
    // A bundle with the two cell images, as the main bundle (a path of its own: images are kept by
    // bundle path for the run).
    void installBundle() {
        const auto app = hostRoot() / "Applications/ListsTest.app";
        std::filesystem::create_directories(app);
        ASSERT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"CFBundleIdentifier", "net.delvo.lumarc"}}, app / "Info.plist"));
        std::ofstream(app / "739-question.png", std::ios::binary) << png(kQuestionPixels, 0xCC2222);
        std::ofstream(app / "731-cloud-download.png", std::ios::binary) << png(kCloudPixels, 0x2222CC);
        foundation::NSBundle::setMainBundlePath("/Applications/ListsTest.app");
    }

    void useList(const std::string& version, std::int32_t type,
                 std::optional<librarygen::LibraryOptions> options = std::nullopt) {
        useLibrary(version, options);
        installBundle();
        setCloudShown(true);
        setDefault("switchMissingArtwork", true);
        show(type);
    }

    void show(std::int32_t type) {
        vc_ = std::make_shared<RecordingViewController>(type);
        nav_ = ui::UINavigationController::initWithRootViewController(vc_);
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        loop_.runUntilIdle();
    }

    ui::UITableView& table() { return *vc_->tableView(); }

    // A cell as the table asks for it.
    std::shared_ptr<ui::UITableViewCell> cellAt(const NSIndexPath& indexPath) {
        return vc_->tableViewCellForRowAtIndexPath(table(), indexPath);
    }
    // The width in points the cell lays its image out at (a cover's bitmap is made at the screen's scale).
    static int imageWidth(const ui::UITableViewCell& cell) {
        const auto image = cell.imageView()->image();
        return image ? static_cast<int>(std::lround(image->size().width)) : 0;
    }
    // The index path of the first row whose entry satisfies the test.
    std::optional<NSIndexPath> rowWhere(const std::function<bool(const MediaLibraryDatabaseEntry&)>& test) {
        for (ui::NSInteger s = 0; s < vc_->numberOfSectionsInTableView(table()); ++s) {
            for (ui::NSInteger r = 0; r < vc_->tableViewNumberOfRowsInSection(table(), s); ++r) {
                auto e = vc_->getItemAtPosition({s, r});
                if (e && test(*e)) return NSIndexPath(s, r);
            }
        }
        return std::nullopt;
    }
    std::optional<NSIndexPath> rowTitled(const std::string& title) {
        return rowWhere([&](const MediaLibraryDatabaseEntry& e) { return e.title() == title; });
    }

    // Runs the main loop until done() holds, for work that waits on real input (a download); false after
    // 10 s of real time. The loop's clock stands still, so a watchdog ends a wait that nothing wakes.
    bool runUntil(const std::function<bool()>& done) { return testsupport::runLoopUntil(loop_.loop(), done); }

    std::shared_ptr<RecordingViewController> vc_;
    std::shared_ptr<ui::UINavigationController> nav_;
    std::shared_ptr<ui::UIWindow> window_;
};

// A library of exactly these songs (all local, all listed).
librarygen::LibraryOptions fewSongs(const std::string& version, int count) {
    auto options = librarygen::fixtureLibraryOptions(*librarygen::SystemVersion::parse(version));
    options.songCount = count;
    options.albumCount = 1;
    options.edgeCases = false;
    return options;
}

TEST_F(ViewControllerTest, TitleBarButtonsAndFirstLoadPerType) {
    useLibrary("9.3");
    installBundle();
    const char* titles[] = {"Albums", "Artists", "Songs"};
    for (std::int32_t type = 0; type <= 2; ++type) {
        show(type);
        EXPECT_EQ(vc_->title(), titles[type]);
        EXPECT_EQ(vc_->artworkType(), type);
        auto left = vc_->navigationItem()->leftBarButtonItem();
        auto right = vc_->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(left && right);
        EXPECT_EQ(left->systemItem(), ui::UIBarButtonSystemItem::Refresh);
        EXPECT_TRUE(left->isEnabled());
        EXPECT_EQ(right->systemItem(), ui::UIBarButtonSystemItem::Action);
        EXPECT_FALSE(vc_->multipleSelectionMode());
        EXPECT_FALSE(vc_->mediaLibraryDatabaseItems().empty());
        EXPECT_EQ(table().style(), ui::UITableViewStyle::Plain);
        ASSERT_TRUE(vc_->backgroundThread());
        EXPECT_EQ(dispatch::dispatch_queue_get_label(vc_->backgroundThread()), "viewController");
    }
    foundation::NSLogCapture log;
    show(5);
    EXPECT_FALSE(vc_->title());
    EXPECT_TRUE(log.contains("unknown!"));
    EXPECT_EQ(vc_->numberOfSectionsInTableView(table()), 0);
}

TEST_F(ViewControllerTest, SectionsIndexAndRowsOfThreeSongsUnderTwoLetters) {
    useLibrary("8.4", fewSongs("8.4", 3));
    executeSQL("UPDATE item_extra SET location = 'x.mp3', integrity = x'00', total_time_ms = 1000;"
               "UPDATE item SET media_type = 8, base_location_id = 3840");
    const char* titles[] = {"apple", "Banana", "berry"};
    for (std::size_t i = 0; i < 3; ++i) {
        executeSQL("UPDATE item_extra SET title = '" + std::string(titles[i]) + "' WHERE item_pid = " +
                   std::to_string(library().songs[i].pid));
    }
    installBundle();
    setDefault("switchMissingArtwork", true);
    show(2);
    EXPECT_EQ(vc_->indexDictionary(), (lumarc::IndexDictionary{{"A", 1}, {"B", 2}}));
    ASSERT_EQ(vc_->numberOfSectionsInTableView(table()), 2);
    EXPECT_EQ(vc_->tableViewTitleForHeaderInSection(table(), 0), "A");
    EXPECT_EQ(vc_->tableViewNumberOfRowsInSection(table(), 1), 2);
    EXPECT_EQ(vc_->sectionIndexTitlesForTableView(table()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(vc_->tableViewSectionForSectionIndexTitleAtIndex(table(), "B", 1), 1);
    EXPECT_EQ(vc_->getItemAtPosition({1, 1})->title(), "berry");
    EXPECT_EQ(vc_->getItemAtPosition({0, 0})->title(), "apple");
    EXPECT_FALSE(vc_->getItemAtPosition({1, 2}));
    EXPECT_FALSE(vc_->getItemAtPosition({2, 0}));
    EXPECT_EQ(cellAt({1, 0})->textLabel()->text(), "Banana");
}

// A row counted by updateSectionsArray is one the lookup reaches: the list's last entry, under its
// own key, once.
TEST_F(ViewControllerTest, UpdateSectionsArrayCountsOnlyRowsTheLookupFinds) {
    useLibrary("9.3", fewSongs("9.3", 2));
    executeSQL("UPDATE item_extra SET location = 'x.mp3', integrity = x'00', total_time_ms = 1000;"
               "UPDATE item SET media_type = 8, base_location_id = 3840");
    executeSQL("UPDATE item_extra SET title = 'apple' WHERE item_pid = " + std::to_string(library().songs[0].pid));
    executeSQL("UPDATE item_extra SET title = 'berry' WHERE item_pid = " + std::to_string(library().songs[1].pid));
    installBundle();
    setDefault("switchMissingArtwork", true);
    show(2);
    const lumarc::IndexDictionary loaded{{"A", 1}, {"B", 1}};
    ASSERT_EQ(vc_->indexDictionary(), loaded);

    // No entry titled so: nothing to count.
    vc_->updateSectionsArray("cherry");
    EXPECT_EQ(vc_->indexDictionary(), loaded);
    EXPECT_EQ(vc_->numberOfSectionsInTableView(table()), 2);

    // An appended entry is counted under its key and found there, however often it is counted.
    auto items = vc_->mediaLibraryDatabaseItems();
    auto cherry = std::make_shared<lumarc::MediaLibraryDatabaseEntry>();
    cherry->setTitle("cherry");
    items.push_back(cherry);
    vc_->setMediaLibraryDatabaseItems(items);
    for (int i = 0; i < 2; ++i) {
        vc_->updateSectionsArray("cherry");
        EXPECT_EQ(vc_->indexDictionary(), (lumarc::IndexDictionary{{"A", 1}, {"B", 1}, {"C", 1}}));
        ASSERT_EQ(vc_->tableViewNumberOfRowsInSection(table(), 2), 1);
        EXPECT_EQ(vc_->getItemAtPosition({2, 0}), cherry);
    }
    // Its title's key is not "A": it is not counted there.
    vc_->updateSectionsArray("avocado");
    EXPECT_EQ(vc_->tableViewNumberOfRowsInSection(table(), 0), 1);
}

TEST_F(ViewControllerTest, RowsOfALetterThatSqliteDoesNotFoldAreFoundWhereTheyStand) {
    // NOCASE folds only ASCII: "Éa" and "éc" share the key "É" but "Ña" sorts between them.
    useLibrary("9.3", fewSongs("9.3", 3));
    executeSQL("UPDATE item_extra SET location = 'x.mp3', integrity = x'00', total_time_ms = 1000;"
               "UPDATE item SET media_type = 8, base_location_id = 3840");
    const char* titles[] = {"\xC3\x89" "a", "\xC3\x91" "a", "\xC3\xA9" "c"};
    for (std::size_t i = 0; i < 3; ++i) {
        executeSQL("UPDATE item_extra SET title = '" + std::string(titles[i]) + "' WHERE item_pid = " +
                   std::to_string(library().songs[i].pid));
    }
    installBundle();
    setDefault("switchMissingArtwork", true);
    show(2);
    ASSERT_EQ(vc_->sectionIndexTitlesForTableView(table()), (std::vector<std::string>{"\xC3\x89", "\xC3\x91"}));
    EXPECT_EQ(vc_->getItemAtPosition({0, 0})->title(), titles[0]);
    EXPECT_EQ(vc_->getItemAtPosition({0, 1})->title(), titles[2]);
    EXPECT_EQ(vc_->getItemAtPosition({1, 0})->title(), titles[1]);
}

TEST_F(ViewControllerTest, EmptyLibraryShowsNoSectionsAndNoIndex) {
    auto options = fewSongs("8.4", 0);
    options.albumCount = 0;
    useList("8.4", 2, options);
    EXPECT_EQ(vc_->numberOfSectionsInTableView(table()), 0);
    EXPECT_FALSE(vc_->sectionIndexTitlesForTableView(table()));
    EXPECT_FALSE(table().showsSectionIndex());
    vc_->reloadSearchQuery();
    EXPECT_EQ(table().numberOfSections(), 0);
    EXPECT_FALSE(vc_->getItemAtPosition({0, 0}));
}

TEST_F(ViewControllerTest, CellsShowTitleSubtitleAndAnEmptyBadge) {
    useList("9.3", 2);
    const auto ip = rowTitled("Loose Single");
    ASSERT_TRUE(ip);
    auto cell = cellAt(*ip);
    auto badged = std::dynamic_pointer_cast<kit::BadgeTableViewCell>(cell);
    ASSERT_TRUE(badged);
    EXPECT_EQ(badged->style(), ui::UITableViewCellStyle::Subtitle);
    EXPECT_EQ(badged->reuseIdentifier(), "Cell");
    EXPECT_FALSE(badged->showsBadge());
    EXPECT_EQ(cell->textLabel()->text(), "Loose Single");
    EXPECT_EQ(cell->detailTextLabel()->text(), vc_->getItemAtPosition(*ip)->subtitle());
    // Every cell carries one long-press recogniser, however often it is reused.
    for (int i = 0; i < 3; ++i) cell = vc_->tableViewCellForRowAtIndexPath(table(), *ip);
    int presses = 0;
    for (const auto& r : cell->gestureRecognizers()) {
        if (auto* lp = dynamic_cast<ui::UILongPressGestureRecognizer*>(r.get())) {
            ++presses;
            EXPECT_EQ(lp->minimumPressDuration(), 1.0);
            EXPECT_EQ(lp->delegate().get(), static_cast<ui::UIGestureRecognizerDelegate*>(cell.get()));
        }
    }
    EXPECT_EQ(presses, 1);
}

TEST_F(ViewControllerTest, CellArtworkComesFromTheLibraryBelowEight) {
    for (const char* version : {"6.1", "7.1"}) {
        SCOPED_TRACE(version);
        useList(version, 2);
        // A song whose cache id has stored formats shows the stored image.
        const auto withArt = rowWhere([&](const MediaLibraryDatabaseEntry& e) {
            auto lib = lumarc::MusicLibraryHelper::openMusicLibraryShared();
            return !ViewController::artworkCacheIdIsEmpty(e.artworkCacheID()) &&
                   lib->hasArtworkForCacheIDEnsureArtworkFileExists(*e.artworkCacheID(), true);
        });
        ASSERT_TRUE(withArt);
        EXPECT_EQ(imageWidth(*cellAt(*withArt)), kCoverPixels);
        // A song without artwork keeps the question mark and starts no download.
        const auto without = rowWhere(
            [](const MediaLibraryDatabaseEntry& e) { return ViewController::artworkCacheIdIsEmpty(e.artworkCacheID()); });
        ASSERT_TRUE(without);
        EXPECT_EQ(imageWidth(*cellAt(*without)), kQuestionPixels);
        // Stored rows whose bytes are lost answer NO and fall through; a plain number starts no download.
        EXPECT_FALSE(vc_->getRemoteImageForCellIfArtworkIdHasSlash(cellAt(*without), std::string("1234")));
    }
}

TEST_F(ViewControllerTest, CellArtworkComesFromTheFileFromEightOn) {
    for (const char* version : {"8.3", "9.3"}) {
        SCOPED_TRACE(version);
        useList(version, 2);
        const std::string originals = lumarc::MusicLibraryHelper::getArtworkPath();
        const auto withFile = rowWhere([&](const MediaLibraryDatabaseEntry& e) {
            return e.artworkPath() && !e.artworkPath()->empty() &&
                   std::filesystem::is_regular_file(hostPath(originals + "/" + *e.artworkPath()));
        });
        ASSERT_TRUE(withFile);
        auto cell = cellAt(*withFile);
        EXPECT_EQ(imageWidth(*cell), kCoverPixels);

        // The file goes: the row shows no image at all.
        const auto entry = vc_->getItemAtPosition(*withFile);
        std::filesystem::remove(hostPath(originals + "/" + *entry->artworkPath()));
        EXPECT_FALSE(cellAt(*withFile)->imageView()->image());

        // No artwork path: the question mark stays, and an identifier with "/" loads nothing remote here.
        entry->setArtworkPath(std::nullopt);
        entry->setArtworkCacheID("some/remote/path");
        EXPECT_EQ(imageWidth(*cellAt(*withFile)), kQuestionPixels);
    }
}

TEST_F(ViewControllerTest, RemoteArtworkForIdentifiersWithASlashBelowEight) {
    testsupport::LoopbackHttpServer server([](const std::string& path) {
        testsupport::LoopbackHttpServer::Response r;
        if (path == "/art/good/cover.png") {
            r.body = png(kRemotePixels, 0x22CC22);
            r.kind = testsupport::LoopbackHttpServer::Response::Kind::Gated;
        } else {
            r.status = 404;
        }
        return r;
    });
    useLibrary("7.1");
    installBundle();
    setCloudShown(true);
    setDefault("switchMissingArtwork", true);
    foundation::NSUserDefaults::standardUserDefaults()->setObjectForKey(
        foundation::PlistValue(server.url("/art/")), ViewController::kRemoteArtworkServerKey);
    // Below 8.0 an artist's own image id is text; the library has no artwork under such an id.
    const auto& artists = library().albumArtists;
    ASSERT_GE(artists.size(), 2u);
    executeSQL("UPDATE album_artist SET artist_artwork_cache_id = 'good/cover.png' WHERE album_artist_pid = " +
               std::to_string(artists[0].pid));
    executeSQL("UPDATE album_artist SET artist_artwork_cache_id = 'missing/cover.png' WHERE album_artist_pid = " +
               std::to_string(artists[1].pid));
    show(1);

    const auto good = rowTitled(artists[0].name);
    const auto missing = rowTitled(artists[1].name);
    ASSERT_TRUE(good && missing);
    auto goodCell = cellAt(*good);
    EXPECT_EQ(imageWidth(*goodCell), kCloudPixels) << "the placeholder while it loads";
    server.release();
    ASSERT_TRUE(runUntil([&] { return imageWidth(*goodCell) == kRemotePixels; }));
    auto missingCell = cellAt(*missing);
    ASSERT_TRUE(runUntil([&] { return imageWidth(*missingCell) == kQuestionPixels; }));
    EXPECT_GE(server.requests("/art/missing/cover.png"), 1);
}

TEST_F(ViewControllerTest, AReusedCellDropsItsPendingDownload) {
    testsupport::LoopbackHttpServer server([](const std::string&) {
        testsupport::LoopbackHttpServer::Response r;
        r.kind = testsupport::LoopbackHttpServer::Response::Kind::Hang;
        return r;
    });
    useList("7.1", 1);
    foundation::NSUserDefaults::standardUserDefaults()->setObjectForKey(
        foundation::PlistValue(server.url("/")), ViewController::kRemoteArtworkServerKey);
    const NSIndexPath row(0, 0);
    auto cell = table().cellForRowAtIndexPath(row);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(vc_->getRemoteImageForCellIfArtworkIdHasSlash(cell, std::string("slow/cover.png")));
    ASSERT_TRUE(server.waitForRequests("/slow/cover.png", 1, std::chrono::seconds(5)));
    // The cell is given its row again, now without artwork, before the image comes: the download is
    // dropped (the client hangs up), so nothing can land on the row later.
    vc_->getItemAtPosition(row)->setArtworkCacheID(std::nullopt);
    table().reloadRowsAtIndexPathsWithRowAnimation({row}, ui::UITableViewRowAnimation::None);
    ASSERT_EQ(table().cellForRowAtIndexPath(row), cell) << "the same cell, reconfigured";
    EXPECT_EQ(imageWidth(*cell), kQuestionPixels);
    EXPECT_TRUE(server.waitForClosedByClient(1, std::chrono::seconds(5)));
    loop_.runUntilIdle();
    EXPECT_EQ(imageWidth(*cell), kQuestionPixels);
}

// The library's value never picks the host: nothing is fetched without a server, and then only
// addresses below it.
TEST_F(ViewControllerTest, OnlyAddressesBelowTheSetServerAreFetched) {
    testsupport::LoopbackHttpServer server([](const std::string&) {
        testsupport::LoopbackHttpServer::Response r;
        r.status = 404;
        return r;
    });
    useList("7.1", 1);
    const std::string base = server.url("/");  // "http://127.0.0.1:PORT/"
    const std::string host = base.substr(0, base.size() - 1);
    struct Case {
        std::string server, id;
        bool fetched;
    };
    const Case cases[] = {
        {"", "evil.example/cover.png", false},
        {host + "/art/", "good/cover.png", true},
        {host, "/art/cover.png", true},
        {host + "/art", "s/cover.png", false},          // a sibling folder, "/arts/..."
        {host, "@evil.example/cover.png", false},       // another host
        {host, ".evil.example/cover.png", false},
        {host + "/art/", "../admin/cover.png", false},
        {host + "/art/", "a/%2e%2e/%2E%2E/cover.png", false},
        {"not a server", "a/cover.png", false},
    };
    auto cell = table().cellForRowAtIndexPath(NSIndexPath(0, 0));
    ASSERT_TRUE(cell);
    for (const Case& c : cases) {
        foundation::NSUserDefaults::standardUserDefaults()->setObjectForKey(foundation::PlistValue(c.server),
                                                                           ViewController::kRemoteArtworkServerKey);
        foundation::NSLogCapture log;
        EXPECT_EQ(vc_->getRemoteImageForCellIfArtworkIdHasSlash(cell, c.id), c.fetched) << c.server << " " << c.id;
        EXPECT_EQ(log.contains("no remote artwork"), !c.fetched) << c.server << " " << c.id;
        loop_.runUntilIdle();
    }
}

TEST_F(ViewControllerTest, TapsHandOnTheRowOnlyInSingleSelection) {
    useList("9.3", 0);
    const NSIndexPath first(0, 0);
    ASSERT_TRUE(ui::EventInjection::tapRow(table(), first));
    ASSERT_EQ(vc_->selections.size(), 1u);
    EXPECT_EQ(vc_->selections[0].first, first);
    EXPECT_EQ(vc_->selections[0].second, vc_->getItemAtPosition(first));
    EXPECT_EQ(table().indexPathForSelectedRow(), first);

    // A long press enters multiple selection with the pressed row selected 0.3 s later.
    const NSIndexPath second(1, 0);
    ASSERT_TRUE(ui::EventInjection::longPressRow(table(), second, 1.1,
                                                 [&](double s) { loop_.advanceBySeconds(s); }));
    EXPECT_TRUE(vc_->multipleSelectionMode());
    EXPECT_TRUE(table().isEditing());
    loop_.advanceBySeconds(0.3);
    EXPECT_EQ(table().indexPathsForSelectedRows(), (std::vector<NSIndexPath>{second}));
    EXPECT_EQ(vc_->selections.size(), 1u) << "the press is no tap";

    // Taps now toggle checkmarks only.
    ASSERT_TRUE(ui::EventInjection::tapRow(table(), first));
    EXPECT_EQ(vc_->selections.size(), 1u);
    EXPECT_EQ(table().indexPathsForSelectedRows().size(), 2u);
    EXPECT_EQ(vc_->tableViewEditingStyleForRowAtIndexPath(table(), first), ui::UITableViewCellEditingStyle::InsertDelete);

    // The accessory button hands the row on in either mode.
    table().tapAccessoryButtonForRowWithIndexPath(second);
    ASSERT_EQ(vc_->selections.size(), 2u);
    EXPECT_EQ(vc_->selections[1].first, second);

    // A second long press goes back to single selection.
    ASSERT_TRUE(ui::EventInjection::longPressRow(table(), first, 1.1, [&](double s) { loop_.advanceBySeconds(s); }));
    loop_.advanceBySeconds(0.3);
    EXPECT_FALSE(vc_->multipleSelectionMode());
    EXPECT_FALSE(table().isEditing());
    EXPECT_EQ(table().indexPathsForSelectedRows(), (std::vector<NSIndexPath>{first}));
}

TEST_F(ViewControllerTest, LongPressCleanupOfARowThatIsGoneDoesNothing) {
    useList("9.3", 2);
    const ui::NSInteger lastSection = vc_->numberOfSectionsInTableView(table()) - 1;
    const NSIndexPath last(lastSection, vc_->tableViewNumberOfRowsInSection(table(), lastSection) - 1);
    ASSERT_TRUE(ui::EventInjection::longPressRow(table(), last, 1.1, [&](double s) { loop_.advanceBySeconds(s); }));
    // Within the 0.3 s the list shrinks to nothing.
    executeSQL("DELETE FROM item");
    vc_->reloadSearchQuery();
    loop_.advanceBySeconds(0.3);
    EXPECT_TRUE(table().indexPathsForSelectedRows().empty());
    EXPECT_TRUE(vc_->multipleSelectionMode());
}

TEST_F(ViewControllerTest, RefreshKeepsTheSelectionOfRowsThatRemain) {
    useList("8.3", 0);
    vc_->setMultipleSelectionMode(true);
    table().setEditingAnimated(true, false);
    const ui::NSInteger lastSection = vc_->numberOfSectionsInTableView(table()) - 1;
    const NSIndexPath first(0, 0);
    const NSIndexPath last(lastSection, vc_->tableViewNumberOfRowsInSection(table(), lastSection) - 1);
    table().selectRowAtIndexPathAnimatedScrollPosition(first, false, ui::UITableViewScrollPosition::None);
    table().selectRowAtIndexPathAnimatedScrollPosition(last, false, ui::UITableViewScrollPosition::None);
    vc_->refreshTableKeepSelection();
    EXPECT_EQ(table().indexPathsForSelectedRows(), (std::vector<NSIndexPath>{first, last}));
    vc_->refreshSelectedCells();
    EXPECT_EQ(table().indexPathsForSelectedRows(), (std::vector<NSIndexPath>{first, last}));

    // The last album leaves the list: its selection goes, the first row's stays.
    const auto lastEntry = vc_->getItemAtPosition(last);
    executeSQL("DELETE FROM album WHERE album_pid = " + *lastEntry->identifier());
    vc_->executeSearchQuery();
    vc_->refreshTableKeepSelection();
    EXPECT_EQ(table().indexPathsForSelectedRows(), (std::vector<NSIndexPath>{first}));
}

TEST_F(ViewControllerTest, RefreshButtonReloadsTheList) {
    useList("9.3", 0);
    const auto before = vc_->mediaLibraryDatabaseItems().size();
    executeSQL("DELETE FROM album WHERE album_pid = " + *vc_->getItemAtPosition({0, 0})->identifier());
    ASSERT_TRUE(vc_->navigationItem()->leftBarButtonItem()->sendAction());
    EXPECT_EQ(vc_->mediaLibraryDatabaseItems().size(), before - 1);
    EXPECT_TRUE(vc_->navigationItem()->leftBarButtonItem()->isEnabled());
    EXPECT_EQ(table().numberOfRowsInSection(0), vc_->tableViewNumberOfRowsInSection(table(), 0));
}

TEST_F(ViewControllerTest, FailingQueryLeavesAnEmptyListAndTheAlert) {
    useLibrary("9.3");
    installBundle();
    executeSQL("DROP TABLE best_artwork_token");
    foundation::NSLogCapture log;
    show(0);
    EXPECT_TRUE(vc_->mediaLibraryDatabaseItems().empty());
    EXPECT_EQ(frontAlertMessage(), "Query Error, check syslog!");
    EXPECT_TRUE(log.contains("Query failed!"));
    EXPECT_TRUE(vc_->navigationItem()->leftBarButtonItem()->isEnabled());
}

}  // namespace
}  // namespace apptest
