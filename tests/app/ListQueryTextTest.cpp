// The list query text, byte for byte, for every list type on every library layout, with the settings'
// clauses, and run on generated libraries: it prepares and returns what the generator's model says.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/AppTestSupport.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/NSLog.h"
#include "support/ListQueries.h"

namespace apptest {
namespace {

using lumarc::MusicLibraryHelper;

const std::string S22(22, ' ');
const std::string S23(23, ' ');

const std::string kLocal67 = "(item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)";
const std::string kLocal8 =
    "(item_extra.location <> '' AND item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)";
// Spelled exactly as inside the 6.x texts, because the settings test searches for it there and
// swaps it out. A change to the clause in a text has to be made here too.
const std::string kCloud6 = "store_saga_id <> 0";
// The 7.x layouts select by remote location and also demand a genius_id other than 0. From 8.0 on
// that second condition is gone, which is why the next constant is a prefix of this one.
const std::string kCloud7 = "item.remote_location_id IN (100, 200) AND item_extra.genius_id <> 0";
const std::string kCloud8 = "item.remote_location_id IN (100, 200)";

// ---- Albums, cloud shown, all media kinds

const std::string kAlbumsBelow7 =
    "SELECT album.artwork_cache_id, album.album, album_artist.album_artist, item_extra.artwork_cache_id, "
    "album.album_pid, \"lyrics_placehold\"" + S23 + "FROM album" + S23 +
    "INNER JOIN item_extra ON album.representative_item_pid = item_extra.item_pid" + S23 +
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S23 +
    "INNER JOIN album_artist ON album.album_artist_pid = album_artist.album_artist_pid" + S23 +
    "WHERE ((item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S23 +
    "OR (store_saga_id <> 0))" + S23 + "AND (1=1)" + S23 + "ORDER BY album.album COLLATE NOCASE";

// Differs from the text below 7.0 only in the cloud clause. The columns, joins and sort order are
// the same six-column query.
const std::string kAlbums7 =
    "SELECT album.artwork_cache_id, album.album, album_artist.album_artist, item_extra.artwork_cache_id, "
    "album.album_pid, \"lyrics_placehold\"" + S23 + "FROM album" + S23 +
    "INNER JOIN item_extra ON album.representative_item_pid = item_extra.item_pid" + S23 +
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S23 +
    "INNER JOIN album_artist ON album.album_artist_pid = album_artist.album_artist_pid" + S23 +
    "WHERE ((item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S23 +
    "OR (item.remote_location_id IN (100, 200) AND item_extra.genius_id <> 0))" + S23 + "AND (1=1)" + S23 +
    "ORDER BY album.album COLLATE NOCASE";

// From 8.0 on the artwork comes as tokens instead of cache ids, and artwork.relative_path is added
// as a seventh column, so the first six keep their positions. Both artwork joins are LEFT joins,
// so an album without artwork stays in the list with a NULL path. DISTINCT folds only rows that
// are equal in all seven columns; two artwork rows with different paths for one token still give
// two rows. A local item now also needs a location that is not empty.
const std::string kAlbums80 =
    "SELECT DISTINCT album.representative_item_artwork_token, album.album, album_artist.album_artist, "
    "item_artwork.best_artwork_token, album.album_pid, \"lyrics_placehold\"" + S23 +
    " , artwork.relative_path FROM album" + S23 +
    "INNER JOIN item_extra ON album.representative_item_pid = item_extra.item_pid" + S23 +
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S23 +
    "INNER JOIN album_artist ON album.album_artist_pid = album_artist.album_artist_pid" + S23 +
    " LEFT JOIN item_artwork ON item_extra.item_pid = item_artwork.item_pid" + S22 +
    "LEFT JOIN artwork ON artwork.artwork_token = item_artwork.best_artwork_token WHERE ((item_extra.location <> "
    "'' AND item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S23 +
    "OR (item.remote_location_id IN (100, 200)))" + S23 + "AND (1=1)" + S23 + "ORDER BY album.album COLLATE NOCASE";

// Albums on 8.4, cloud shown, all media kinds, written out in full. The 8.4 condition is put before the
// "WHERE" text's own blank, hence the two blanks after its "AND".
const std::string kAlbums84 =
    "SELECT DISTINCT '', album.album, album_artist.album_artist, best_artwork_token.available_artwork_token, "
    "album.album_pid, \"lyrics_placehold\"" + S23 + " , artwork.relative_path FROM album" + S23 +
    "INNER JOIN item_extra ON album.representative_item_pid = item_extra.item_pid" + S23 +
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S23 +
    "INNER JOIN album_artist ON album.album_artist_pid = album_artist.album_artist_pid" + S23 +
    " LEFT JOIN best_artwork_token ON item_extra.item_pid = best_artwork_token.entity_pid" + S22 +
    "LEFT JOIN artwork ON artwork.artwork_token = best_artwork_token.available_artwork_token WHERE "
    "(best_artwork_token.artwork_type <> 1 OR item.media_type <> 512) AND  ((item_extra.location <> '' AND "
    "item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S23 +
    "OR (item.remote_location_id IN (100, 200)))" + S23 + "AND (1=1)" + S23 + "ORDER BY album.album COLLATE NOCASE";

// ---- Artists

const std::string kArtistsBelow69 =
    "SELECT album_artist.artwork_cache_id, album_artist.album_artist, '', item_extra.artwork_cache_id, "
    "album_artist.album_artist_pid, \"lyrics_placehold\"" + S22 + "FROM album_artist" + S22 +
    "INNER JOIN item_extra ON album_artist.representative_item_pid = item_extra.item_pid" + S22 +
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S22 + S22 +
    "WHERE ((item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S22 +
    "OR (store_saga_id <> 0))" + S22 + "AND (1=1)" + S22 + "ORDER BY album_artist.album_artist COLLATE NOCASE";

// 6.9 is still below 7.0 for the cloud clause but reads the artist image column.
const std::string kArtists69 =
    "SELECT album_artist.artist_artwork_cache_id, album_artist.album_artist, '', item_extra.artwork_cache_id, "
    "album_artist.album_artist_pid, \"lyrics_placehold\"" + S22 + "FROM album_artist" + S22 +
    "INNER JOIN item_extra ON album_artist.representative_item_pid = item_extra.item_pid" + S22 +
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S22 + S22 +
    "WHERE ((item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S22 +
    "OR (store_saga_id <> 0))" + S22 + "AND (1=1)" + S22 + "ORDER BY album_artist.album_artist COLLATE NOCASE";

// Same columns as on 6.9, with the 7.x cloud clause. The two runs of blanks before "WHERE" make 44
// in a row; from 8.0 on the album join stands between them, so neither run may be dropped as a
// duplicate.
const std::string kArtists7 =
    "SELECT album_artist.artist_artwork_cache_id, album_artist.album_artist, '', item_extra.artwork_cache_id, "
    "album_artist.album_artist_pid, \"lyrics_placehold\"" + S22 + "FROM album_artist" + S22 +
    "INNER JOIN item_extra ON album_artist.representative_item_pid = item_extra.item_pid" + S22 +
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S22 + S22 +
    "WHERE ((item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S22 +
    "OR (item.remote_location_id IN (100, 200) AND item_extra.genius_id <> 0))" + S22 + "AND (1=1)" + S22 +
    "ORDER BY album_artist.album_artist COLLATE NOCASE";

// The inner join on album drops artists without an album and yields one row per album for the
// others. No album column is selected, so DISTINCT folds those rows again: an artist with three
// albums and one artwork path comes out once. The artwork join accepts the item's token or the
// artist's own. If the item has no item_artwork row, the first comparison is NULL and the artist's
// token can still find a path, but two tokens with different paths give two rows.
const std::string kArtists80 =
    "SELECT DISTINCT album_artist.artist_artwork_token, album_artist.album_artist, '', "
    "item_artwork.best_artwork_token, album_artist.album_artist_pid, \"lyrics_placehold\"" + S22 +
    " , artwork.relative_path FROM album_artist" + S22 +
    "INNER JOIN item_extra ON album_artist.representative_item_pid = item_extra.item_pid" + S22 +
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S22 +
    " INNER JOIN album ON album.album_artist_pid = album_artist.album_artist_pid " + S22 +
    " LEFT JOIN item_artwork ON item_extra.item_pid = item_artwork.item_pid" + S22 +
    "LEFT JOIN artwork ON (artwork.artwork_token = item_artwork.best_artwork_token OR artwork.artwork_token = "
    "artist_artwork_token) WHERE ((item_extra.location <> '' AND item_extra.integrity IS NOT NULL AND "
    "item_extra.total_time_ms > 0)" + S22 + "OR (item.remote_location_id IN (100, 200)))" + S22 + "AND (1=1)" +
    S22 + "ORDER BY album_artist.album_artist COLLATE NOCASE";

// On 8.4 the first column is an empty text and the artwork join matches one token only. The blank
// left before its closing bracket is part of the expected bytes, and so are the two blanks after
// the "AND" of the 8.4 condition. The album join and its DISTINCT stay as on 8.0.
const std::string kArtists84 =
    "SELECT DISTINCT '', album_artist.album_artist, '', best_artwork_token.available_artwork_token, "
    "album_artist.album_artist_pid, \"lyrics_placehold\"" + S22 + " , artwork.relative_path FROM album_artist" +
    S22 + "INNER JOIN item_extra ON album_artist.representative_item_pid = item_extra.item_pid" + S22 +
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S22 +
    " INNER JOIN album ON album.album_artist_pid = album_artist.album_artist_pid " + S22 +
    " LEFT JOIN best_artwork_token ON item_extra.item_pid = best_artwork_token.entity_pid" + S22 +
    "LEFT JOIN artwork ON (artwork.artwork_token = best_artwork_token.available_artwork_token ) WHERE "
    "(best_artwork_token.artwork_type <> 1 OR item.media_type <> 512) AND  ((item_extra.location <> '' AND "
    "item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S22 +
    "OR (item.remote_location_id IN (100, 200)))" + S22 + "AND (1=1)" + S22 +
    "ORDER BY album_artist.album_artist COLLATE NOCASE";

// ---- Songs

const std::string kSongJoins =
    "INNER JOIN item ON item.item_pid = item_extra.item_pid" + S22 +
    "LEFT JOIN album ON album.album_pid = item.album_pid" + S22 +
    "LEFT JOIN item_artist ON item.item_artist_pid = item_artist.item_artist_pid" + S22 +
    "LEFT JOIN album_artist ON item.album_artist_pid = album_artist.album_artist_pid" + S22 +
    "LEFT JOIN lyrics ON item.item_pid = lyrics.item_pid" + S22 + "LEFT JOIN genre ON item.genre_id = genre.genre_id" +
    S22 + "LEFT JOIN base_location ON item.base_location_id = base_location.base_location_id" + S22;

// The third column is built by COALESCE, and joining with NULL gives NULL in SQL. With artist "A"
// and album "B" it is "A - B"; without an album the first choice is NULL and "A" is taken; without
// an artist it is "B". SQLite reads the double-quoted pieces as plain text because no column has
// such a name. The constant -1 holds the place that album.album_year takes from 8.0 on. The single
// blank plus 22 before "WHERE" stands where 7.0 puts the playback join.
const std::string kSongsBelow7 =
    "SELECT item_extra.artwork_cache_id, item_extra.title, COALESCE(item_artist.item_artist || \" - \" || "
    "album.album, item_artist.item_artist, album.album), \"\", item_extra.item_pid, lyrics.lyrics, album.album, "
    "item_artist.item_artist, album_artist.album_artist, genre.genre, item.track_number, item_extra.year, -1, "
    "base_location.path, item_extra.location, item_extra.content_rating, item_extra.content_rating_level, "
    "item_extra.media_kind, item.media_type, item_extra.start_time_ms, item_extra.stop_time_ms, "
    "item_extra.total_time_ms,  item_extra.relative_volume" + S22 + "FROM item_extra" + S22 + kSongJoins + " " +
    S22 + "WHERE ((item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S22 +
    "OR (store_saga_id <> 0))" + S22 + "AND (1=1)" + S22 + "ORDER BY item_extra.title COLLATE NOCASE";

// Start time, stop time and relative volume now come from item_playback, while the total time
// stays in item_extra. The join is a LEFT join, so a song without a playback row is still listed,
// with NULL in those three columns. It needs no blanks in front because kSongJoins ends with its
// own 22.
const std::string kSongs7 =
    "SELECT item_extra.artwork_cache_id, item_extra.title, COALESCE(item_artist.item_artist || \" - \" || "
    "album.album, item_artist.item_artist, album.album), \"\", item_extra.item_pid, lyrics.lyrics, album.album, "
    "item_artist.item_artist, album_artist.album_artist, genre.genre, item.track_number, item_extra.year, -1, "
    "base_location.path, item_extra.location, item_extra.content_rating, item_extra.content_rating_level, "
    "item_extra.media_kind, item.media_type, item_playback.start_time_ms, item_playback.stop_time_ms, "
    "item_extra.total_time_ms,  item_playback.relative_volume" + S22 + "FROM item_extra" + S22 + kSongJoins +
    "LEFT JOIN item_playback ON item.item_pid = item_playback.item_pid" + S22 +
    "WHERE ((item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S22 +
    "OR (item.remote_location_id IN (100, 200) AND item_extra.genius_id <> 0))" + S22 + "AND (1=1)" + S22 +
    "ORDER BY item_extra.title COLLATE NOCASE";

// The first 23 columns keep the order of the older texts, with album.album_year in place of -1,
// and the artwork path follows as the 24th. A song whose location is empty no longer passes the
// local half of the condition, so it is listed only if the cloud half accepts it.
const std::string kSongs80 =
    "SELECT DISTINCT item_artwork.best_artwork_token, item_extra.title, COALESCE(item_artist.item_artist || \" - "
    "\" || album.album, item_artist.item_artist, album.album), \"\", item_extra.item_pid, lyrics.lyrics, "
    "album.album, item_artist.item_artist, album_artist.album_artist, genre.genre, item.track_number, "
    "item_extra.year, album.album_year, base_location.path, item_extra.location, item_extra.content_rating, "
    "item_extra.content_rating_level, item_extra.media_kind, item.media_type, item_playback.start_time_ms, "
    "item_playback.stop_time_ms, item_extra.total_time_ms,  item_playback.relative_volume" + S22 +
    " , artwork.relative_path FROM item_extra" + S22 + kSongJoins +
    "LEFT JOIN item_playback ON item.item_pid = item_playback.item_pid" + S22 +
    " LEFT JOIN item_artwork ON item_extra.item_pid = item_artwork.item_pid" + S22 +
    "LEFT JOIN artwork ON artwork.artwork_token = item_artwork.best_artwork_token WHERE ((item_extra.location <> "
    "'' AND item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S22 +
    "OR (item.remote_location_id IN (100, 200)))" + S22 + "AND (1=1)" + S22 + "ORDER BY item_extra.title COLLATE NOCASE";

// The 8.4 condition is tested after the LEFT join, so a song without a token row has NULL as its
// artwork_type. NULL <> 1 is not true, which leaves the media type to decide: such a song stays
// with media_type 8 and drops out with 512. With a token row of type 1 the result is the same, and
// with another type the song stays whatever its media type.
const std::string kSongs84 =
    "SELECT DISTINCT best_artwork_token.available_artwork_token, item_extra.title, COALESCE(item_artist.item_artist "
    "|| \" - \" || album.album, item_artist.item_artist, album.album), \"\", item_extra.item_pid, lyrics.lyrics, "
    "album.album, item_artist.item_artist, album_artist.album_artist, genre.genre, item.track_number, "
    "item_extra.year, album.album_year, base_location.path, item_extra.location, item_extra.content_rating, "
    "item_extra.content_rating_level, item_extra.media_kind, item.media_type, item_playback.start_time_ms, "
    "item_playback.stop_time_ms, item_extra.total_time_ms,  item_playback.relative_volume" + S22 +
    " , artwork.relative_path FROM item_extra" + S22 + kSongJoins +
    "LEFT JOIN item_playback ON item.item_pid = item_playback.item_pid" + S22 +
    " LEFT JOIN best_artwork_token ON item_extra.item_pid = best_artwork_token.entity_pid" + S22 +
    "LEFT JOIN artwork ON artwork.artwork_token = best_artwork_token.available_artwork_token WHERE "
    "(best_artwork_token.artwork_type <> 1 OR item.media_type <> 512) AND  ((item_extra.location <> '' AND "
    "item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" + S22 +
    "OR (item.remote_location_id IN (100, 200)))" + S22 + "AND (1=1)" + S22 + "ORDER BY item_extra.title COLLATE NOCASE";

// One row of the table below. The pointers refer to the constants above, which live as long as the
// program, so nothing is copied or owned. The cloud member has to be the clause that really occurs
// in the text, or the search for it in the settings test fails.
struct TextCase {
    const char* version;
    std::int32_t type;
    const std::string* text;  // cloud shown, all media kinds
    const std::string* cloud;  // the cloud clause in it
};

// The versions sit on both sides of each change of text: 6.9 and 7.0, 7.1 and 8.0, 8.3 and 8.4.
// Between 6.1 and 6.9 only the artist text changes, so albums and songs share one constant there.
// A new layout needs a row for each of the three types.
const TextCase kTextCases[] = {
    {"6.1", 0, &kAlbumsBelow7, &kCloud6},  {"6.9", 0, &kAlbumsBelow7, &kCloud6}, {"7.0", 0, &kAlbums7, &kCloud7},
    {"7.1", 0, &kAlbums7, &kCloud7},       {"8.0", 0, &kAlbums80, &kCloud8},     {"8.3", 0, &kAlbums80, &kCloud8},
    {"8.4", 0, &kAlbums84, &kCloud8},      {"9.0", 0, &kAlbums84, &kCloud8},     {"9.3", 0, &kAlbums84, &kCloud8},
    {"6.1", 1, &kArtistsBelow69, &kCloud6}, {"6.9", 1, &kArtists69, &kCloud6},  {"7.0", 1, &kArtists7, &kCloud7},
    {"7.1", 1, &kArtists7, &kCloud7},      {"8.0", 1, &kArtists80, &kCloud8},    {"8.3", 1, &kArtists80, &kCloud8},
    {"8.4", 1, &kArtists84, &kCloud8},     {"9.3", 1, &kArtists84, &kCloud8},
    {"6.1", 2, &kSongsBelow7, &kCloud6},   {"6.9", 2, &kSongsBelow7, &kCloud6}, {"7.0", 2, &kSongs7, &kCloud7},
    {"7.1", 2, &kSongs7, &kCloud7},        {"8.0", 2, &kSongs80, &kCloud8},      {"8.3", 2, &kSongs80, &kCloud8},
    {"8.4", 2, &kSongs84, &kCloud8},       {"9.3", 2, &kSongs84, &kCloud8},
};

// Works on its own copy, so the constants the cases point to are never altered. Only the first
// match is replaced.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    // A missing piece is recorded as a failure but does not end the test, since the ASSERT macros
    // cannot be used in a function that returns a value. The check below is still needed:
    // std::string::replace throws when it is given npos as the position. The text then comes back
    // unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class ListQueryTextTest : public AppTest {};

TEST_F(ListQueryTextTest, TextPerTypeVersionAndSettings) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(std::string(c.version) + " type " + std::to_string(c.type));
        // Each round ends with "switchJustMusic" on and no cloud preference. The first comparison
        // expects "AND (1=1)" again, so it relies on this call to begin the round without the
        // music setting; the cloud is set explicitly on the next line.
        useDevice(c.version);
        setCloudShown(true);
        EXPECT_EQ(MusicLibraryHelper::getAllEntriesQueryWithType(c.type), *c.text);

