// The generator writes each version's layout, files that match the rows, the same library for the same
// seed, and the device's photo library and cloud preference.

#include "librarygen/LibraryGenerator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "foundation/PropertyList.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "librarygen/LibrarySchema.h"
#include "librarygen/MediaFiles.h"
#include "librarygen/PhotoLibrary.h"
#include "support/TempFolder.h"

namespace librarygen {
namespace {

namespace fs = std::filesystem;

const char* const kDatabase = "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb";

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A read-only view of a generated database.
class Database {
public:
    explicit Database(const fs::path& root) {
        sqlite3_open_v2(hostPathInRoot(root, kDatabase).c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Database() { sqlite3_close(db_); }
    std::vector<std::vector<std::string>> rows(const std::string& sql) const {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
            return out;
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char* t = sqlite3_column_text(s, i);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "<NULL>");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return out;
    }
    std::string value(const std::string& sql) const {
        auto r = rows(sql);
        return r.empty() ? "<none>" : r[0][0];
    }
    std::vector<std::uint8_t> blob(const std::string& sql) const {
        sqlite3_stmt* s = nullptr;
        std::vector<std::uint8_t> out;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0));
            out.assign(b, b + sqlite3_column_bytes(s, 0));
        }
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

GeneratedLibrary generate(const fs::path& root, const std::string& version) {
    std::string error;
    auto lib = generateLibrary(root, fixtureLibraryOptions(*SystemVersion::parse(version)), &error);
    EXPECT_TRUE(lib) << error;
    return lib ? std::move(*lib) : GeneratedLibrary{};
}

// ---- layout ---------------------------------------------------------------------------------------------

TEST(LibraryGeneratorSchema, TablesAndColumnsFollowTheVersion) {
    struct Case {
        const char* version;
        const char* table;
        const char* column;  // "" = the table itself
        bool present;
    };
    const Case cases[] = {
        {"6.1", "item", "remote_location_id", false},    {"7.0", "item", "remote_location_id", true},
        {"6.1", "item_extra", "store_saga_id", true},    {"7.1", "item_extra", "store_saga_id", false},
        {"6.1", "item_playback", "", false},             {"7.0", "item_playback", "", true},
        {"6.1", "album", "album_year", false},           {"7.1", "album", "album_year", true},
        {"6.1", "album_artist", "artist_artwork_cache_id", false},
        {"7.1", "album_artist", "artist_artwork_cache_id", true},
        {"8.3", "album_artist", "artist_artwork_cache_id", false},
        {"7.1", "item_extra", "artwork_cache_id", true}, {"8.0", "item_extra", "artwork_cache_id", false},
        {"7.1", "artwork_info", "", true},               {"8.0", "artwork_info", "", false},
        {"8.0", "album", "liked_state", false},          {"8.2", "album", "liked_state", true},
        {"8.0", "item_artist", "store_id", false},       {"8.1", "item_artist", "store_id", true},
        {"8.3", "album", "representative_item_artwork_token", true},
        {"8.4", "album", "representative_item_artwork_token", false},
        {"8.3", "item_artwork", "", true},               {"8.4", "item_artwork", "", false},
        {"8.3", "artwork", "interest_data", false},      {"8.4", "artwork", "interest_data", true},
        {"8.3", "best_artwork_token", "", false},        {"8.4", "best_artwork_token", "", true},
        {"8.3", "item_extra", "date_created", true},     {"8.4", "item_extra", "date_created", false},
        {"8.4", "item", "in_my_library", true},          {"8.4", "item", "show_composer", false},
        {"9.0", "item", "show_composer", true},          {"8.4", "album", "app_data", false},
        {"9.3", "album", "app_data", true},
    };
    std::map<std::string, std::unique_ptr<testsupport::TempFolder>> roots;
    for (const Case& c : cases) {
        auto& folder = roots[c.version];
        if (!folder) {
            folder = std::make_unique<testsupport::TempFolder>();
            generate(folder->path(), c.version);
        }
        Database db(folder->path());
        const std::string sql = *c.column
                                    ? std::string("SELECT count(*) FROM pragma_table_info('") + c.table +
                                          "') WHERE name = '" + c.column + "'"
                                    : std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '") +
                                          c.table + "'";
        EXPECT_EQ(db.value(sql), c.present ? "1" : "0") << c.version << " " << c.table << "." << c.column;
    }
}

TEST(LibraryGeneratorSchema, VersionStampJournalAndNotNullColumns) {
    struct Case {
        const char* version;
        const char* userVersion;
        const char* lyricsNotNull;
        const char* discNotNull;
    };
    for (const Case& c : {Case{"6.1", "1138219", "0", "0"}, Case{"7.1", "1150090", "0", "0"},
                          Case{"8.2", "1260000", "0", "0"}, Case{"8.3", "1260000", "1", "0"},
                          Case{"8.4", "1290010", "1", "0"}, Case{"9.0", "1360010", "1", "0"},
                          Case{"9.3", "1360010", "1", "1"}}) {
        testsupport::TempFolder folder;
        generate(folder.path(), c.version);
        Database db(folder.path());
        EXPECT_EQ(db.value("PRAGMA user_version"), c.userVersion) << c.version;
        EXPECT_EQ(db.value("PRAGMA journal_mode"), "wal") << c.version;
        EXPECT_EQ(db.value("SELECT \"notnull\" FROM pragma_table_info('lyrics') WHERE name = 'lyrics'"), c.lyricsNotNull)
            << c.version;
        EXPECT_EQ(db.value("SELECT \"notnull\" FROM pragma_table_info('item') WHERE name = 'disc_number'"), c.discNotNull)
            << c.version;
        EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "0") << "plain SQLite can write it";
        // Every table the layout lists is there with exactly its columns.
        const auto version = *SystemVersion::parse(c.version);
        for (const auto& table : libraryTableNames(version)) {
            std::vector<std::string> columns;
            for (const auto& r : db.rows("SELECT name FROM pragma_table_info('" + table + "')")) columns.push_back(r[0]);
            EXPECT_EQ(columns, libraryColumnNames(table, version)) << c.version << " " << table;
        }
    }
}

// ---- files ----------------------------------------------------------------------------------------------

// Walks MPEG-1 Layer III frames: each header's bit rate and sample rate give the next frame's offset.
bool isWholeMp3(const std::vector<std::uint8_t>& bytes, int* frames) {
    static const int kBitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[] = {44100, 48000, 32000, 0};
    std::size_t at = 0;
    *frames = 0;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF || (bytes[at + 1] & 0xFE) != 0xFA) return false;  // sync, MPEG-1, Layer III
        const int bitrate = kBitrates[bytes[at + 2] >> 4], rate = kRates[(bytes[at + 2] >> 2) & 3];
        if (!bitrate || !rate) return false;
        at += static_cast<std::size_t>(144 * bitrate * 1000 / rate + ((bytes[at + 2] >> 1) & 1));
        ++*frames;
    }
    return at == bytes.size() && *frames > 0;
}

