// The demo device's media: a library of about 300 songs in 40 albums with drawn covers, some albums
// without artwork and some songs in the cloud, plus the photo library.

#include "librarygen/DemoDevice.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "foundation/PropertyList.h"
#include "graphics/UIImage.h"
#include "librarygen/PhotoLibrary.h"
#include "support/TempFolder.h"

namespace librarygen {
namespace {

long long count(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

TEST(DemoDevice, HoldsTheDemoLibraryWithDrawnCoversAndPhotos) {
    testsupport::TempFolder folder;
    devicegen::DeviceOptions options;
    options.steps.push_back(musicLibraryDeviceStep());
    std::string error;
    ASSERT_TRUE(devicegen::createDevice(folder.path(), options, &error)) << error;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(hostPathInRoot(folder.path(), "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb")
                                  .c_str(),
                              &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    EXPECT_EQ(count(db, "SELECT count(*) FROM item"), 300);
    EXPECT_EQ(count(db, "SELECT count(*) FROM album"), 40);
    EXPECT_EQ(count(db, "PRAGMA user_version"), 1360010) << "9.3 by default";
    EXPECT_GT(count(db, "SELECT count(*) FROM item WHERE base_location_id = 0 AND remote_location_id = 200"), 5)
        << "songs in the cloud";
    const long long withoutArt = count(db,
        "SELECT count(*) FROM album a LEFT JOIN best_artwork_token b ON b.entity_pid = a.representative_item_pid "
        "AND b.artwork_type = 1 WHERE b.available_artwork_token IS NULL OR b.available_artwork_token = ''");
    EXPECT_GT(withoutArt, 0);
    EXPECT_LT(withoutArt, 20);

    // A cover carries its album's title: white text on the colour, in its upper part.
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT relative_path FROM artwork WHERE artwork_type = 1 AND relative_path <> '' LIMIT 1",
                                 -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const std::string path = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::ifstream in(hostPathInRoot(folder.path(), "/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals/" + path),
                     std::ios::binary);
    auto cover = graphics::UIImage::imageWithData(
        foundation::NSData(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->CGImage()->width(), 600);
    int white = 0;
    for (int y = 0; y < 300; y += 3)
        for (int x = 0; x < 600; x += 3) {
            const auto c = cover->CGImage()->colorAt(x, y);
            white += c.r > 230 && c.g > 230 && c.b > 230;
        }
    EXPECT_GT(white, 50) << "the title is drawn";

    EXPECT_TRUE(readPhotoIndex(folder.path()));
    auto preference = foundation::readPropertyListAtHostPath(
        hostPathInRoot(folder.path(), "/User/Library/Preferences/com.apple.mobileipod.plist"));
    ASSERT_TRUE(preference && preference->objectForKey("MusicShowCloudMediaEnabledSetting"));
    EXPECT_TRUE(preference->objectForKey("MusicShowCloudMediaEnabledSetting")->boolValue());
}

TEST(DemoDevice, AVersionWithoutALibraryLayoutFailsTheStep) {
    testsupport::TempFolder folder;
    devicegen::DeviceOptions options;
    options.systemVersion = "10.0";
    options.steps.push_back(musicLibraryDeviceStep(10, 2));
    std::string error;
    EXPECT_FALSE(devicegen::createDevice(folder.path(), options, &error));
    EXPECT_NE(error.find("10.0"), std::string::npos) << error;
}

}  // namespace
}  // namespace librarygen