        // Music only, cloud hidden: only the last two conditions change.
        setDefault("switchJustMusic", true);
        setCloudShown(false);
        // The first closing bracket ends the cloud clause and the second ends the group of local
        // or cloud. For kCloud8 the piece found is "OR (item.remote_location_id IN (100, 200)))",
        // whose first bracket belongs to the IN list, and it becomes "OR (1=0))". As 1=0 is never
        // true, only the local half can select rows.
        std::string expected = replaceOnce(*c.text, "OR (" + *c.cloud + "))", "OR (1=0))");
        // "AND (1=1)" is always true and so filters nothing. The blanks inside the new brackets
        // belong to the expected bytes.
        expected = replaceOnce(expected, "AND (1=1)", "AND ( item.media_type = 8 )");
        EXPECT_EQ(MusicLibraryHelper::getAllEntriesQueryWithType(c.type), expected);

        setCloudShown(std::nullopt);  // no preference file hides the cloud as well
        EXPECT_EQ(MusicLibraryHelper::getAllEntriesQueryWithType(c.type), expected);
    }
}

TEST_F(ListQueryTextTest, UnknownTypeLogsAndGivesTheEmptyText) {
    for (const char* version : {"6.1", "8.0", "9.3"}) {
        useDevice(version);
        // Made anew for each version, so the two messages expected below are exactly those of the
        // two calls in this round. The types 3 and -1 lie just outside the valid range of 0 to 2
        // at either end.
        foundation::NSLogCapture log;
        EXPECT_EQ(MusicLibraryHelper::getAllEntriesQueryWithType(3), "");
        EXPECT_EQ(MusicLibraryHelper::getAllEntriesQueryWithType(-1), "");
        EXPECT_EQ(log.messages(), (std::vector<std::string>{"unknown!", "unknown!"}));
    }
}