TEST(LibraryGeneratorFiles, SilentMp3IsWholeFrames) {
    int frames = 0;
    EXPECT_TRUE(isWholeMp3(silentMp3(5), &frames));
    EXPECT_EQ(frames, 5);
    const auto video = minimalMpeg4Video();
    ASSERT_GE(video.size(), 12u);
    EXPECT_EQ(std::string(video.begin() + 4, video.begin() + 8), "ftyp");
}

TEST(LibraryGeneratorFiles, MediaAndArtworkFilesMatchTheRows) {
    for (const char* version : {"6.1", "7.1", "8.3", "9.3"}) {
        SCOPED_TRACE(version);
        testsupport::TempFolder folder;
        const GeneratedLibrary lib = generate(folder.path(), version);
        Database db(folder.path());
        int local = 0;
        for (const auto& s : lib.songs) {
            if (s.baseLocationId == 0) {
                EXPECT_TRUE(s.location.empty()) << s.title;
                continue;
            }
            ++local;
            const auto bytes = bytesOf(hostPathInRoot(folder.path(), "/var/mobile/Media/" + s.mediaPath));
            EXPECT_EQ(std::to_string(bytes.size()),
                      db.value("SELECT file_size FROM item_extra WHERE item_pid = " + std::to_string(s.pid)));
            int frames = 0;
            if (s.isVideo()) {
                EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp") << s.mediaPath;
            } else {
                EXPECT_TRUE(isWholeMp3(bytes, &frames)) << s.mediaPath;
            }
        }
        EXPECT_GT(local, 0);

        if (std::string(version) < "8") {
            // Every stored format decodes; its length is what artwork_info says.
            for (const auto& c : lib.cachedArtwork) {
                const std::string id = std::to_string(c.cacheId);
                EXPECT_EQ(db.value("SELECT count(*) FROM artwork_info WHERE cache_id = '" + id + "'"), "9");
                const auto data = db.blob("SELECT data FROM artwork_data WHERE cache_id = '" + id + "' LIMIT 1");
                if (!c.dataStored) {
                    EXPECT_TRUE(data.empty());
                    continue;
                }
                EXPECT_TRUE(graphics::UIImage::imageWithData(data)) << id;
                EXPECT_EQ(db.value("SELECT length FROM artwork_info WHERE cache_id = '" + id + "' LIMIT 1"),
                          std::to_string(data.size()));
            }
            continue;
        }
        const auto sizes = *fixtureLibraryOptions(*SystemVersion::parse(version)).cacheSizes;
        int withFile = 0;
        for (const auto& a : lib.artworks) {
            const auto original = hostPathInRoot(folder.path(),
                                                 "/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals/" + a.relativePath);
            if (a.relativePath.empty()) continue;
            ++withFile;
            EXPECT_EQ(a.relativePath.size(), 41u + 5u) << "sha1 path plus .jpeg: " << a.relativePath;
            EXPECT_TRUE(graphics::UIImage::imageWithData(bytesOf(original))) << a.relativePath;
            for (const auto& size : sizes)
                EXPECT_TRUE(fs::exists(hostPathInRoot(
                    folder.path(), "/var/mobile/Media/iTunes_Control/iTunes/Artwork/Caches/" + size + "/" + a.relativePath)))
                    << size << "/" << a.relativePath;
        }
        EXPECT_GT(withFile, 0);
    }
}

