// Loading a list's rows from generated libraries of every layout: the entries' fields against the
// generator's model, the settings, the sections, and the failures (no database, failing SQL).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/AppTestSupport.h"
#include "app/LibraryListRows.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/NSLog.h"
#include "support/ListQueries.h"

namespace apptest {
namespace {

using lumarc::LibraryListRows;
using lumarc::loadLibraryListRows;
using lumarc::MediaLibraryDatabaseEntry;
using Cell = std::optional<std::string>;

// The first two lie below 8.0, where expectedEntry expects no artwork path and lets an album's own
// identifier win; the other three lie above it.
const char* const kVersions[] = {"6.1", "7.1", "8.3", "8.4", "9.3"};

class LibraryListRowsTest : public AppTest {
protected:
    // Gives the first match or null. The pointer belongs to rows, so a caller that passes a
    // temporary may only test it within the same expression. An entry without a title matches
    // nothing, not even "".
    const MediaLibraryDatabaseEntry* find(const LibraryListRows& rows, const std::string& title) const {
        for (const auto& e : rows.items)
            if (e->title() == title) return e.get();
        return nullptr;
    }
    // Identifiers are kept as text, so the number is compared in its decimal form.
    const MediaLibraryDatabaseEntry* findIdentifier(const LibraryListRows& rows, std::int64_t pid) const {
        for (const auto& e : rows.items)
            if (e->identifier() == std::to_string(pid)) return e.get();
        return nullptr;
    }
};

// What a row of the query becomes: the identifier falls back to the representative item's, and from
// 7.2 on the artwork path is kept.
std::vector<Cell> expectedEntry(const librarygen::testing::Row& r, std::int32_t type, float v) {
    // The order of the fields must be that of entryFields, because the two lists are compared
    // position by position.
    Cell id = r[0];
    const bool empty = !id || id->empty() || *id == "0";
    // Below 8.0, and for songs in any version, the representative's identifier is used only when
    // the own one is missing, "" or "0". From 8.0 on it replaces an album's or artist's own
    // identifier whenever it exists. If it is NULL the own one stays: "" with NULL gives "".
    if ((empty || (v >= 8.0f && type != 2)) && r[3]) id = r[3];
    Cell artworkPath;
    // Both conditions must hold, so a path is expected from 8.0 on. Songs have it in the last
    // column of their row, the other lists in column 6.
    if (v >= 8.0f && static_cast<double>(v) >= 7.2) artworkPath = r[type == 2 ? r.size() - 1 : 6];
    Cell mediaPath;
    // Needs both the folder and the file name; with one of them NULL the song has no media path.
    if (type == 2 && r[13] && r[14]) mediaPath = *r[13] + "/" + *r[14];
    return {id, r[1], r[2], r[4], artworkPath, mediaPath, type == 2 ? r[18] : Cell("0")};
}

std::vector<Cell> entryFields(const MediaLibraryDatabaseEntry& e) {
    return {e.artworkCacheID(), e.title(), e.subtitle(), e.identifier(), e.artworkPath(), e.mediaPath(),
            e.media_type() ? Cell(std::to_string(*e.media_type())) : Cell()};
}

TEST_F(LibraryListRowsTest, EntriesFollowTheQueryOnEveryLayout) {
    for (const char* version : kVersions) {
        useLibrary(version);
        setCloudShown(true);
        for (const bool keepMissing : {true, false}) {
            setDefault("switchMissingArtwork", keepMissing);
            for (std::int32_t type = 0; type <= 2; ++type) {
                SCOPED_TRACE(std::string(version) + " type " + std::to_string(type) + (keepMissing ? " all" : ""));
                const float v = systemVersion();
                std::vector<std::vector<Cell>> want;
                for (const auto& r : librarygen::testing::expectedRows(library(), type, v, false, true)) {
                    auto e = expectedEntry(r, type, v);
                    // The filter looks at the identifier after the fallback. It drops NULL and ""
                    // but keeps "0", which counts as an identifier here.
                    if (keepMissing || (e[0] && !e[0]->empty())) want.push_back(std::move(e));
                }
                const LibraryListRows rows = loadLibraryListRows(type);
                std::vector<std::vector<Cell>> got;
                for (const auto& e : rows.items) got.push_back(entryFields(*e));
                // Sorting both sides leaves the order of the list untested here but keeps
                // duplicates, so a row that is loaded twice still fails.
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
                EXPECT_EQ(got, want);
                // Without this, two empty lists would agree and the comparison would prove
                // nothing.
                EXPECT_FALSE(got.empty());
            }
        }
    }
}

TEST_F(LibraryListRowsTest, SongFieldsComeFromTheirColumns) {
    for (const char* version : kVersions) {
        SCOPED_TRACE(version);
        useLibrary(version);
        // Lists the songs without artwork too, so their columns are compared as well.
        setDefault("switchMissingArtwork", true);
        const LibraryListRows rows = loadLibraryListRows(lumarc::MusicLibraryHelper::kSongs);
        int checked = 0;
        for (const auto& song : library().songs) {
            const auto* e = findIdentifier(rows, song.pid);
            // Songs that the current settings leave out are passed over. The count after the loop
            // makes sure that more than 20 were really compared.
            if (!e) continue;
            ++checked;
            EXPECT_EQ(e->title(), song.title);
            EXPECT_EQ(e->mediaPath(), song.baseLocationId ? Cell(song.mediaPath) : std::nullopt) << song.title;
            EXPECT_EQ(e->media_type(), song.mediaType);
            EXPECT_EQ(e->content_rating(), song.contentRating);
            EXPECT_EQ(e->media_kind(), song.mediaKind);
            // A song without a relative volume is expected to show 0, not a missing value.
            EXPECT_EQ(e->relative_volume(), song.relativeVolume.value_or(0));
            EXPECT_EQ(e->start_time_ms(), song.startTimeMs);
            EXPECT_EQ(e->stop_time_ms(), song.stopTimeMs);
            // Cut to a whole number first and then compared as a double, so a fraction of a
            // millisecond in the model is not expected on the entry.
            EXPECT_EQ(e->total_time_ms(), static_cast<double>(static_cast<std::int64_t>(song.totalTimeMs)));
            // Read by the list but not kept on the entry.
            EXPECT_FALSE(e->lyrics());
            EXPECT_FALSE(e->albumName());
            EXPECT_FALSE(e->trackNumber());
            EXPECT_EQ(e->artworkType(), 0);
        }
        EXPECT_GT(checked, 20);
    }
}

TEST_F(LibraryListRowsTest, CollectionsKeepNumbersAtZero) {
    useLibrary("8.3");
    const LibraryListRows rows = loadLibraryListRows(lumarc::MusicLibraryHelper::kAlbums);
    ASSERT_FALSE(rows.items.empty());
    const auto& e = *rows.items.front();
    // Equal to 0 means present and zero; a missing value would fail. The media path, in contrast,
    // must be missing.
    EXPECT_EQ(e.media_type(), 0);
    EXPECT_EQ(e.total_time_ms(), 0.0);
    EXPECT_FALSE(e.mediaPath());
}

TEST_F(LibraryListRowsTest, ArtworkPathKeptFromEightOnAndNeverBefore) {
    struct Case {
        const char* version;
        bool paths;
    };
    for (const Case& c : {Case{"6.1", false}, Case{"7.1", false}, Case{"8.0", true}, Case{"9.3", true}}) {
        SCOPED_TRACE(c.version);
        useLibrary(c.version);
        setDefault("switchMissingArtwork", true);
        // Gathered over all three lists: from 8.0 on one path that is not empty is enough, while
        // below 8.0 each single entry is checked to have none.
        bool anyPath = false;
        for (std::int32_t type = 0; type <= 2; ++type) {
            for (const auto& e : loadLibraryListRows(type).items) {
                if (!c.paths) {
                    EXPECT_FALSE(e->artworkPath()) << e->description();
                }
                anyPath = anyPath || (e->artworkPath() && !e->artworkPath()->empty());
            }
        }
        EXPECT_EQ(anyPath, c.paths);
    }
}

TEST_F(LibraryListRowsTest, ZeroIdentifierIsListedAndEmptyOnesAreLeftOut) {
    // Below 8.0 the identifiers are integers: an album whose own and representative ids are 0 is listed
    // with "0" even when rows without artwork are hidden.
    useLibrary("7.1");
    // Both columns are set to 0, because the fallback would otherwise bring in the
    // representative's identifier and hide the case.
    executeSQL("UPDATE album SET artwork_cache_id = 0; UPDATE item_extra SET artwork_cache_id = 0");
    setDefault("switchMissingArtwork", false);
    const LibraryListRows albums = loadLibraryListRows(lumarc::MusicLibraryHelper::kAlbums);
    ASSERT_FALSE(albums.items.empty());
    for (const auto& e : albums.items) EXPECT_EQ(e->artworkCacheID(), "0");

    // From 8.4 on the album's own column is '' and the representative's may be NULL (no best token).
    useLibrary("8.4");
    executeSQL("DELETE FROM best_artwork_token WHERE entity_type = 0");
    setDefault("switchMissingArtwork", false);
    // With no representative identifier the album keeps its own "", which counts as missing
    // artwork, so the whole list disappears while such rows are hidden.
    EXPECT_TRUE(loadLibraryListRows(lumarc::MusicLibraryHelper::kAlbums).items.empty());
    setDefault("switchMissingArtwork", true);
    const LibraryListRows all = loadLibraryListRows(lumarc::MusicLibraryHelper::kAlbums);
    ASSERT_FALSE(all.items.empty());
    // The rows return with "" and not with a missing identifier, since NULL does not replace the
    // album's own value.
    for (const auto& e : all.items) EXPECT_EQ(e->artworkCacheID(), "") << e->description();
}

TEST_F(LibraryListRowsTest, SettingsChooseTheRows) {
    useLibrary("9.3");
    setDefault("switchMissingArtwork", true);
    setCloudShown(true);
    const auto cloudSong = std::find_if(library().songs.begin(), library().songs.end(),
                                        [](const auto& s) { return s.title == "Cloud Song"; });
    // Makes sure that the generated library has the song, so its later absence from the list is
    // due to the setting.
    ASSERT_NE(cloudSong, library().songs.end());
    EXPECT_TRUE(find(loadLibraryListRows(2), "Cloud Song"));
    EXPECT_TRUE(find(loadLibraryListRows(2), "Morning Podcast"));
    setCloudShown(false);
    EXPECT_FALSE(find(loadLibraryListRows(2), "Cloud Song"));
    // Cloud songs stay hidden from here on, so this list is loaded with both restrictions in
    // force.
    setDefault("switchJustMusic", true);
    const LibraryListRows music = loadLibraryListRows(2);
    EXPECT_FALSE(find(music, "Morning Podcast"));
    for (const auto& e : music.items) EXPECT_EQ(e->media_type(), 8);
}

TEST_F(LibraryListRowsTest, SectionsCountTitlesByTheirUpperCasedFirstCharacter) {
    for (const char* version : {"6.1", "9.3"}) {
        SCOPED_TRACE(version);
        useLibrary(version);
        setDefault("switchMissingArtwork", true);
        const LibraryListRows rows = loadLibraryListRows(lumarc::MusicLibraryHelper::kSongs);
        ASSERT_TRUE(find(rows, "")) << "an empty title is listed";
        ASSERT_TRUE(find(rows, "apple tree"));
        std::int64_t counted = 0;
        for (const auto& [key, count] : rows.indexDictionary) {
            counted += count;
            // The two maps must agree for each key; at() throws if a key of the counts has no
            // positions.
            ASSERT_EQ(rows.sectionItems.at(key).size(), static_cast<std::size_t>(count));
            // The values are positions in rows.items, not entries, so they hold only as long as
            // that list keeps its order.
            for (auto position : rows.sectionItems.at(key)) {
                EXPECT_EQ(lumarc::sectionKeyForTitle(*rows.items[position]->title()), key);
            }
        }
        // The sections and the untitled rows must together make up the list: with 50 rows and 2
        // empty titles, the counts have to add up to 48.
        const auto empty = std::count_if(rows.items.begin(), rows.items.end(),
                                         [](const auto& e) { return e->title().value_or("").empty(); });
        EXPECT_EQ(counted + empty, static_cast<std::int64_t>(rows.items.size())) << "empty titles count nowhere";
        EXPECT_TRUE(rows.indexDictionary.count("7"));
        EXPECT_TRUE(rows.indexDictionary.count("\xC3\x89"));  // É, from "Émile et les étoiles"
        EXPECT_TRUE(rows.indexDictionary.count("SS"));        // from "ß is a letter"
        // "apple tree" is known to be listed, so a key "a" would mean that its first letter was
        // not upper-cased.
        EXPECT_FALSE(rows.indexDictionary.count("a"));
    }
}

TEST_F(LibraryListRowsTest, SectionKeys) {
    struct Case {
        const char* title;
        // A string and not a char, since one character can take several bytes or become two
        // letters. An empty title has no key at all.
        Cell key;
    };
    const Case cases[] = {{"abc", "A"},
                          {"Abc", "A"},
                          {"7 Seconds", "7"},
                          {"(Intro)", "("},
                          {"", std::nullopt},
                          {"\xC3\xA9t\xC3\xA9", "\xC3\x89"},           // été -> É
                          {"\xC3\x9F", "SS"},                           // ß -> SS
                          {"\xF0\x9F\x8E\xB5 Notes", "\xF0\x9F\x8E\xB5"},  // a character outside the BMP stays whole
                          {"\xFF\xFEoops", "\xEF\xBF\xBD"}};            // a broken byte shows as U+FFFD
    for (const Case& c : cases) EXPECT_EQ(lumarc::sectionKeyForTitle(c.title), c.key) << c.title;
}

TEST_F(LibraryListRowsTest, EmptyLibraryGivesNoRows) {
    librarygen::LibraryOptions options = librarygen::fixtureLibraryOptions(*librarygen::SystemVersion::parse("8.4"));
    // All three settings are needed together; the checks below expect not a single row in any of
    // the lists.
    options.songCount = 0;
    options.albumCount = 0;
    options.edgeCases = false;
    useLibrary("8.4", options);
    foundation::NSLogCapture log;
    for (std::int32_t type = 0; type <= 2; ++type) {
        const LibraryListRows rows = loadLibraryListRows(type);
        EXPECT_TRUE(rows.items.empty());
        EXPECT_TRUE(rows.indexDictionary.empty());
    }
    // A query that finds nothing is not a failure, so "Query failed!" must not be logged.
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(LibraryListRowsTest, NoDatabaseIsLoggedAsAFailedQuery) {
    // Sets up a device without a library, so opening the database is what fails, before any SQL is
    // run.
    useDevice("8.4");
    foundation::NSLogCapture log;
    EXPECT_TRUE(loadLibraryListRows(2).items.empty());
    // Compares the complete list of messages in order, spelled exactly as the program writes them.
    // No alert goes with them, unlike a query that fails on an open database.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"unsable to open libary at path: /User/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb",
                                        "Query failed!"}));
    EXPECT_FALSE(frontAlertMessage());
}

