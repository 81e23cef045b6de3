// Changing artwork on generated libraries of every system-version branch: what the music-library
// framework is asked (through triggers on its tables), what ends up in the database and the artwork
// store, and what the list shows afterwards; the missing-identifier step, failures of single writes,
// the delayed source-type update on the test clock, the scaled copies from 8.4 on, the background task.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "support/ArtworkTestSupport.h"
#include "app/MusicLibraryHelper.h"
#include "dispatch/BackgroundTasks.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "graphics/CGImage.h"
#include "musiclibrary/LibraryLayout.h"
#include "musiclibrary/ML3MusicLibrary.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UIImageView.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"
#include "support/VersionTestName.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using lumarc::MediaLibraryDatabaseEntry;
using lumarc::MusicLibraryHelper;
using lumarc::ViewController;
using ui::NSIndexPath;

// Most changes write an image of this one flat colour, so a stored file, a scaled copy or a list
// cell can be recognised by its mean colour within the tolerance of nearColor, even after scaling
// or encoding has altered its bytes.
constexpr std::uint32_t kNewColor = 0xC03080;
// The framework's artwork formats, in the order the calls name them.
constexpr std::uint32_t kFormats[9] = {0x01100110, 0x11100110, 0x1000FEED, 0x1318C318, 0x01780268,
                                       0x01780178, 0x01960196, 0x01760176, 0x01000100};

bool atLeast(float v, double threshold) { return static_cast<double>(v) >= threshold; }

// A host file's bytes ("" when it cannot be read).
std::string readHostFile(const fs::path& path) {
    // Binary mode keeps image bytes from newline translation. A stream that did not open reports
    // end of file at once, so the two iterators compare equal and the string comes out empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts messages, not occurrences: a message holding the text twice adds one. The tests use this
// to turn "one log line per row" or "one per copy" into exact numbers.
std::size_t countContaining(const foundation::NSLogCapture& log, const std::string& text) {
    const auto messages = log.messages();
    return static_cast<std::size_t>(std::count_if(
        messages.begin(), messages.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; }));
}

// Picks rows by what their entries hold rather than by fixed positions, so the tests do not depend
// on the order of the generated library. A list has to be loaded with useList first, since both
// the entries and the version decide which rows qualify.
class ArtworkWritingTest : public ArtworkTest {
protected:
    // Rows with an artwork identifier and, from 8.0 on, an artwork file of their own.
    std::vector<NSIndexPath> rowsWithArtwork(std::size_t atMost) {
        const float v = systemVersion();
        return rowsWhere(
            [v](const MediaLibraryDatabaseEntry& e) {
                // An identifier of "0" counts as empty just like a blank one, so such rows belong
                // to rowsWithoutArtwork. Below 8.0 the identifier alone is enough, because artwork
                // is looked up there by cache id and format; from 8.0 on the tests also need the
                // path to find the files.
                if (ViewController::artworkCacheIdIsEmpty(e.artworkCacheID())) return false;
                return v < 8.0f || (e.artworkPath() && !e.artworkPath()->empty());
            },
            atMost);
    }
    std::vector<NSIndexPath> rowsWithoutArtwork(std::size_t atMost) {
        return rowsWhere(
            [](const MediaLibraryDatabaseEntry& e) {
                return ViewController::artworkCacheIdIsEmpty(e.artworkCacheID());
            },
            atMost);
    }

    // The colour of the image the list's cell shows for a row, 0 when it shows none.
    std::uint32_t cellColor(const NSIndexPath& indexPath) {
        // The cell is requested from the controller directly, so the row need not be visible, and
        // the result reflects what the controller would draw now rather than a cell the table
        // already holds. A missing image gives 0, which is far from the colours the tests write.
        auto cell = vc().tableViewCellForRowAtIndexPath(table(), indexPath);
        return cell && cell->imageView()->image() ? meanColor(cell->imageView()->image()) : 0;
    }

    // Tests compare these bytes with what was stored and hash them to predict new identifiers, so
    // encoding the same image twice must give the same bytes. The image must be encodable, as the
    // result is dereferenced unchecked.
    static foundation::NSData png(const graphics::UIImageRef& image) {
        return *graphics::UIImagePNGRepresentation(image);
    }
};

// ---- one change per system-version branch --------------------------------------------------------

class ArtworkVersionBranchTest : public ArtworkWritingTest, public ::testing::WithParamInterface<const char*> {};