TEST(LibraryGeneratorFiles, AvailableTokensHaveFilesAndLinksHaveRows) {
    for (const char* version : {"8.4", "9.3"}) {
        SCOPED_TRACE(version);
        testsupport::TempFolder folder;
        const GeneratedLibrary lib = generate(folder.path(), version);
        Database db(folder.path());
        for (const auto& r : db.rows("SELECT b.available_artwork_token, a.relative_path FROM best_artwork_token b "
                                     "LEFT JOIN artwork a ON a.artwork_token = b.available_artwork_token "
                                     "WHERE b.available_artwork_token <> ''")) {
            ASSERT_NE(r[1], "<NULL>") << r[0];
            EXPECT_TRUE(fs::exists(
                hostPathInRoot(folder.path(), "/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals/" + r[1])));
        }
        EXPECT_EQ(db.value("SELECT count(*) FROM artwork_token t LEFT JOIN artwork a ON a.artwork_token = t.artwork_token "
                           "AND a.artwork_source_type = t.artwork_source_type WHERE a.artwork_token IS NULL"),
                  "0");
        // Fetchable-only artwork and a token shared by several items are both there.
        EXPECT_NE(db.value("SELECT count(*) FROM best_artwork_token WHERE available_artwork_token = '' AND "
                           "fetchable_artwork_token <> ''"),
                  "0");
        EXPECT_NE(db.value("SELECT count(*) FROM (SELECT artwork_token FROM artwork_token WHERE entity_type = 0 "
                           "GROUP BY artwork_token HAVING count(*) > 1)"),
                  "0");
        const std::string empty = db.value("SELECT count(*) FROM best_artwork_token WHERE available_artwork_token = '' "
                                           "AND fetchable_artwork_token = ''");
        EXPECT_EQ(empty == "0", std::string(version) == "9.3") << "9.x keeps no row without tokens";
    }
}

TEST(LibraryGeneratorFiles, ArtworkPathsCanLackTheExtension) {
    testsupport::TempFolder folder;
    auto options = fixtureLibraryOptions(*SystemVersion::parse("9.3"));
    options.artworkExtension = "";
    auto lib = generateLibrary(folder.path(), options);
    ASSERT_TRUE(lib);
    for (const auto& a : lib->artworks) {
        if (!a.relativePath.empty()) {
            EXPECT_EQ(a.relativePath.size(), 41u) << a.relativePath;
        }
    }
}

// ---- determinism and replacement ------------------------------------------------------------------------

std::vector<std::string> fingerprint(const GeneratedLibrary& lib) {
    std::vector<std::string> out;
    for (const auto& s : lib.songs)
        out.push_back(std::to_string(s.pid) + "|" + s.title + "|" + s.location + "|" + std::to_string(s.albumPid));
    for (const auto& a : lib.artworks) out.push_back(a.token + "|" + a.relativePath);
    return out;
}

TEST(LibraryGenerator, TheSameSeedGivesTheSameLibraryAndEveryVersionTheSameSongs) {
    testsupport::TempFolder a, b, c, d;
    const auto first = generate(a.path(), "9.3"), again = generate(b.path(), "9.3");
    EXPECT_EQ(fingerprint(first), fingerprint(again));
    auto other = fixtureLibraryOptions(*SystemVersion::parse("9.3"), 8);
    EXPECT_NE(fingerprint(first), fingerprint(*generateLibrary(c.path(), other)));
    const auto older = generate(d.path(), "7.1");
    ASSERT_EQ(first.songs.size(), older.songs.size());
    for (std::size_t i = 0; i < first.songs.size(); ++i) EXPECT_EQ(first.songs[i].title, older.songs[i].title);
}