TEST_F(LibraryListRowsTest, FailingSqlShowsTheAlertAndLogs) {
    useLibrary("7.1");
    executeSQL("DROP TABLE lyrics");
    foundation::NSLogCapture log;
    EXPECT_TRUE(loadLibraryListRows(2).items.empty());
    EXPECT_EQ(frontAlertMessage(), "Query Error, check syslog!");
    // Stops the test here if the number is wrong, because the lines below index both messages.
    ASSERT_EQ(log.messages().size(), 2u);
    // Built from the query's own text, so the expectation follows when the query is edited; only
    // the reason at the end is fixed.
    EXPECT_EQ(log.messages()[0],
              "error executing query " + lumarc::MusicLibraryHelper::getAllEntriesQueryWithType(2) +
                  ": no such table: lyrics");
    EXPECT_EQ(log.messages()[1], "Query failed!");
    // The other lists do not need the table.
    EXPECT_FALSE(loadLibraryListRows(0).items.empty());
}

TEST_F(LibraryListRowsTest, UnknownTypeGivesNoRows) {
    useLibrary("9.3");
    foundation::NSLogCapture log;
    // 7 lies outside the types 0 to 2. The list comes back empty with two log messages, and the
    // user sees no alert.
    EXPECT_TRUE(loadLibraryListRows(7).items.empty());
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"unknown!", "Query failed!"}));
    EXPECT_FALSE(frontAlertMessage());
}

}  // namespace
}  // namespace apptest