// The texts run on generated libraries of every layout and return the rows the model predicts.
TEST_F(ListQueryTextTest, QueriesReturnTheModelsRowsOnEveryLayout) {
    // Five layouts, two cloud states, two music states and three types make 60 queries. Both
    // settings are written in every round, so no combination depends on what an earlier one left
    // behind.
    for (const char* version : {"6.1", "7.1", "8.3", "8.4", "9.3"}) {
        useLibrary(version);
        for (const bool cloud : {true, false}) {
            setCloudShown(cloud);
            for (const bool justMusic : {false, true}) {
                setDefault("switchJustMusic", justMusic);
                for (std::int32_t type = 0; type <= 2; ++type) {
                    SCOPED_TRACE(std::string(version) + " type " + std::to_string(type) + (cloud ? " cloud" : "") +
                                 (justMusic ? " music" : ""));
                    const std::string query = MusicLibraryHelper::getAllEntriesQueryWithType(type);
                    std::vector<librarygen::testing::Row> rows;
                    std::string error;
                    // The query runs directly on the library's database file. A failure here ends
                    // the whole test, not just this round, because without rows the comparisons
                    // below mean nothing.
                    ASSERT_TRUE(librarygen::testing::runQuery(hostPath(kDatabase).string(), query, &rows, &error))
                        << error;
                    // Type and version decide which columns can be compared with the model, and
                    // the rows are cut down to these before the comparison.
                    const auto columns = librarygen::testing::compareColumns(type, systemVersion());
                    auto got = librarygen::testing::project(rows, columns);
                    auto want = librarygen::testing::expectedRows(library(), type, systemVersion(), justMusic, cloud);
                    // The query sorts by name without regard to case, so "Abba" and "ABBA" tie and
                    // may come in either order. Sorting both sides removes that doubt; duplicates
                    // still count, but the order given by the query is not checked here.
                    std::sort(got.begin(), got.end());
                    std::sort(want.begin(), want.end());
                    EXPECT_EQ(got, want);
                    // Two empty lists would be equal as well, so every combination must have at
                    // least one row to find, even with the cloud hidden and music only.
                    EXPECT_FALSE(want.empty());
                }
            }
        }
    }
}

}  // namespace
}  // namespace apptest
