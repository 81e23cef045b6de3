// Deleting artwork on generated libraries of every system-version branch: the framework's delete calls
// before 9.0 and the two statements from 9.0 on, what is left in the database and the artwork store,
// the rows that are skipped or fail, and the deletion of the artwork of all songs of an album.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ArtworkTestSupport.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/NSLog.h"
#include "musiclibrary/ML3MusicLibrary.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UITableView.h"
#include "support/VersionTestName.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using lumarc::MediaLibraryDatabaseEntry;
using lumarc::MusicLibraryHelper;
using lumarc::ViewController;
using ui::EventInjection;
using ui::NSIndexPath;

// Counts messages, not occurrences: a message that holds the text twice still counts once. The
// tests use it where the exact number of log lines matters, such as one summary error for a song
// that was tried twice.
std::size_t countContaining(const foundation::NSLogCapture& log, const std::string& text) {
    const auto messages = log.messages();
    return static_cast<std::size_t>(std::count_if(
        messages.begin(), messages.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; }));
}

// Makes an SQL string literal by putting the text in single quotes and doubling each quote inside
// it, so it's x becomes 'it''s x'. Without the doubling, the token with an apostrophe in
// From9TheStatementsBindTheirValues would end its literal early.
std::string sqlText(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

class ArtworkDeletionTest : public ArtworkTest {
protected:
    // Returns fewer rows than atMost when the list has fewer with artwork, so a caller that
    // indexes the result relies on the generated library having one. Emptiness is judged by the
    // same ViewController function the tests use after a deletion, so before and after are
    // measured alike.
    std::vector<NSIndexPath> rowsWithArtwork(std::size_t atMost) {
        return rowsWhere(
            [](const MediaLibraryDatabaseEntry& e) {
                return !ViewController::artworkCacheIdIsEmpty(e.artworkCacheID());
            },
            atMost);
    }
    // Deletes through the screen: the action menu's "Delete Artwork", then "Yes".
    void deleteSelectionByMenu() {
        // The order is fixed, as each tap brings up what the next one presses. A failed ASSERT
        // leaves only this helper; the test that called it runs on to its own checks.
        ASSERT_TRUE(EventInjection::tapBarButtonItem(*vc().navigationItem()->rightBarButtonItem()));
        ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Delete Artwork"));
        ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Yes"));
    }
    // Builds an entry that belongs to no loaded list, so deleteArtworkForItem can be given pairs
    // no row has: a missing or empty cache id, an unknown song, or a token renamed in the database
    // after the list was loaded.
    static std::shared_ptr<MediaLibraryDatabaseEntry> entryWith(std::string identifier, std::optional<std::string> id) {
        auto e = std::make_shared<MediaLibraryDatabaseEntry>();
        e->setIdentifier(identifier);
        e->setArtworkCacheID(id);
        return e;
    }
};

// ---- each system-version branch ------------------------------------------------------------------

class ArtworkDeletionVersionTest : public ArtworkDeletionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ArtworkDeletionVersionTest, TwoSongsLoseTheirArtworkTheWayTheSystemDeletesIt) {
    useList(GetParam(), MusicLibraryHelper::kSongs);
    const float v = systemVersion();
    const auto rows = rowsWithArtwork(2);
    ASSERT_EQ(rows.size(), 2u);
    // These are copied before the deletion because the list is loaded again afterwards and its
    // entries then no longer carry the old ids. A missing path becomes an empty string, which the
    // file check below skips.
    std::vector<std::string> ids, pids, paths;
    for (const auto& ip : rows) {
        ids.push_back(*entry(ip)->artworkCacheID());
        pids.push_back(*entry(ip)->identifier());
        paths.push_back(entry(ip)->artworkPath().value_or(""));
    }
    select(rows);