// Makes one change to two albums and then checks the branch for the running version: below 8.0 the
// database rows, from 8.0 to 8.3 the import records and original files, from 8.4 on the files
// alone. The closing checks on list, selection and background task hold for each branch.
TEST_P(ArtworkVersionBranchTest, TwoAlbumsGetTheImageTheWayTheSystemStoresIt) {
    useList(GetParam(), MusicLibraryHelper::kAlbums);
    const float v = systemVersion();
    recordFrameworkCalls();
    const std::vector<NSIndexPath> rows = rowsWithArtwork(2);
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> ids, paths;
    for (const auto& ip : rows) {
        // Identifiers and paths are copied out before the change, because the change loads the
        // list again and the entries read now may no longer be the ones behind these rows.
        ids.push_back(*entry(ip)->artworkCacheID());
        paths.push_back(entry(ip)->artworkPath().value_or(""));
    }
    select(rows);
    const auto image = testImage(300, 200, kNewColor);
    const auto pngData = png(image);

    foundation::NSLogCapture log;
    EXPECT_TRUE(vc().changeAlbumArtToImage(image));
    EXPECT_FALSE(log.contains("unrecognized selector")) << "a call of another system version";
    EXPECT_FALSE(log.contains("Error: insertArtworkWithImageData:forCacheID: failed"));

    const auto recorded = calls();
    const auto& formats = kFormats;
    if (v < 8.0f) {
        // Nine formats per row, in the table's order, each holding the PNG data.
        ASSERT_EQ(recorded.size(), 18u);
        // Reads the data back through the framework's own lookup, so the check covers what a
        // reader of the library would get and not just that inserts took place.
        auto library = MusicLibraryHelper::openMusicLibraryShared();
        for (std::size_t r = 0; r < 2; ++r) {
            for (std::size_t f = 0; f < 9; ++f) {
                // The records lie row by row, nine to a row: the second row's third format (r = 1,
                // f = 2) is record 11. A change that went format by format across the rows would
                // fail here.
                const auto& call = recorded[r * 9 + f];
                EXPECT_EQ(call[0], "info");
                EXPECT_EQ(call[1], ids[r]);
                EXPECT_EQ(call[2], std::to_string(formats[f]));
                EXPECT_EQ(library->artworkDataForCacheIDFormatID(ids[r], formats[f]), pngData) << ids[r] << " " << f;
            }
        }
    } else if (!atLeast(v, 8.39)) {
        // Nine imports of the original per row: token, source 3 (purchase history), cover.
        ASSERT_EQ(recorded.size(), 18u);
        for (std::size_t r = 0; r < 2; ++r) {
            // These records carry no format, so the nine of a row are identical, and the total of
            // 18 checked above is what proves that each row was imported nine times.
            for (std::size_t f = 0; f < 9; ++f) EXPECT_EQ(recorded[r * 9 + f], (SqlRow{"artwork", ids[r], "3", "1"}));
            EXPECT_EQ(readDeviceFile(originalPath(paths[r])), pngData);
        }
    } else {
        // Files only: the framework is not asked; the original at full size and 13 fitted copies.
        EXPECT_TRUE(recorded.empty());
        // One such line is logged per scaled copy: 2 rows with 13 sizes each give 26, and writing
        // the originals adds none.
        EXPECT_EQ(countContaining(log, "currentDirectory is"), 26u);
        for (const auto& path : paths) {
            auto original = graphics::UIImage::imageWithData(*readDeviceFile(originalPath(path)));
            ASSERT_TRUE(original);
            // The original is checked after decoding, by pixel size and mean colour, and not byte
            // for byte against the PNG as in the two older branches.
            EXPECT_EQ(original->CGImage()->width(), 300);
            EXPECT_EQ(original->CGImage()->height(), 200);
            EXPECT_TRUE(nearColor(meanColor(original), kNewColor)) << std::hex << meanColor(original);
            for (const auto& size : MusicLibraryHelper::thumbnailSizes()) {
                EXPECT_TRUE(readDeviceFile(cachePath(size, path))) << size;
            }
        }
    }

    // The list shows the new artwork, with the same rows selected.
    EXPECT_EQ(table().indexPathsForSelectedRows(), rows);
    // The artwork identifiers have not changed, so an old image still cached under one of them
    // would show up here as the wrong colour even though the files or tables are right.
    for (const auto& ip : rows) EXPECT_TRUE(nearColor(cellColor(ip), kNewColor)) << std::hex << cellColor(ip);
    EXPECT_EQ(vc().backgroundUpdateTask(), ui::UIBackgroundTaskInvalid);
    EXPECT_EQ(dispatch::BackgroundTasks::shared().runningCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Versions, ArtworkVersionBranchTest,
                         ::testing::Values("6.1", "7.0", "8.0", "8.3", "8.4", "9.0", "9.3"), testsupport::versionTestName);

// ---- 8.0 to 8.3: a row without artwork, through change, restart, change and deletion -------------

using TokenRowCase = std::tuple<const char*, std::int32_t>;
// Follows a single row through several reloads. The row is remembered by its library key and not
// by its index path, since a reload or a new list may put it at another position.
class TokenRowWithoutArtworkTest : public ArtworkWritingTest, public ::testing::WithParamInterface<TokenRowCase> {
protected:
    // The list's row of the library key, none when the list has none.
    std::optional<NSIndexPath> rowOfKey(const std::string& key) {
        return rowWhere([&](const MediaLibraryDatabaseEntry& e) { return e.identifier() == key; });
    }
    // The row shows the token's artwork: its entry holds the token and the artwork file, and the cell
    // shows the image of that colour.
    void expectShows(const std::string& key, const std::string& token, std::uint32_t color) {
        const auto row = rowOfKey(key);
        // A failed ASSERT in this helper returns from the helper only; the calling test carries on
        // with its next step.
        ASSERT_TRUE(row) << "the row left the list";
        EXPECT_EQ(entry(*row)->artworkCacheID(), token);
        EXPECT_FALSE(entry(*row)->artworkPath().value_or("").empty());
        EXPECT_TRUE(nearColor(cellColor(*row), color)) << std::hex << cellColor(*row);
    }
};

// Each step relies on the one before it: the first change creates the token, the reload and the
// restart must find it in the database, the second change must reuse it, and the deletion must
// remove it. Reordering the steps changes what is proved.
TEST_P(TokenRowWithoutArtworkTest, ShowsItsNewArtworkAfterReloadAndRestartAndCanChangeAndLoseItAgain) {
    const auto [version, type] = GetParam();
    useList(version, type);
    const auto rows = rowsWithoutArtwork(1);
    ASSERT_EQ(rows.size(), 1u);
    const std::string key = *entry(rows[0])->identifier();

    // The first change gives the row an identifier and the artwork under it.
    select(rows);
    const auto first = testImage(48, 48, kNewColor);
    // The token is worked out from the PNG bytes before the change, so the test knows which
    // identifier to expect instead of reading back whatever was written.
    const std::string token = ViewController::getHashFromImage(png(first));
    EXPECT_TRUE(vc().changeAlbumArtToImage(first));
    expectShows(key, token, kNewColor);
    vc().reloadSearchQuery();
    expectShows(key, token, kNewColor);
    // A restart: a new library object and a new list read from the database.
    MusicLibraryHelper::sharedInstance().forgetMusicLibraryForTesting();
    show(type);
    expectShows(key, token, kNewColor);

    // A second change replaces the image under the same identifier.
    constexpr std::uint32_t kSecondColor = 0x20A0C0;
    // The row is looked up again because the list was rebuilt since the first selection and the
    // old index path may point at another row.
    select({*rowOfKey(key)});
    EXPECT_TRUE(vc().changeAlbumArtToImage(testImage(48, 48, kSecondColor)));
    // The expected token is still the hash of the first image. A row that already has an
    // identifier keeps it, so after a second change the token no longer matches the hash of the
    // stored image.
    expectShows(key, token, kSecondColor);

    // The deletion reaches the row: it lists without artwork again.
    select({*rowOfKey(key)});
    vc().deleteAlbumArt();
    const auto row = rowOfKey(key);
    ASSERT_TRUE(row);
    EXPECT_TRUE(ViewController::artworkCacheIdIsEmpty(entry(*row)->artworkCacheID()));
    EXPECT_TRUE(entry(*row)->artworkPath().value_or("").empty());
    // Checks the table as well as the list: an artwork record left behind under the token would be
    // invisible to the list checks above.
    EXPECT_EQ(queryValue("SELECT count(*) FROM artwork WHERE artwork_token = '" + token + "'"), "0");
}

// GoogleTest allows only letters, digits and underscores in parameter names, so the dot is
// replaced: albums on 8.3 become "Albums_v8_3".
std::string tokenRowName(const ::testing::TestParamInfo<TokenRowCase>& info) {
    // The list type is used directly as the index, so the order of these names must match the
    // numeric values of kAlbums, kArtists and kSongs.
    static const char* const kTypes[] = {"Albums", "Artists", "Songs"};
    std::string version = std::get<0>(info.param);
    std::replace(version.begin(), version.end(), '.', '_');
    return kTypes[std::get<1>(info.param)] + std::string("_v") + version;
}

// Combine crosses two versions with three list types, which gives six runs; the name function has
// to keep them distinct, so it uses both parts.
INSTANTIATE_TEST_SUITE_P(Versions, TokenRowWithoutArtworkTest,
                         ::testing::Combine(::testing::Values("8.0", "8.3"),
                                            ::testing::Values(MusicLibraryHelper::kAlbums, MusicLibraryHelper::kArtists,
                                                              MusicLibraryHelper::kSongs)),
                         tokenRowName);

// ---- identifiers -------------------------------------------------------------------------------

TEST_F(ArtworkWritingTest, TheIdentifierOfANewImageComesFromItsMd5) {
    const foundation::NSData abc{'a', 'b', 'c'};
    EXPECT_EQ(ViewController::md5(abc), "900150983cd24fb0d6963f7d28e17f72");
    // The expected identifier is the first nine characters of the digest above, each written as
    // its character code in hex: '9' is 39, '0' is 30, '1' is 31, so "900150983" becomes 39 30 30
    // 31 35 30 39 38 33.
    EXPECT_EQ(ViewController::getHashFromImage(abc), "393030313530393833");
    // Empty input is hashed like any other and gives the standard MD5 of zero bytes, not an empty
    // string or an error.
    EXPECT_EQ(ViewController::md5({}), "d41d8cd98f00b204e9800998ecf8427e");
}

// Compares the statement text only; nothing is run against a library. The WHERE clauses are the
// important part: they match a row only while its identifier is still empty, so running the
// statement can never replace an existing one.
TEST_F(ArtworkWritingTest, TheMissingIdentifierStatementFollowsListTypeAndSystemVersion) {
    struct Case {
        const char* version;
        std::int32_t type;
        const char* sql;
    };
    // What counts as empty differs by column: albums and songs below 8.0 test for 0 or NULL, the
    // artist column is compared as text with '' and '0', and the token column from 8.0 on with ''
    // alone besides NULL. An empty sql field means that no statement is expected.
    const Case cases[] = {
        {"7.0", MusicLibraryHelper::kAlbums,
         "UPDATE album SET artwork_cache_id=?1 WHERE (artwork_cache_id=0 OR artwork_cache_id IS NULL) AND "
         "album_pid=?2"},
        {"6.1", MusicLibraryHelper::kSongs,
         "UPDATE item_extra SET artwork_cache_id=?1 WHERE (artwork_cache_id=0 OR artwork_cache_id IS NULL) AND "
         "item_pid=?2"},
        {"7.0", MusicLibraryHelper::kArtists,
         "UPDATE album_artist SET artist_artwork_cache_id=?1 WHERE (artist_artwork_cache_id='' OR "
         "artist_artwork_cache_id='0' OR artist_artwork_cache_id IS NULL) AND album_artist_pid=?2"},
        // From 8.0 a collection's new token goes to its representative song, whose best token it lists.
        {"8.0", MusicLibraryHelper::kArtists,
         "UPDATE item_artwork SET purchase_history_artwork_token=?1 WHERE (purchase_history_artwork_token='' OR "
         "purchase_history_artwork_token IS NULL) AND item_pid=(SELECT representative_item_pid FROM album_artist "
         "WHERE album_artist_pid=?2)"},
        {"8.3", MusicLibraryHelper::kAlbums,
         "UPDATE item_artwork SET purchase_history_artwork_token=?1 WHERE (purchase_history_artwork_token='' OR "
         "purchase_history_artwork_token IS NULL) AND item_pid=(SELECT representative_item_pid FROM album WHERE "
         "album_pid=?2)"},
        {"8.3", MusicLibraryHelper::kSongs,
         "UPDATE item_artwork SET purchase_history_artwork_token=?1 WHERE (purchase_history_artwork_token='' OR "
         "purchase_history_artwork_token IS NULL) AND item_pid=?2"},
        {"8.4", MusicLibraryHelper::kAlbums, ""},
    };
    for (const auto& c : cases) {
        useDevice(c.version);
        // The controller is created anew for each case because the list type is fixed at its
        // creation. No list is loaded, as building the text needs just the type and the version.
        // Both arguments are bound later as ?2 and ?1, so neither appears in the expected text.
        vc_ = ViewController::initWithArtworkType(c.type);
        EXPECT_EQ(vc().getAddMissingArtworkUpdateQueryForIdentifierUsingArtworkIdentifier("12", "393030313530393833"),
                  c.sql)
            << c.version;
        // From 8.4 on the user is told instead.
        EXPECT_EQ(frontAlertMessage().has_value(), std::string(c.sql).empty()) << c.version;
        // The cast gives null when no alert is up, so the cases with a statement skip this block.
        // Dismissing the alert matters: left on screen, it would be taken for the next case's
        // alert.
        if (auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert())) {
            EXPECT_EQ(alert->message(), "Operation not yet supported");
            alert->dismissWithClickedButtonIndexAnimated(0, false);
        }
    }
}

