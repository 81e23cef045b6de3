#pragma once
// Shared pieces of the artwork tests: a library list on a generated library, shown the way the
// application shows it (tab bar, navigation controller, window), rows picked by what their entries
// hold, a record of what the music-library framework was asked (triggers on its tables), direct reads
// of the library database and the artwork store, and test images.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "DelvoEngine/AppDelegate.h"
#include "app/ViewController.h"
#include "foundation/NSData.h"
#include "graphics/UIImage.h"
#include "ui/NSIndexPath.h"

namespace ui {
class UINavigationController;
class UITabBarController;
class UIWindow;
}  // namespace ui

namespace apptest {

// A row of a query's result: every column as text, "NULL" for NULL.
using SqlRow = std::vector<std::string>;

// The application delegate the screens find: the engine's, counting the interstitials asked of it.
class CountingAppDelegate : public delvo::AppDelegate {
public:
    void showInterstitial() override { ++interstitials; }
    int interstitials = 0;
};

class ArtworkTest : public AppTest {
protected:
    ~ArtworkTest() override;

    // The fixture library of the version, its 8.4-on artwork store with every size folder the writer
    // fills, cloud items and rows without artwork listed; then the list of the type on screen.
    void useList(const std::string& version, std::int32_t type,
                 std::optional<librarygen::LibraryOptions> options = std::nullopt);
    static librarygen::LibraryOptions optionsFor(const std::string& version);
    // Shows a new list of the type inside a navigation controller inside a tab bar controller.
    void show(std::int32_t type);
    // The application's delegate, with the product number.
    CountingAppDelegate& installAppDelegate(std::uint64_t product = 1);

    lumarc::ViewController& vc() { return *vc_; }
    ui::UITableView& table();

    // Every row of the list, in section order.
    std::vector<ui::NSIndexPath> allRows();
    std::optional<ui::NSIndexPath> rowWhere(const std::function<bool(const lumarc::MediaLibraryDatabaseEntry&)>& test);
    std::vector<ui::NSIndexPath> rowsWhere(const std::function<bool(const lumarc::MediaLibraryDatabaseEntry&)>& test,
                                           std::size_t atMost = SIZE_MAX);
    std::shared_ptr<lumarc::MediaLibraryDatabaseEntry> entry(const ui::NSIndexPath& indexPath);
    // Multiple selection with exactly these rows selected, in this order.
    void select(const std::vector<ui::NSIndexPath>& rows);

    // The library database.
    std::vector<SqlRow> query(const std::string& sql) const;
    std::string queryValue(const std::string& sql) const;  // first column of the first row ("" when none)
    // From now on the framework's artwork writes are noted in the table call_log (what, a, b, c), in
    // the order they happen: "info" (cache id, format id) per artwork_info row written, "artwork"
    // (token, source type, artwork type) per artwork row written.
    void recordFrameworkCalls();
    std::vector<SqlRow> calls() const;

    // A file of the device, or none.
    std::optional<foundation::NSData> readDeviceFile(const std::string& devicePath) const;
    static std::string originalPath(const std::string& artworkPath);
    static std::string cachePath(const std::string& size, const std::string& artworkPath);

    // A w x h image: a diagonal gradient between two colours (so scaling shows), opaque.
    static graphics::UIImageRef testImage(int w, int h, std::uint32_t rgb = 0xC03080);
    // The mean colour of an image (0xRRGGBB), to tell images apart after JPEG round trips.
    static std::uint32_t meanColor(const graphics::UIImageRef& image);
    static bool nearColor(std::uint32_t a, std::uint32_t b, int tolerance = 12);

    std::shared_ptr<lumarc::ViewController> vc_;
    std::shared_ptr<ui::UINavigationController> nav_;
    std::shared_ptr<ui::UITabBarController> tabs_;
    std::shared_ptr<ui::UIWindow> window_;
    std::shared_ptr<CountingAppDelegate> delegate_;
};

}  // namespace apptest
