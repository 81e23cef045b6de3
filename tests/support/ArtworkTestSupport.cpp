/*
 * Puts a library list on screen over a generated library and lets a test pick rows, read the
 * database and compare pictures. useList prepares the device and settings and then calls show,
 * which builds the controllers and window that the row helpers read through vc_. Database reads
 * open a connection of their own each time, so they see what has been committed by then. Framework
 * calls are recorded by triggers inside the database, which must be installed before the action
 * under test.
 */
#include "support/ArtworkTestSupport.h"

#include <sqlite3.h>

#include <cmath>

#include "app/MusicLibraryHelper.h"
#include "foundation/NSString.h"
#include "graphics/CGImage.h"
#include "ui/UIApplication.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"
#include "ui/UITableView.h"
#include "ui/UIWindow.h"

namespace apptest {

using lumarc::MediaLibraryDatabaseEntry;
using ui::NSIndexPath;

ArtworkTest::~ArtworkTest() {
    // Runs before the base class destructor resets the shared application, so the window is hidden
    // while that application is still there.
    if (window_) window_->setHidden(true);
}

librarygen::LibraryOptions ArtworkTest::optionsFor(const std::string& version) {
    const auto v = *librarygen::SystemVersion::parse(version);
    auto options = librarygen::fixtureLibraryOptions(v);
    options.cacheSizes = librarygen::defaultCacheSizes(v);
    return options;
}

void ArtworkTest::useList(const std::string& version, std::int32_t type,
                          std::optional<librarygen::LibraryOptions> options) {
    // Options passed in are used as they stand, without the cache sizes that optionsFor adds. The
    // settings come after this call, because it replaces the device and resets the user defaults,
    // and before show, so that the new list starts with them.
    useLibrary(version, options ? options : std::optional(optionsFor(version)));
    setCloudShown(true);
    setDefault("switchMissingArtwork", true);
    show(type);
}

void ArtworkTest::show(std::int32_t type) {
    if (window_) window_->setHidden(true);
    vc_ = lumarc::ViewController::initWithArtworkType(type);
    nav_ = ui::UINavigationController::initWithRootViewController(vc_);
    tabs_ = std::make_shared<ui::UITabBarController>();
    tabs_->setViewControllers({nav_});
    window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
    window_->setRootViewController(tabs_);
    window_->makeKeyAndVisible();
    // Lets the work queued by showing the list finish, so that callers can read its rows at once.
    loop_.runUntilIdle();
}

// Call it after useDevice or useList, since both reset the shared application. The returned
// reference holds until the next install or the end of the test.
CountingAppDelegate& ArtworkTest::installAppDelegate(std::uint64_t product) {
    delegate_ = std::make_shared<CountingAppDelegate>();
    delegate_->setApplication(product);
    ui::UIApplication::sharedApplication()->setDelegate(delegate_);
    return *delegate_;
}

ui::UITableView& ArtworkTest::table() { return *vc_->tableView(); }

std::vector<NSIndexPath> ArtworkTest::allRows() {
    std::vector<NSIndexPath> rows;
    for (ui::NSInteger s = 0; s < table().numberOfSections(); ++s)
        for (ui::NSInteger r = 0; r < table().numberOfRowsInSection(s); ++r) rows.emplace_back(s, r);
    return rows;
}

std::vector<NSIndexPath> ArtworkTest::rowsWhere(const std::function<bool(const MediaLibraryDatabaseEntry&)>& test,
                                                std::size_t atMost) {
    std::vector<NSIndexPath> rows;
    for (const auto& ip : allRows()) {
        // Tested before the entry is fetched, so atMost 0 gives no rows and rowWhere, which passes
        // 1, stops looking at entries after the first match. Rows without an entry are skipped.
        if (rows.size() >= atMost) break;
        auto e = vc_->getItemAtPosition(ip);
        if (e && test(*e)) rows.push_back(ip);
    }
    return rows;
}

std::optional<NSIndexPath> ArtworkTest::rowWhere(const std::function<bool(const MediaLibraryDatabaseEntry&)>& test) {
    auto rows = rowsWhere(test, 1);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::shared_ptr<MediaLibraryDatabaseEntry> ArtworkTest::entry(const NSIndexPath& indexPath) {
    return vc_->getItemAtPosition(indexPath);
}

void ArtworkTest::select(const std::vector<NSIndexPath>& rows) {
    vc_->setMultipleSelectionMode(true);
    table().setEditing(true);
    // Selecting no index path clears the earlier selection; without it, rows chosen before would
    // stay selected beside the new ones.
    table().selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false, ui::UITableViewScrollPosition::None);
    for (const auto& ip : rows)
        table().selectRowAtIndexPathAnimatedScrollPosition(ip, false, ui::UITableViewScrollPosition::None);
}

// Failing to open or prepare fails the test without ending it and answers no rows, so the caller
// goes on with an empty result.
std::vector<SqlRow> ArtworkTest::query(const std::string& sql) const {
    std::vector<SqlRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(hostPath(kDatabase).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open the library";
        // SQLite can hand out a handle even when opening fails, and it has to be closed too;
        // closing null does nothing.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    } else {
        while (sqlite3_step(s) == SQLITE_ROW) {
            SqlRow row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const unsigned char* t = sqlite3_column_text(s, c);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// A NULL in that column comes back as the text "NULL", which keeps it apart from the empty string
// given for no row.
std::string ArtworkTest::queryValue(const std::string& sql) const {
    auto rows = query(sql);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

// Call it once per library: the table is created only if absent, but the triggers are not, so a
// second call on a database with these tables fails the test. Each trigger is added only when its
// table exists, because SQLite refuses a trigger on a missing table. Only inserts are noted, not
// updates.
void ArtworkTest::recordFrameworkCalls() {
    std::string sql =
        "CREATE TABLE IF NOT EXISTS call_log (seq INTEGER PRIMARY KEY, what TEXT, a TEXT, b TEXT, c TEXT);";
    if (!query("SELECT name FROM sqlite_master WHERE name = 'artwork_info'").empty()) {
        sql +=
            "CREATE TRIGGER log_info AFTER INSERT ON artwork_info BEGIN "
            "INSERT INTO call_log (what, a, b) VALUES ('info', NEW.cache_id, NEW.format_id); END;";
    }
    if (!query("SELECT name FROM sqlite_master WHERE name = 'artwork'").empty()) {
        sql +=
            "CREATE TRIGGER log_artwork AFTER INSERT ON artwork BEGIN "
            "INSERT INTO call_log (what, a, b, c) VALUES ('artwork', NEW.artwork_token, NEW.artwork_source_type, "
            "NEW.artwork_type); END;";
    }
    executeSQL(sql);
}

// seq grows with each insert, so sorting by it gives the order of the writes. The table exists
// only after recordFrameworkCalls.
std::vector<SqlRow> ArtworkTest::calls() const { return query("SELECT what, a, b, c FROM call_log ORDER BY seq"); }

std::optional<foundation::NSData> ArtworkTest::readDeviceFile(const std::string& devicePath) const {
    return foundation::dataWithContentsOfFile(devicePath);
}

std::string ArtworkTest::originalPath(const std::string& artworkPath) {
    return lumarc::MusicLibraryHelper::getArtworkPath() + "/" + artworkPath;
}

std::string ArtworkTest::cachePath(const std::string& size, const std::string& artworkPath) {
    return "/private/var/mobile/Media/iTunes_Control/iTunes/Artwork/Caches/" + size + "/" + artworkPath;
}

// For the default 0xC03080 the channels 192, 48, 128 run from 168, 24, 104 at the top left to 216,
// 72, 152 at the bottom right. Channels outside 24 to 231 are clamped at one end, which moves the
// mean away from rgb. A 1 x 1 image has t = 0 and so is 24 darker than rgb.
graphics::UIImageRef ArtworkTest::testImage(int w, int h, std::uint32_t rgb) {
    auto bitmap = graphics::CGImage::create(w, h, true);
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    std::uint32_t* px = bitmap->mutablePixels();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // +-24 around the colour along the diagonal: the mean stays the colour.
            const double t =
                (static_cast<double>(x) / std::max(1, w - 1) + static_cast<double>(y) / std::max(1, h - 1)) / 2;
            const int d = static_cast<int>(std::lround((t - 0.5) * 48));
            auto c = [d](int v) { return static_cast<std::uint32_t>(std::clamp(v + d, 0, 255)); };
            px[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
        }
    }
    return graphics::UIImage::imageWithCGImage(std::move(bitmap));
}

// No image gives 0, the same as a black one. The image must have at least one pixel, since the
// sums are divided by the pixel count.
std::uint32_t ArtworkTest::meanColor(const graphics::UIImageRef& image) {
    if (!image) return 0;
    auto bitmap = image->CGImage();
    double r = 0, g = 0, b = 0;
    const double n = static_cast<double>(bitmap->width()) * bitmap->height();
    for (int y = 0; y < bitmap->height(); ++y)
        for (int x = 0; x < bitmap->width(); ++x) {
            auto c = bitmap->colorAt(x, y);
            r += c.r, g += c.g, b += c.b;
        }
    auto byte = [n](double v) { return static_cast<std::uint32_t>(std::lround(v / n)); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Each channel is compared alone and the tolerance is inclusive: with 12, 0xC03080 is near
// 0xCC3080 but not 0xCD3080. The casts to int keep a negative difference from wrapping around.
bool ArtworkTest::nearColor(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

}  // namespace apptest