// A row whose identifier is empty or "0" first gets the image's identifier, and the image is stored
// under it, so the list finds it there.
TEST_F(ArtworkWritingTest, ARowWithoutIdentifierGetsTheNewOneAndItsArtworkBelow8) {
    struct Case {
        const char* version;
        std::int32_t type;
        const char* id;      // what the list shows for the row
        const char* column;  // where the identifier goes, keyed by the row's identifier
    };
    const Case cases[] = {
        {"7.0", MusicLibraryHelper::kAlbums, "0", "SELECT artwork_cache_id FROM album WHERE album_pid = "},
        {"6.1", MusicLibraryHelper::kSongs, "", "SELECT artwork_cache_id FROM item_extra WHERE item_pid = "},
        // 7.x lists an artist by its artist image's cache id.
        {"7.0", MusicLibraryHelper::kArtists, "0",
         "SELECT artist_artwork_cache_id FROM album_artist WHERE album_artist_pid = "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        useList(c.version, c.type);
        // Compares with the exact identifier of the case instead of asking whether it is empty, so
        // that "0" and the blank form are each exercised by a row that really has it.
        const auto rows = rowsWhere([&](const MediaLibraryDatabaseEntry& e) { return e.artworkCacheID() == c.id; }, 1);
        ASSERT_EQ(rows.size(), 1u);
        const std::string key = *entry(rows[0])->identifier();
        const std::string title = *entry(rows[0])->title();
        select(rows);
        const auto image = testImage(64, 64, kNewColor);
        const std::string newID = ViewController::getHashFromImage(png(image));

        foundation::NSLogCapture log;
        EXPECT_TRUE(vc().changeAlbumArtToImage(image));
        // The query text ends right before the key, so appending the key completes it. It reads
        // the column of the list's own table, which shows that the identifier went to the row and
        // not just into artwork_info.
        EXPECT_EQ(queryValue(c.column + key), newID);
        // One record for each of the nine formats, all under the new identifier. Had the image
        // been stored before the row got its identifier, nothing would be found under it.
        EXPECT_EQ(queryValue("SELECT count(*) FROM artwork_info WHERE cache_id = '" + newID + "'"), "9");
        // The row lists with its new identifier and artwork (the selection is the same row).
        const auto selected = table().indexPathsForSelectedRows();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(entry(selected[0])->title(), title);
        EXPECT_EQ(entry(selected[0])->artworkCacheID(), newID);
        EXPECT_TRUE(nearColor(cellColor(selected[0]), kNewColor));
        // 7.0 on through the framework's connection, below through executeSQL.
        EXPECT_EQ(log.contains("DBConnClass is"), std::string(c.version) == "7.0");
    }
}

TEST_F(ArtworkWritingTest, From8TheNewTokenGoesOnlyIntoAnEmptyPurchaseToken) {
    useList("8.0", MusicLibraryHelper::kSongs);
    const auto rows = rowsWhere(
        [](const MediaLibraryDatabaseEntry& e) { return e.artworkCacheID() && e.artworkCacheID()->empty(); }, 2);
    // Both rows must show a present but blank identifier, and two are needed because the outcomes
    // differ: the first can take the new token, the second cannot.
    ASSERT_EQ(rows.size(), 2u);
    const std::string first = *entry(rows[0])->identifier(), second = *entry(rows[1])->identifier();
    // The second song already has a purchase token (only its best one is empty): it keeps it, and its
    // image has nowhere to go.
    executeSQL(
        "INSERT OR REPLACE INTO item_artwork (item_pid, best_artwork_token, purchase_history_artwork_token) "
        "VALUES (" +
        first + ", '', ''), (" + second + ", '', 'kept')");
    // The list is not loaded again after the SQL, so both entries still carry the blank identifier
    // they were chosen by, and both go through the step that assigns a missing one.
    select(rows);
    const auto image = testImage(40, 40, kNewColor);
    const std::string token = ViewController::getHashFromImage(png(image));

    foundation::NSLogCapture log;
    // The result is that of the last selected row. The second song fails because the update
    // matches no row where the purchase token is 'kept', so the call returns false although the
    // first song's image was stored.
    EXPECT_FALSE(vc().changeAlbumArtToImage(image));
    EXPECT_EQ(queryValue("SELECT purchase_history_artwork_token FROM item_artwork WHERE item_pid = " + first), token);
    EXPECT_EQ(queryValue("SELECT purchase_history_artwork_token FROM item_artwork WHERE item_pid = " + second), "kept");
    const std::string path = queryValue("SELECT relative_path FROM artwork WHERE artwork_token = '" + token + "'");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(readDeviceFile(originalPath(path)), png(image));
    EXPECT_EQ(queryValue("SELECT artwork_source_type FROM artwork WHERE artwork_token = '" + token + "'"), "3");
    // The logged identifier is blank because the second song never received one. A count of 1
    // shows that the first song's success was not logged as a failure.
    EXPECT_EQ(countContaining(log, "Error: insertArtworkWithImageData:forCacheID: failed (cacheID: )"), 1u);
}

TEST_F(ArtworkWritingTest, From84ARowWithoutIdentifierIsToldAndNothingIsWritten) {
    useList("9.3", MusicLibraryHelper::kSongs);
    const auto rows = rowsWithoutArtwork(2);
    ASSERT_EQ(rows.size(), 2u);
    select(rows);
    // A snapshot of the whole table, compared after the change, catches an added, removed or
    // altered token without having to know which row would be touched.
    const auto before = query("SELECT * FROM artwork_token");

    foundation::NSLogCapture log;
    EXPECT_FALSE(vc().changeAlbumArtToImage(testImage(40, 40)));
    EXPECT_EQ(countContaining(log, "currentDirectory is"), 0u);
    EXPECT_EQ(countContaining(log, "Error: insertArtworkWithImageData:forCacheID: failed"), 2u);
    EXPECT_EQ(query("SELECT * FROM artwork_token"), before);
    // One alert per row.
    for (int i = 0; i < 2; ++i) {
        // Pressing OK removes the front alert and brings up the next, so the loop meets one alert
        // per selected row; the check after it makes sure there was no third.
        EXPECT_EQ(frontAlertMessage(), "Operation not yet supported");
        ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle("OK"));
    }
    EXPECT_FALSE(frontAlertMessage());
}