    // The capture starts only after the list is set up and the rows are selected, so the two
    // checks on it concern the deletion alone.
    foundation::NSLogCapture log;
    deleteSelectionByMenu();
    EXPECT_FALSE(log.contains("unrecognized selector")) << "a call of another system version";
    EXPECT_FALSE(log.contains("Error: deleteArtworkForCacheID:"));

    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(ids[i]);
        // Each range keeps its artwork in different tables, so each has its own proof of deletion:
        // 6.1 and 7.0 look in artwork_info, 8.0 to 8.4 in artwork, 9.0 and 9.3 in the two link
        // tables. A query meant for another range would ask for the wrong table.
        if (v < 8.0f) {
            EXPECT_EQ(queryValue("SELECT count(*) FROM artwork_info WHERE cache_id = " + sqlText(ids[i])), "0");
            EXPECT_FALSE(MusicLibraryHelper::openMusicLibraryShared()->hasArtworkForCacheIDEnsureArtworkFileExists(
                ids[i], false));
        } else if (v < 9.0f) {
            // The framework removed the token: its rows and its file.
            EXPECT_EQ(queryValue("SELECT count(*) FROM artwork WHERE artwork_token = " + sqlText(ids[i])), "0");
            if (!paths[i].empty()) {
                EXPECT_FALSE(fs::exists(hostPath(originalPath(paths[i]))));
            }
        } else {
            // The song's links to the token go; the artwork row and its file stay.
            EXPECT_EQ(queryValue("SELECT count(*) FROM best_artwork_token WHERE entity_pid = " + pids[i] +
                                 " AND available_artwork_token = " + sqlText(ids[i])),
                      "0");
            EXPECT_EQ(queryValue("SELECT count(*) FROM artwork_token WHERE entity_pid = " + pids[i] +
                                 " AND artwork_token = " + sqlText(ids[i])),
                      "0");
            EXPECT_NE(queryValue("SELECT count(*) FROM artwork WHERE artwork_token = " + sqlText(ids[i])), "0");
        }
    }
    // The list is loaded again with the same rows selected; from 8.0 on the songs show no artwork.
    EXPECT_EQ(table().indexPathsForSelectedRows(), rows);
    if (v >= 8.0f) {
        for (const auto& pid : pids) {
            // The song is found by its identifier in the reloaded list, and both conditions must
            // hold for the same row. A song that vanished from the list would therefore fail here
            // too, not pass as one without artwork.
            EXPECT_TRUE(rowWhere([&](const MediaLibraryDatabaseEntry& e) {
                return e.identifier() == pid && ViewController::artworkCacheIdIsEmpty(e.artworkCacheID());
            })) << pid;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ArtworkDeletionVersionTest,
                         ::testing::Values("6.1", "7.0", "8.0", "8.3", "8.4", "9.0", "9.3"), testsupport::versionTestName);

// From 9.0 on an album and an artist show their representative song's artwork: its links go.
TEST_F(ArtworkDeletionTest, From9TheAlbumsCoverGoesWithItsRepresentativeSongsLinks) {
    for (const auto type : {MusicLibraryHelper::kAlbums, MusicLibraryHelper::kArtists}) {
        SCOPED_TRACE(type);
        useList("9.3", type);
        const auto rows = rowsWithArtwork(1);
        ASSERT_EQ(rows.size(), 1u);
        const std::string key = *entry(rows[0])->identifier();
        // The row's key is an album or album artist pid, but the links hang on a song, so the pid
        // to check has to be fetched from the table that matches the list type. Querying the links
        // with the row's own key would check the wrong entity.
        const std::string representative =
            type == MusicLibraryHelper::kAlbums
                ? queryValue("SELECT representative_item_pid FROM album WHERE album_pid = " + key)
                : queryValue("SELECT representative_item_pid FROM album_artist WHERE album_artist_pid = " + key);
        select(rows);
        deleteSelectionByMenu();
        EXPECT_EQ(queryValue("SELECT count(*) FROM best_artwork_token WHERE entity_pid = " + representative +
                             " AND entity_type = 0 AND artwork_type = 1"),
                  "0");
        EXPECT_TRUE(rowWhere([&](const MediaLibraryDatabaseEntry& e) {
            return e.identifier() == key && ViewController::artworkCacheIdIsEmpty(e.artworkCacheID());
        })) << "the list shows it without artwork";
    }
}

TEST_F(ArtworkDeletionTest, From9TheStatementsBindTheirValues) {
    useList("9.0", MusicLibraryHelper::kSongs);
    const auto rows = rowsWithArtwork(1);
    ASSERT_EQ(rows.size(), 1u);
    const std::string pid = *entry(rows[0])->identifier(), token = *entry(rows[0])->artworkCacheID();
    const std::string odd = "it's " + token;
    // The token is renamed in both link tables, since the deletion runs one statement on each and
    // both must match the value with the apostrophe. A statement that pasted the value into its
    // text would break at that quote.
    executeSQL("UPDATE best_artwork_token SET available_artwork_token = " + sqlText(odd) +
               " WHERE available_artwork_token = " + sqlText(token) +
               ";"
               "UPDATE artwork_token SET artwork_token = " +
               sqlText(odd) + " WHERE artwork_token = " + sqlText(token));
    // The entry is built by hand because the loaded list still holds the token from before the
    // renaming.
    EXPECT_TRUE(vc().deleteArtworkForItem(entryWith(pid, odd)));
    EXPECT_EQ(queryValue("SELECT count(*) FROM best_artwork_token WHERE entity_pid = " + pid +
                         " AND available_artwork_token = " + sqlText(odd)),
              "0");
    EXPECT_EQ(queryValue("SELECT count(*) FROM artwork_token WHERE artwork_token = " + sqlText(odd) +
                         " AND entity_pid = " + pid),
              "0");
    // Done also when nothing matched.
    const auto before = query("SELECT * FROM artwork_token ORDER BY artwork_token, entity_pid");
    // Success means the statements ran, not that rows went. The fixed ORDER BY lets the whole
    // table be compared row by row, which shows that no other song's links were touched.
    EXPECT_TRUE(vc().deleteArtworkForItem(entryWith("424242", std::string("no such token"))));
    EXPECT_EQ(query("SELECT * FROM artwork_token ORDER BY artwork_token, entity_pid"), before);
}

TEST_F(ArtworkDeletionTest, ALibraryWithoutEitherTokenCallFailsTheRow) {
    for (const char* version : {"8.0", "8.4"}) {
        SCOPED_TRACE(version);
        useList(version, MusicLibraryHelper::kSongs);
        const auto rows = rowsWithArtwork(1);
        const std::string token = *entry(rows[0])->artworkCacheID();
        select(rows);
        // With both selectors hidden, the deletion finds no call it could make. The object lives
        // until the end of the loop pass, so the next version starts with the selectors visible
        // again.
        musiclibrary::ML3MusicLibrary::ScopedHiddenSelectors hidden({"deleteArtworkWithToken:", "deleteArtworkToken:"});
        foundation::NSLogCapture log;
        vc().deleteAlbumArt();
        EXPECT_EQ(countContaining(log, "Error: deleteArtworkForCacheID:" + token + " failed"), 1u);
        EXPECT_NE(queryValue("SELECT count(*) FROM artwork WHERE artwork_token = " + sqlText(token)), "0");
    }
}

TEST_F(ArtworkDeletionTest, AnEmptyIdentifierIsSkippedAndZeroIsPassedOn) {
    useList("7.0", MusicLibraryHelper::kAlbums);
    const auto zero = rowsWhere([](const MediaLibraryDatabaseEntry& e) { return e.artworkCacheID() == "0"; }, 1);
    ASSERT_EQ(zero.size(), 1u);
    foundation::NSLogCapture log;
    // An empty string and a missing id are both turned down with false before anything is logged.
    // As the log is still empty then, the single error counted below can come only from the row
    // whose id is "0".
    EXPECT_FALSE(vc().deleteArtworkForItem(entryWith("1", std::string(""))));
    EXPECT_FALSE(vc().deleteArtworkForItem(entryWith("1", std::nullopt)));
    EXPECT_TRUE(log.messages().empty()) << "nothing is asked for an empty identifier";

    select(zero);
    vc().deleteAlbumArt();
    // "0" reaches the framework, which has no such cache id.
    EXPECT_EQ(countContaining(log, "Error: deleteArtworkForCacheID:0 failed"), 1u);
}

// ---- all songs of an album -------------------------------------------------------------------------

TEST_F(ArtworkDeletionTest, YesOnTheAlbumQuestionDeletesTheArtworkOfEverySongOfTheAlbum) {
    useList("7.0", MusicLibraryHelper::kAlbums);
    const auto rows = rowsWithArtwork(1);
    ASSERT_EQ(rows.size(), 1u);
    const std::string album = *entry(rows[0])->identifier();
    // One song without artwork (cache id 0): tried twice, logged once.
    const auto songs = query("SELECT item_pid FROM item WHERE album_pid = " + album);
    ASSERT_GE(songs.size(), 1u);
    // Setting one song's cache id to 0 forces a failure in the middle of an otherwise working
    // deletion. The ids expected to disappear are read after this and leave out 0; DISTINCT is
    // there because songs can share one id.
    executeSQL("UPDATE item_extra SET artwork_cache_id = 0 WHERE item_pid = " + songs[0][0]);
    const auto ids = query(
        "SELECT DISTINCT e.artwork_cache_id FROM item_extra e JOIN item i ON i.item_pid = e.item_pid "
        "WHERE i.album_pid = " +
        album + " AND e.artwork_cache_id <> 0");
    select(rows);
    const auto listed = vc().mediaLibraryDatabaseItems().size();

    EXPECT_EQ(vc().getAllSongsfromAlbumIdentifier(album).size(), songs.size());
    foundation::NSLogCapture log;
    ui::UIAlertView question(std::nullopt,
                             std::string("Also delete the album art for all songs belonging to this album?"), nullptr,
                             std::string("No"), {"Yes"});
    // The tag tells the callback which question was answered, so the alert can be built here
    // without being shown. Button 0 is the cancel button "No" and button 1 is "Yes".
    question.setTag(ViewController::kDeleteAllSongsAlertTag);
    vc().alertViewDidDismissWithButtonIndex(question, 0);
    EXPECT_TRUE(log.messages().empty()) << "No does nothing";
    // The same capture covers both answers. It was empty after "No", so the messages counted below
    // all come from this call: two for the two tries of the song with id 0, and one error at the
    // end.
    vc().alertViewDidDismissWithButtonIndex(question, 1);

    for (const auto& id : ids)
        EXPECT_EQ(queryValue("SELECT count(*) FROM artwork_info WHERE cache_id = '" + id[0] + "'"), "0");
    EXPECT_EQ(countContaining(log, "Error: deleteArtworkForCacheID:0 failed"), 1u);
    EXPECT_EQ(countContaining(log, "no cache id in \"0\""), 2u) << "the failed song is tried once more";
    EXPECT_EQ(vc().mediaLibraryDatabaseItems().size(), listed);
}

TEST_F(ArtworkDeletionTest, TheSongsOfAnAlbum) {
    useList("7.0", MusicLibraryHelper::kAlbums);
    EXPECT_TRUE(vc().getAllSongsfromAlbumIdentifier("987654321").empty()) << "an album without songs";
    // Pasted unchecked into the WHERE clause, this text would match every song in the library, so
    // an empty result shows that it is not taken as a condition.
    EXPECT_TRUE(vc().getAllSongsfromAlbumIdentifier("1 OR 1=1").empty()) << "not an album identifier";
    const std::string album = *entry(rowsWithArtwork(1)[0])->identifier();
    const auto expected = query(
        "SELECT i.item_pid, e.artwork_cache_id FROM item i JOIN item_extra e ON e.item_pid = "
        "i.item_pid WHERE i.album_pid = " +
        album + " ORDER BY i.item_pid");
    auto songs = vc().getAllSongsfromAlbumIdentifier(album);
    std::vector<SqlRow> got;
    for (const auto& s : songs) got.push_back({*s->identifier(), *s->artworkCacheID()});
    // The pids are strings here, and as text "10" sorts before "9". Comparing them as 64-bit
    // numbers gives the order of the expected query, so the two lists can be compared row by row
    // whatever order the songs came in.
    std::sort(got.begin(), got.end(),
              [](const SqlRow& a, const SqlRow& b) { return std::stoll(a[0]) < std::stoll(b[0]); });
    EXPECT_EQ(got, expected);

    // From 8.0 on the songs' cache ids are gone from the library: the statement does not prepare.
    useList("9.3", MusicLibraryHelper::kAlbums);
    // This is the identifier of an album that really is listed, so the empty result below comes
    // from the statement that fails to prepare and not from a refused identifier. The alert tells
    // this case apart from an album without songs.
    const std::string token = *entry(rowsWithArtwork(1)[0])->identifier();
    EXPECT_TRUE(vc().getAllSongsfromAlbumIdentifier(token).empty());
    EXPECT_EQ(frontAlertMessage(), "Query Error, check syslog!");
}

}  // namespace
}  // namespace apptest