TEST(LibraryGenerator, GeneratingAgainReplacesTheDatabaseAndItsStaleLog) {
    testsupport::TempFolder folder;
    generate(folder.path(), "9.3");
    const auto db = hostPathInRoot(folder.path(), kDatabase);
    std::ofstream(db.string() + "-wal") << "stale";
    generate(folder.path(), "7.1");
    EXPECT_FALSE(fs::exists(db.string() + "-wal"));
    EXPECT_FALSE(fs::exists(db.string() + ".generating"));
    EXPECT_EQ(Database(folder.path()).value("PRAGMA user_version"), "1150090");
}

TEST(LibraryGenerator, RefusesImpossibleOptions) {
    testsupport::TempFolder folder;
    auto options = fixtureLibraryOptions(*SystemVersion::parse("9.3"));
    options.songCount = -1;
    std::string error;
    EXPECT_FALSE(generateLibrary(folder.path(), options, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(SystemVersion::parse("10.0"));
    EXPECT_FALSE(SystemVersion::parse("9"));
    EXPECT_EQ(SystemVersion::parse("8.4.1")->text(), "8.4.1");
}

// ---- device content -------------------------------------------------------------------------------------

TEST(LibraryGeneratorDevice, CloudPreferenceIsABinaryPlistOrAbsent) {
    testsupport::TempFolder folder;
    const auto file = hostPathInRoot(folder.path(), "/User/Library/Preferences/com.apple.mobileipod.plist");
    for (bool enabled : {true, false}) {
        ASSERT_TRUE(writeCloudPreference(folder.path(), enabled));
        const auto bytes = bytesOf(file);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
        auto plist = foundation::readPropertyListAtHostPath(file);
        ASSERT_TRUE(plist);
        ASSERT_TRUE(plist->objectForKey("MusicShowCloudMediaEnabledSetting"));
        EXPECT_EQ(plist->objectForKey("MusicShowCloudMediaEnabledSetting")->boolValue(), enabled);
    }
    ASSERT_TRUE(writeCloudPreference(folder.path(), std::nullopt));
    EXPECT_FALSE(fs::exists(file));
}

TEST(LibraryGeneratorDevice, PhotosAreIndexedAndTurnUprightByTheirOrientation) {
    testsupport::TempFolder folder;
    std::string error;
    auto assets = generatePhotoLibrary(folder.path(), 1, &error);
    ASSERT_TRUE(assets) << error;
    auto index = readPhotoIndex(folder.path());
    ASSERT_TRUE(index);
    ASSERT_EQ(index->size(), assets->size());
    std::set<int> orientations;
    int pngs = 0;
    for (std::size_t i = 0; i < assets->size(); ++i) {
        const PhotoAsset& a = (*assets)[i];
        SCOPED_TRACE(a.devicePath);
        EXPECT_EQ((*index)[i].identifier, a.identifier);
        EXPECT_EQ((*index)[i].exifOrientation, a.exifOrientation);
        EXPECT_EQ(a.assetURL(), "assets-library://asset/asset." + a.extension + "?id=" + a.identifier + "&ext=" + a.extension);
        auto image = graphics::UIImage::imageWithData(bytesOf(hostPathInRoot(folder.path(), a.devicePath)));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->CGImage()->width(), a.pixelWidth);
        EXPECT_EQ(image->CGImage()->height(), a.pixelHeight);
        if (a.extension == "PNG") {
            ++pngs;
        } else {
            EXPECT_EQ(image->exifOrientation().value_or(1), a.exifOrientation);
        }
        orientations.insert(a.exifOrientation);
        // Drawn upright, the red square is at the top left and the white band runs along the top.
        auto upright = graphics::UIImage::imageWithCGImageScaleOrientation(
            image->CGImage(), 1, graphics::UIImageOrientationFromExif(a.exifOrientation));
        const auto size = upright->size();
        graphics::UIGraphicsBeginImageContextWithOptions(size, true, 1);
        upright->drawInRect(graphics::CGRectMake(0, 0, size.width, size.height));
        auto drawn = graphics::UIGraphicsGetImageFromCurrentImageContext()->CGImage();
        graphics::UIGraphicsEndImageContext();
        const auto topLeft = drawn->colorAt(1, 1), topRight = drawn->colorAt(drawn->width() - 2, 1);
        EXPECT_GT(topLeft.r, 200);
        EXPECT_LT(topLeft.g, 60);
        EXPECT_GT(topRight.g, 200) << "white band";
        const auto bottom = drawn->colorAt(drawn->width() / 2, drawn->height() - 2);
        EXPECT_FALSE(bottom.r > 200 && bottom.g > 200 && bottom.b > 200) << "the band is at the top only";
    }
    EXPECT_EQ(pngs, 1);
    EXPECT_TRUE(orientations.count(1) && orientations.count(3) && orientations.count(6) && orientations.count(8));
}

}  // namespace
}  // namespace librarygen