// ---- failures of single writes -------------------------------------------------------------------

TEST_F(ArtworkWritingTest, OneOfNineInsertsFailingFailsTheRowAndAllNineAreMade) {
    useList("7.0", MusicLibraryHelper::kAlbums);
    recordFrameworkCalls();
    const auto rows = rowsWithArtwork(1);
    ASSERT_EQ(rows.size(), 1u);
    const std::string id = *entry(rows[0])->artworkCacheID();
    // RAISE(ABORT) undoes just the refused insert and leaves the earlier ones in place. Any record
    // that a trigger made during that insert is undone with it, so the refused format does not
    // appear among the recorded calls.
    executeSQL("CREATE TRIGGER refuse_one BEFORE INSERT ON artwork_info WHEN NEW.format_id = " +
               std::to_string(0x1000FEED) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    select(rows);

    foundation::NSLogCapture log;
    EXPECT_FALSE(vc().changeAlbumArtToImage(testImage(32, 32)));
    std::vector<std::string> formats;
    for (const auto& call : calls()) formats.push_back(call[2]);
    std::vector<std::string> expected;
    // The expected list keeps the order of kFormats and leaves out the third entry, so eight calls
    // remain. The six after the gap prove that the loop did not stop at the failure.
    for (auto f : kFormats)
        if (f != 0x1000FEED) expected.push_back(std::to_string(f));
    EXPECT_EQ(formats, expected) << "the calls after the failing one are made too";
    EXPECT_EQ(countContaining(log, "Error: insertArtworkWithImageData:forCacheID: failed (cacheID: " + id + ")"), 1u);
}

TEST_F(ArtworkWritingTest, TheLastRowDecidesTheResultAndEveryFailedRowIsLogged) {
    useList("7.0", MusicLibraryHelper::kAlbums);
    const auto rows = rowsWithArtwork(3);
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> ids;
    for (const auto& ip : rows) ids.push_back(*entry(ip)->artworkCacheID());
    // The trigger refuses by identifier, so the third row must not share one with the first two,
    // or it would be refused as well and the expected success could not happen. The first two may
    // be equal, as failures are logged per row.
    ASSERT_NE(ids[2], ids[0]);
    ASSERT_NE(ids[2], ids[1]);
    executeSQL("CREATE TRIGGER refuse_two BEFORE INSERT ON artwork_info WHEN NEW.cache_id IN ('" + ids[0] + "', '" +
               ids[1] + "') BEGIN SELECT RAISE(ABORT, 'refused'); END");
    select(rows);

    foundation::NSLogCapture log;
    EXPECT_TRUE(vc().changeAlbumArtToImage(testImage(32, 32)));
    EXPECT_EQ(countContaining(log, "Error: insertArtworkWithImageData:forCacheID: failed"), 2u);

    // And the other way round: the last row failing makes the result NO.
    select({rows[1], rows[2], rows[0]});
    // The trigger is still in place, so rows 1 and 0 fail and row 2 succeeds. Only the order of
    // selection differs from the first change, which shows that rows are handled in the order they
    // were selected and not in list order.
    EXPECT_FALSE(vc().changeAlbumArtToImage(testImage(32, 32)));
}

TEST_F(ArtworkWritingTest, From84ARowSucceedsOnlyWhenEveryFileWasWritten) {
    useList("9.0", MusicLibraryHelper::kAlbums);
    const auto rows = rowsWithArtwork(2);
    ASSERT_EQ(rows.size(), 2u);
    const std::string path = *entry(rows[1])->artworkPath();
    // With a shared path, blocking the last row's original would block the first row's too, and
    // the single expected failure would become two.
    ASSERT_NE(path, *entry(rows[0])->artworkPath());
    // The last row's original cannot be replaced (a folder stands in its place); its copies can.
    fs::remove(hostPath(originalPath(path)));
    // A file cannot be put in place of an existing folder, so writing the original must fail. The
    // old file has to be removed first, or the folder could not be created under that name.
    fs::create_directory(hostPath(originalPath(path)));
    select(rows);

    foundation::NSLogCapture log;
    EXPECT_FALSE(vc().changeAlbumArtToImage(testImage(300, 300, kNewColor)));
    EXPECT_EQ(countContaining(log, "Error: insertArtworkWithImageData:forCacheID: failed"), 1u);
    // The full 2 × 13 copies are still written, so a failed original does not stop the copies of
    // its row; it just makes the row count as failed.
    EXPECT_EQ(countContaining(log, "currentDirectory is"), 26u);
    auto copy = graphics::UIImage::imageWithData(*readDeviceFile(cachePath("531x531", path)));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(nearColor(meanColor(copy), kNewColor));
}

TEST_F(ArtworkWritingTest, From84ARowWithoutAnArtworkFileOfItsOwnIsNotWritten) {
    useList("9.3", MusicLibraryHelper::kAlbums);
    const auto rows = rowsWithArtwork(2);
    ASSERT_EQ(rows.size(), 2u);
    const std::string token = *entry(rows[0])->artworkCacheID();
    const std::string safePath = *entry(rows[1])->artworkPath();
    // A path that would lead out of the artwork folders.
    executeSQL("UPDATE artwork SET relative_path = '../../escape.jpeg' WHERE artwork_token = '" + token + "'");
    // The list holds the paths it read earlier, so it must be queried again before the changed
    // path reaches the entry; the check after the selection confirms that it did.
    vc().executeSearchQuery();
    select(rows);
    ASSERT_EQ(entry(rows[0])->artworkPath(), "../../escape.jpeg");

    foundation::NSLogCapture log;
    // The refused row comes first and the ordinary one last, so the overall result is still
    // success; the refusal is visible in the log line with the first row's token.
    EXPECT_TRUE(vc().changeAlbumArtToImage(testImage(64, 64, kNewColor)));
    EXPECT_EQ(countContaining(log, "Error: insertArtworkWithImageData:forCacheID: failed (cacheID: " + token + ")"),
              1u);
    EXPECT_FALSE(fs::exists(hostPath("/private/var/mobile/Media/iTunes_Control/escape.jpeg")));
    EXPECT_FALSE(fs::exists(hostPath("/private/var/mobile/Media/iTunes_Control/iTunes/Artwork/escape.jpeg")));
    EXPECT_TRUE(
        nearColor(meanColor(graphics::UIImage::imageWithData(*readDeviceFile(originalPath(safePath)))), kNewColor));
}

// ---- 8.4 on: the scaled copies ---------------------------------------------------------------------

TEST_F(ArtworkWritingTest, EachCopyIsFittedIntoItsSizeAndNeverEnlarged) {
    useList("9.3", MusicLibraryHelper::kAlbums);
    const auto rows = rowsWithArtwork(1);
    ASSERT_EQ(rows.size(), 1u);
    const std::string path = *entry(rows[0])->artworkPath();
    struct Case {
        int w, h;
    };
    // The two shapes cover both cases: 1000x500 is wider than high and larger than many boxes,
    // 150x300 is higher than wide and fits the larger boxes unscaled. The same row is changed
    // twice, so the second pass also replaces the first pass's files.
    for (const Case c : {Case{1000, 500}, Case{150, 300}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        select(rows);
        ASSERT_TRUE(vc().changeAlbumArtToImage(testImage(c.w, c.h, kNewColor)));
        const auto full = *readDeviceFile(originalPath(path));
        for (const auto& size : MusicLibraryHelper::thumbnailSizes()) {
            // stoi reads the leading digits and stops at the 'x', so "320x320" gives 320.
            const int box = std::stoi(size);  // square sizes
            // The smaller ratio decides, so both sides fit, and 1.0 caps it. For a box of 320,
            // 1000x500 gives min(1, 0.32, 0.64) = 0.32 and a copy of 320x160; 150x300 gives min(1,
            // 2.13, 1.07) = 1 and stays 150x300.
            const double s = std::min({1.0, static_cast<double>(box) / c.w, static_cast<double>(box) / c.h});
            const auto data = *readDeviceFile(cachePath(size, path));
            auto copy = graphics::UIImage::imageWithData(data);
            ASSERT_TRUE(copy) << size;
            EXPECT_EQ(copy->CGImage()->width(), std::lround(c.w * s)) << size;
            EXPECT_EQ(copy->CGImage()->height(), std::lround(c.h * s)) << size;
            EXPECT_TRUE(nearColor(meanColor(copy), kNewColor)) << size;
            // A copy that needs no scaling is the original's file.
            EXPECT_EQ(data == full, s == 1.0) << size;
        }
    }
}

TEST_F(ArtworkWritingTest, StaleCopiesOfOtherSizesGoWithTheOriginal) {
    useList("9.3", MusicLibraryHelper::kAlbums);
    const auto rows = rowsWithArtwork(2);
    ASSERT_EQ(rows.size(), 2u);
    const std::string changed = *entry(rows[0])->artworkPath(), kept = *entry(rows[1])->artworkPath();
    // Both stale copies must exist beforehand, otherwise their absence afterwards would prove
    // nothing. 600x600 is not among the sizes a change writes, so the file is not simply created
    // again.
    ASSERT_TRUE(fs::exists(hostPath(cachePath("600x600", changed))));
    ASSERT_TRUE(fs::exists(hostPath(cachePath("600x600", kept))));
    select({rows[0]});
    ASSERT_TRUE(vc().changeAlbumArtToImage(testImage(64, 64)));
    EXPECT_FALSE(fs::exists(hostPath(cachePath("600x600", changed))));
    // The other album's copy in the same size folder must survive: the clean-up goes by the
    // changed row's path and does not empty the folder.
    EXPECT_TRUE(fs::exists(hostPath(cachePath("600x600", kept))));
}

TEST_F(ArtworkWritingTest, ALinkWhereAStoreFolderShouldBeStopsItsRowsBeforeAnyOfTheirFilesIsWritten) {
    // The store's folders are opened once for a change: a link standing at a size folder, or at a row's
    // own folder inside one, is still never followed, and the real folder it points to keeps its file.
    struct Case {
        const char* name;
        bool sizeFolder;    // the link stands at the size folder itself, not at the row's folder in it
        bool otherWritten;  // the other row (in another folder of its own) is written all the same
    };
    for (const Case c : {Case{"the row's folder", false, true}, Case{"the size folder", true, false}}) {
        SCOPED_TRACE(c.name);
        useList("9.3", MusicLibraryHelper::kAlbums);
        std::vector<NSIndexPath> rows;
        std::string first, second;
        // Looks for two rows whose files lie in different folders. Rows sharing the first one's
        // folder are skipped, because a link at that folder would stop them too and the second row
        // could not show that others are still written.
        for (const auto& row : rowsWithArtwork(SIZE_MAX)) {
            const std::string path = *entry(row)->artworkPath();
            if (rows.empty()) {
                first = path;
            } else if (fs::path(path).parent_path() == fs::path(first).parent_path()) {
                continue;
            } else {
                second = path;
            }
            rows.push_back(row);
            if (rows.size() == 2) break;
        }
        ASSERT_EQ(rows.size(), 2u);
        const fs::path copy = hostPath(cachePath("320x320", first));
        // A copy lies at size folder / row's folder / file, so one step up from the file is the
        // row's folder and two steps up is the size folder.
        const fs::path linked = c.sizeFolder ? copy.parent_path().parent_path() : copy.parent_path();
        const fs::path outside = hostPath("/private/var/mobile/outside");
        fs::remove_all(outside);
        fs::create_directories(outside);
        // The real folder is moved away with its contents and a link takes its place, so following
        // the link would reach existing files and the write would succeed. That makes an unwanted
        // write visible as a changed file behind the link.
        fs::rename(linked, outside / linked.filename());
        fs::create_directory_symlink(outside / linked.filename(), linked);
        // The path from the linked folder down to the copy is rebuilt under the new location: just
        // the file name when the row's folder was moved, the row's folder and the file name when
        // the size folder was.
        const fs::path behind = outside / linked.filename() / fs::relative(copy, linked);
        const auto behindBefore = readHostFile(behind);
        const auto originalBefore = readDeviceFile(originalPath(first));
        ASSERT_FALSE(behindBefore.empty());
        ASSERT_TRUE(originalBefore);
        select(rows);

        foundation::NSLogCapture log;
        // In the first case just the first row is stopped and the second, being last, makes the
        // result true. In the second case both rows need the linked size folder, so both are
        // stopped and the result is false.
        EXPECT_EQ(vc().changeAlbumArtToImage(testImage(300, 300, kNewColor)), c.otherWritten);
        EXPECT_EQ(countContaining(log, "cannot be reached"), c.otherWritten ? 1u : 2u);
        EXPECT_EQ(readHostFile(behind), behindBefore);
        // The original does not lie behind the link, yet it must be unchanged too: the folders
        // have to be checked before the row's first file is written, or the row would end up with
        // a new original and old copies.
        EXPECT_EQ(readDeviceFile(originalPath(first)), originalBefore);
        const auto other = graphics::UIImage::imageWithData(*readDeviceFile(originalPath(second)));
        ASSERT_TRUE(other);
        EXPECT_EQ(nearColor(meanColor(other), kNewColor), c.otherWritten);
        // Removing the path deletes the link and not the folder it points to; the rename then puts
        // the real folder back where it was.
        fs::remove(linked);
        fs::rename(outside / linked.filename(), linked);
    }
}

// ---- 8.0 to 8.4: the delayed source-type update ---------------------------------------------------

TEST_F(ArtworkWritingTest, TwoSecondsAfterAnImportItsSourceTypeIsSet) {
    useList("8.3", MusicLibraryHelper::kAlbums);
    const auto rows = rowsWithArtwork(2);
    ASSERT_EQ(rows.size(), 2u);
    // A token with a quote in it; and a framework that stores an original without its source.
    const std::string token = *entry(rows[0])->artworkCacheID();
    // The quote would end a string literal early if the token were pasted into the delayed
    // update's SQL, so that row's type would stay 0. In the SQL of this test the quote is doubled
    // by hand for the same reason.
    const std::string quoted = "it's " + token;
    executeSQL(
        "UPDATE artwork SET artwork_token = 'it''s ' || artwork_token WHERE artwork_token = '" + token +
        "';"
        "UPDATE item_artwork SET best_artwork_token = 'it''s ' || best_artwork_token WHERE best_artwork_token = '" +
        token +
        "';"
        "CREATE TRIGGER no_source AFTER INSERT ON artwork BEGIN "
        "UPDATE OR REPLACE artwork SET artwork_source_type = 0 WHERE rowid = NEW.rowid; END;");
    vc().executeSearchQuery();
    ASSERT_EQ(entry(rows[0])->artworkCacheID(), quoted);
    const std::string other = *entry(rows[1])->artworkCacheID();
    select(rows);
    const auto sources = [&] {
        // Restricting the types to 0 and 3 keeps records of the same token from other sources out
        // of the count, so exactly one record per album is expected. Sorting by token makes the
        // order predictable.
        return query("SELECT artwork_token, artwork_source_type FROM artwork WHERE artwork_token IN ('it''s " + token +
                     "', '" + other + "') AND artwork_source_type IN (0, 3) ORDER BY artwork_token");
    };

    ASSERT_TRUE(vc().changeAlbumArtToImage(testImage(32, 32)));
    const auto before = sources();
    ASSERT_EQ(before.size(), 2u);
    // The trigger resets the type to 0 on insert, so a 3 seen later can come only from the delayed
    // update and not from the import itself.
    for (const auto& row : before) EXPECT_EQ(row[1], "0") << row[0];
    // Time passes on the test loop alone, so nothing really waits. At 1.9 seconds the update must
    // not have run; another 0.1 brings the clock to 2.0, when it is due.
    loop_.advanceBySeconds(1.9);
    for (const auto& row : sources()) EXPECT_EQ(row[1], "0") << row[0];
    loop_.advanceBySeconds(0.1);
    const auto after = sources();
    // The size is checked before the loop because a loop over no records would pass without
    // testing anything.
    ASSERT_EQ(after.size(), 2u);
    for (const auto& row : after) EXPECT_EQ(row[1], "3") << row[0];
}

// ---- the edges of the change -------------------------------------------------------------------

TEST_F(ArtworkWritingTest, NoSelectedRowWritesNothingYetReloadsTheList) {
    useList("7.0", MusicLibraryHelper::kAlbums);
    recordFrameworkCalls();
    const auto rows = rowsWithArtwork(1);
    const std::string pid = *entry(rows[0])->identifier();
    // The rename goes straight into the database, so the list can show it only after reading
    // again. It serves as the sign that a reload took place even though no artwork was written.
    executeSQL("UPDATE album SET album = album || ' (renamed)' WHERE album_pid = " + pid);
    EXPECT_FALSE(vc().changeAlbumArtToImage(testImage(16, 16)));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(rowWhere([](const MediaLibraryDatabaseEntry& e) {
        return e.title() && e.title()->find(" (renamed)") != std::string::npos;
    }));
    EXPECT_EQ(dispatch::BackgroundTasks::shared().runningCount(), 0u);
}

TEST_F(ArtworkWritingTest, NoImageLeavesLibraryAndListAsTheyWere) {
    useList("9.3", MusicLibraryHelper::kAlbums);
    const auto rows = rowsWithArtwork(1);
    const std::string path = *entry(rows[0])->artworkPath();
    const auto file = readDeviceFile(originalPath(path));
    const std::string pid = *entry(rows[0])->identifier();
    executeSQL("UPDATE album SET album = album || ' (renamed)' WHERE album_pid = " + pid);
    select(rows);

    foundation::NSLogCapture log;
    // Unlike a change without selected rows, a missing image ends the call before the list is
    // loaded again. The same rename trick shows it, this time by the new title not appearing, and
    // the selection stays as it was.
    EXPECT_FALSE(vc().changeAlbumArtToImage(nullptr));
    EXPECT_TRUE(log.contains("no image"));
    EXPECT_EQ(readDeviceFile(originalPath(path)), file);
    EXPECT_FALSE(rowWhere([](const MediaLibraryDatabaseEntry& e) {
        return e.title() && e.title()->find(" (renamed)") != std::string::npos;
    })) << "the list was not loaded again";
    EXPECT_EQ(table().indexPathsForSelectedRows(), rows);
    EXPECT_EQ(dispatch::BackgroundTasks::shared().runningCount(), 0u);
}

TEST_F(ArtworkWritingTest, TheBackgroundTaskEndsOnceWhetherItExpiresOrTheWriteEnds) {
    useList("9.3", MusicLibraryHelper::kAlbums);
    auto& tasks = dispatch::BackgroundTasks::shared();
    vc().beginBackgroundUpdateTask();
    // The identifier is copied because the controller's own one is reset when the task ends, and
    // the test still has to ask about this particular task afterwards.
    const auto task = vc().backgroundUpdateTask();
    EXPECT_NE(task, ui::UIBackgroundTaskInvalid);
    EXPECT_TRUE(tasks.isRunning(task));
    tasks.expireAll();
    // Runs whatever the expiry has queued on the loop, so the checks that follow see the finished
    // state.
    loop_.runUntilIdle();
    EXPECT_FALSE(tasks.isRunning(task));
    EXPECT_EQ(vc().backgroundUpdateTask(), ui::UIBackgroundTaskInvalid);
    // The task has already ended and the identifier is invalid, so this second end must change
    // nothing. In real use the expiry can come before the write finishes, and both paths then call
    // the same method.
    vc().endBackgroundUpdateTask();  // the write's own end, after the expiry
    EXPECT_EQ(tasks.runningCount(), 0u);
}

}  // namespace
}  // namespace apptest
