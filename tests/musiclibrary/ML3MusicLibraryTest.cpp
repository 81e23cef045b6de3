// ML3MusicLibrary: which operations exist on which system version, what each writes and how the lists
// and cells read it back, what deletions remove, and how it fails.

#include "musiclibrary/ML3MusicLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/ListQueries.h"
#include "LibraryFixture.h"
#include "foundation/NSLog.h"
#include "foundation/Runtime.h"
#include "graphics/UIImage.h"
#include "musiclibrary/LibraryLayout.h"

namespace musiclibrary::testing {
namespace {

using librarygen::GeneratedLibrary;
using librarygen::GeneratedSong;

// Chooses the initializer that exists on the running version: by the table below, 6.1 has just the
// enableWrites form and the later versions just the plain one. 6.9f lies between 6.1 and 7.1, so
// no comparison rests on exact float equality. Build the device root or fixture first, because the
// choice reads its version.
std::shared_ptr<ML3MusicLibrary> openLibrary() {
    return currentSystemVersion() < 6.9f ? ML3MusicLibrary::initWithPathEnableWrites(kDatabase, true)
                                         : ML3MusicLibrary::initWithPath(kDatabase);
}

// ---- what exists where ------------------------------------------------------------------------------

TEST(ML3MusicLibraryAnswers, SelectorsFollowTheSystemVersion) {
    // The order matters: position v here picks character v of each mark string. For "-++++", v = 0
    // gives '-', so 6.1 must not answer, and v = 1 gives '+', so 7.1 must. Adding a version means
    // adding a mark to every row.
    const std::vector<std::string> versions = {"6.1", "7.1", "8.3", "8.4", "9.3"};
    // One mark per version above: + answers, - does not.
    const std::vector<std::pair<const char*, const char*>> table = {
        {"initWithPath:", "-++++"},
        {"initWithPath:enableWrites:", "+----"},
        {"hasArtworkForCacheID:ensureArtworkFileExists:", "++---"},
        {"artworkDataForCacheID:formatID:", "++---"},
        {"insertArtworkWithImageData:forCacheID:", "+----"},
        {"insertArtworkWithImageData:forCacheID:forFormatID:", "-+---"},
        {"importOriginalArtworkFromImageData:withArtworkToken:artworkType:sourceType:mediaType:", "--+++"},
        {"executeSQL:", "+----"},
        {"deleteArtworkForCacheID:", "++---"},
        {"deleteArtworkWithToken:", "--+--"},
        {"deleteArtworkToken:", "---++"},
        {"noSuchSelector:", "-----"},
    };
    // The device root lives for one pass of the loop, so each version is torn down before the next
    // one is set up.
    for (std::size_t v = 0; v < versions.size(); ++v) {
        testsupport::TestDeviceRoot device(versions[v]);
        for (const auto& [selector, marks] : table)
            EXPECT_EQ(ML3MusicLibrary::instancesRespondToSelector(selector), marks[v] == '+')
                << selector << " on " << versions[v];
        // The two initializers must agree with the first two table rows. The one a version lacks
        // returns null instead of an object, which is why openLibrary has to choose.
        EXPECT_EQ(ML3MusicLibrary::initWithPath(kDatabase) != nullptr, v > 0) << versions[v];
        EXPECT_EQ(ML3MusicLibrary::initWithPathEnableWrites(kDatabase, true) != nullptr, v == 0) << versions[v];
    }
}

TEST(ML3MusicLibraryAnswers, ClassesExistOnlyWithTheFrameworkFile) {
    testsupport::TestDeviceRoot device("9.3");
    const auto framework = device.hostPath(std::string(kFrameworkPath));
    ASSERT_TRUE(std::filesystem::exists(framework));
    EXPECT_TRUE(foundation::NSClassFromString("ML3MusicLibrary"));
    EXPECT_NE(ML3MusicLibrary::initWithPath(kDatabase), nullptr);

    const auto marker = fileBytes(framework);
    std::filesystem::remove(framework);
    // The class was found a moment ago, yet it must be gone as soon as the file is. The lookup
    // therefore has to consult the file system on each call and not remember an earlier answer.
    EXPECT_FALSE(foundation::NSClassFromString("ML3MusicLibrary"));
    EXPECT_EQ(ML3MusicLibrary::initWithPath(kDatabase), nullptr);

    // Installs into the same device root, so the class comes back without a new device being set
    // up.
    ASSERT_TRUE(librarygen::installMusicLibraryFramework(device.hostRoot()));
    EXPECT_TRUE(foundation::NSClassFromString("ML3MusicLibrary"));
    EXPECT_TRUE(foundation::dlopen(kFrameworkPath, 1)) << "the generator installs a loadable marker";
}

TEST(ML3MusicLibraryAnswers, AnOperationOfAnotherVersionDoesNothingAndSaysSo) {
    LibraryFixture fixture("8.4");
    auto ml = openLibrary();
    // Counted before the calls, so that a refused operation which still wrote or removed a row
    // would show at the end.
    const auto before = fixture.count("SELECT count(*) FROM artwork");
    foundation::NSLogCapture log;
    EXPECT_FALSE(ml->insertArtworkWithImageDataForCacheID(pngImage(), "1234"));
    // The token is one the library really holds, so the deletion would have a row to remove if it
    // ran. The false answer comes from the version, not from a missing token.
    EXPECT_FALSE(ml->deleteArtworkWithToken(fixture.library().artworks.front().token));
    EXPECT_TRUE(log.contains("-[ML3MusicLibrary insertArtworkWithImageData:forCacheID:]: unrecognized selector"));
    EXPECT_TRUE(log.contains("-[ML3MusicLibrary deleteArtworkWithToken:]: unrecognized selector"));
    EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork"), before);
}

TEST(ML3MusicLibraryAnswers, HiddenSelectorsAnswerNoWhileTheSwitchLives) {
    testsupport::TestDeviceRoot device("8.3");
    auto ml = openLibrary();
    {
        // The hiding lasts until this block closes. On 8.3 the first name is normally answered and
        // the second is not, so hiding must work for both kinds.
        ML3MusicLibrary::ScopedHiddenSelectors hide({"deleteArtworkWithToken:", "deleteArtworkToken:"});
        EXPECT_FALSE(ml->respondsToSelector("deleteArtworkWithToken:"));
        EXPECT_FALSE(ml->respondsToSelector("deleteArtworkToken:"));
        // Hiding has to block the call as well as the query. An 8.x deletion of a token nothing
        // has still answers true, so false here can't be explained by the token being unknown.
        EXPECT_FALSE(ml->deleteArtworkWithToken("1000"));
    }
    // The destructor has run by now, so the selector answers again on the same object. Callers
    // need not reopen the library.
    EXPECT_TRUE(ml->respondsToSelector("deleteArtworkWithToken:"));
}

// ---- below 8.0: artwork by cache id -------------------------------------------------------------------

class CacheIDArtworkTest : public ::testing::TestWithParam<const char*> {
protected:
    // The cells ask for these formats, first found wins.
    static constexpr std::uint32_t kCellFormats[] = {0x1100110, 0x1000FEED, 0x1318C318, 0x1780268,
                                                     0x1780178, 0x1760176, 0x1000100};

    // Stores the image as the writer does on this version: one insert below 7.0, nine with formats on 7.x.
    static bool store(ML3MusicLibrary& ml, const foundation::NSData& image, const std::string& id) {
        // Below 7.0 one call has to cover every format by itself; the tests expect nine
        // artwork_info rows for the id on both versions.
        if (currentSystemVersion() < 7.0f) return ml.insertArtworkWithImageDataForCacheID(image, id);
        bool all = true;
        // The call stands before "&& all" so that it runs for every format even after one has
        // failed. Written the other way round, the first failure would short-circuit the rest, and
        // the bad input test would try one format instead of all.
        for (std::uint32_t format : kArtworkFormatIDs)
            all = ml.insertArtworkWithImageDataForCacheIDForFormatID(image, id, format) && all;
        return all;
    }
};

TEST_P(CacheIDArtworkTest, WhatIsInsertedTheCellsReadBackAfterARestart) {
    LibraryFixture fixture(GetParam());
    const std::string id = "393030313530393833";  // a new identifier as the writer makes them
    const auto image = pngImage(0xCC3300);
    {
        // This object is destroyed at the end of the block, which is what makes the second
        // openLibrary act like a restart.
        auto ml = openLibrary();
        ASSERT_TRUE(ml);
        // Asked before the insert to show that the id is unknown. Without it, the later true
        // answers could come from generated artwork.
        EXPECT_FALSE(ml->hasArtworkForCacheIDEnsureArtworkFileExists(id, true));
        ASSERT_TRUE(store(*ml, image, id));
    }
    auto ml = openLibrary();  // a new object: nothing is kept in memory
    EXPECT_TRUE(ml->hasArtworkForCacheIDEnsureArtworkFileExists(id, true));
    for (std::uint32_t format : kCellFormats) {
        auto data = ml->artworkDataForCacheIDFormatID(id, format);
        ASSERT_TRUE(data) << std::hex << format;
        // The bytes must equal the input for every format the cells ask for, so the stored data is
        // the given image itself and not a rescaled or re-encoded one.
        EXPECT_EQ(*data, image);
    }
    EXPECT_TRUE(graphics::UIImage::imageWithData(*ml->artworkDataForCacheIDFormatID(id, kCellFormats[0])));
    EXPECT_FALSE(ml->artworkDataForCacheIDFormatID(id, 0x12345678)) << "a format never stored";
    // Nine rows, one per format, on 6.1 as well, where a single insert call made them all.
    EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork_info WHERE cache_id = '" + id + "'"), 9);

    // A second image replaces the first.
    const auto other = pngImage(0x00CC33);
    ASSERT_TRUE(store(*ml, other, id));
    EXPECT_EQ(*ml->artworkDataForCacheIDFormatID(id, kCellFormats[0]), other);
    // Still nine and not eighteen: storing again under the same id replaces the rows instead of
    // adding to them.
    EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork_info WHERE cache_id = '" + id + "'"), 9);
}

TEST_P(CacheIDArtworkTest, TheGeneratedArtworkIsThereAndALostFileIsNoticed) {
    LibraryFixture fixture(GetParam());
    auto ml = openLibrary();
    int stored = 0, lost = 0;
    for (const auto& c : fixture.library().cachedArtwork) {
        const std::string id = std::to_string(c.cacheId);
        // With false, the record of the id is enough, so an id whose bytes are lost still answers
        // yes. With true, the bytes must be there too, and the answer then follows dataStored,
        // just as reading the data does.
        EXPECT_TRUE(ml->hasArtworkForCacheIDEnsureArtworkFileExists(id, false)) << id;
        EXPECT_EQ(ml->hasArtworkForCacheIDEnsureArtworkFileExists(id, true), c.dataStored) << id;
        EXPECT_EQ(ml->artworkDataForCacheIDFormatID(id, kCellFormats[0]).has_value(), c.dataStored) << id;
        (c.dataStored ? stored : lost)++;
    }
    EXPECT_GT(stored, 0);
    EXPECT_GT(lost, 0) << "the fixture holds an id whose bytes are gone";
    // None of these can name artwork, so they answer no even with the lenient flag that accepts an
    // id without bytes.
    for (const char* none : {"0", "", "abc"}) EXPECT_FALSE(ml->hasArtworkForCacheIDEnsureArtworkFileExists(none, false));
}

TEST_P(CacheIDArtworkTest, DeletionRemovesThatIdOnly) {
    LibraryFixture fixture(GetParam());
    auto ml = openLibrary();
    const auto& cached = fixture.library().cachedArtwork;
    ASSERT_GE(cached.size(), 2u);
    const std::string gone = std::to_string(cached[0].cacheId), kept = std::to_string(cached[1].cacheId);
    // Both tables are counted because an id owns nine rows in each. Deleting one id must lower
    // both counts by exactly nine; a larger drop would mean another id lost rows, a smaller one
    // that some were left behind.
    const auto infoBefore = fixture.count("SELECT count(*) FROM artwork_info");
    const auto dataBefore = fixture.count("SELECT count(*) FROM artwork_data");
    // Snapshot of which item points to which id. Deletion must leave these references alone, so
    // afterwards an item may name an id that has no artwork.
    const auto songsBefore = fixture.rows("SELECT item_pid, artwork_cache_id FROM item_extra ORDER BY item_pid");

    ASSERT_TRUE(ml->deleteArtworkForCacheID(gone));
    EXPECT_FALSE(ml->hasArtworkForCacheIDEnsureArtworkFileExists(gone, false));
    EXPECT_TRUE(ml->hasArtworkForCacheIDEnsureArtworkFileExists(kept, true));
    EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork_info"), infoBefore - 9);
    EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork_data"), dataBefore - 9);
    EXPECT_EQ(fixture.rows("SELECT item_pid, artwork_cache_id FROM item_extra ORDER BY item_pid"), songsBefore)
        << "the items keep their ids";
    EXPECT_TRUE(ml->deleteArtworkForCacheID(gone)) << "deleting what is gone is no failure";
}

TEST_P(CacheIDArtworkTest, BadInputIsRefused) {
    LibraryFixture fixture(GetParam());
    auto ml = openLibrary();
    const auto before = fixture.count("SELECT count(*) FROM artwork_info");
    const foundation::NSData notAnImage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    foundation::NSLogCapture log;
    // The id is a valid one, so the refusal can only be due to the bytes. The loop below does the
    // reverse, with a good image and unusable ids. "0" counts as no id, in line with the SQL
    // further down that treats 0 and NULL as no artwork.
    EXPECT_FALSE(store(*ml, notAnImage, "4242"));
    EXPECT_TRUE(log.contains("does not decode"));
    for (const char* id : {"", "0", "abc"}) EXPECT_FALSE(store(*ml, pngImage(), id)) << '"' << id << '"';
    EXPECT_FALSE(ml->deleteArtworkForCacheID(""));
    // One count covers all refused calls: a store that failed halfway through its formats would
    // leave rows behind and change it.
    EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork_info"), before);
}

// Test names may hold letters, digits and underscores, so "6.1" can't be used as it is. The first
// character decides: '6' gives v6 and anything else v7, so a third version would need a name of
// its own.
INSTANTIATE_TEST_SUITE_P(Versions, CacheIDArtworkTest, ::testing::Values("6.1", "7.1"),
                         [](const auto& info) { return std::string(info.param[0] == '6' ? "v6" : "v7"); });

TEST(ML3MusicLibrary6, WritesNeedThemEnabledAndExecuteSQLRunsInOneGo) {
    LibraryFixture fixture("6.1");
    // Opening without writes still yields an object; it is the writing operations that fail, and
    // they log the reason.
    auto readOnly = ML3MusicLibrary::initWithPathEnableWrites(kDatabase, false);
    foundation::NSLogCapture log;
    EXPECT_FALSE(readOnly->insertArtworkWithImageDataForCacheID(pngImage(), "77"));
    EXPECT_FALSE(readOnly->executeSQL("UPDATE album SET artwork_cache_id = 77"));
    EXPECT_TRUE(log.contains("without writes"));

    auto ml = openLibrary();
    const std::string album = std::to_string(fixture.library().albums[1].pid);
    // The WHERE clause fills in an id only where the album has none, so the check after it relies
    // on albums[1] starting with 0 or NULL.
    EXPECT_TRUE(ml->executeSQL("UPDATE album SET artwork_cache_id=393030313530393833 WHERE (artwork_cache_id=0 OR "
                               "artwork_cache_id IS NULL) AND album_pid=" + album));
    EXPECT_EQ(fixture.value("SELECT artwork_cache_id FROM album WHERE album_pid=" + album), "393030313530393833");
    // A failing second statement undoes the first.
    EXPECT_FALSE(ml->executeSQL("UPDATE album SET artwork_cache_id = 5 WHERE album_pid=" + album +
                                "; UPDATE no_such_table SET x = 1"));
    EXPECT_EQ(fixture.value("SELECT artwork_cache_id FROM album WHERE album_pid=" + album), "393030313530393833");
}

// ---- 8.0 on: originals by token ---------------------------------------------------------------------

// A song whose artwork is the album cover, with its token and artwork path.
struct CoveredSong {
    // Points into the GeneratedLibrary that was searched, so it must not outlive the fixture that
    // owns it. It stays null when no song qualifies, and the first test to use it asserts on that.
    const GeneratedSong* song = nullptr;
    std::string token;
    std::string path;
};
// Takes the first titled song whose best token has an artwork row with a file path. A token can
// have several rows, and those with an empty path are passed over because the tests need a real
// file to compare.
CoveredSong coveredSong(const GeneratedLibrary& lib) {
    for (const auto& s : lib.songs) {
        if (!s.itemArtwork || s.itemArtwork->best.empty() || s.title.empty()) continue;
        for (const auto* a : lib.artworksOfToken(s.itemArtwork->best))
            if (!a->relativePath.empty()) return {&s, s.itemArtwork->best, a->relativePath};
    }
    return {};
}

TEST(ML3MusicLibraryImport, An80ImportIsWhatTheListAndTheCellsRead) {
    LibraryFixture fixture("8.3");
    auto ml = openLibrary();
    const CoveredSong covered = coveredSong(fixture.library());
    ASSERT_TRUE(covered.song);
    const auto cache = fixture.host("/var/mobile/Media/iTunes_Control/iTunes/Artwork/Caches/600x600/" + covered.path);
    // The cached copy must exist beforehand; otherwise its absence after the import would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(cache));
    const auto image = pngImage(0x123456);

    // Imports the same token once for each format id. The count of 1 below then also shows that
    // repeated imports update the one row and don't pile up new ones.
    for (std::uint32_t mediaType : kArtworkFormatIDs)
        ASSERT_TRUE(ml->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(
            image, covered.token, 1, 3, mediaType));
    EXPECT_EQ(fileBytes(fixture.originalHostPath(covered.path)), image) << "bytes kept as given, at the token's path";
    EXPECT_FALSE(std::filesystem::exists(cache)) << "the stale copy goes";
    EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork WHERE artwork_token = " + quoted(covered.token) +
                            " AND artwork_source_type = 3 AND artwork_type = 1 AND relative_path = " + quoted(covered.path)),
              1);
    // The Songs list finds the file's path for the song.
    std::vector<librarygen::testing::Row> rows;
    std::string error;
    ASSERT_TRUE(librarygen::testing::runQuery(fixture.databaseHostPath().string(),
                                              librarygen::testing::listQuery(2, 8.3f, false, true), &rows, &error))
        << error;
    bool found = false;
    // Columns are read by position in the list query: 4 is the item pid, 0 the token and 23 the
    // artwork path. A change to that query's column order has to be followed here.
    for (const auto& r : rows)
        if (r[4] == std::to_string(covered.song->pid)) found = r[0] == covered.token && r[23] == covered.path;
    EXPECT_TRUE(found);
}

// On 8.0-8.3 the framework works out the best token of the items whose source columns name the
// imported token, in the order cloud, sync, purchase, store, and the token their collections cache.
TEST(ML3MusicLibraryImport, An80ImportWorksOutTheBestTokensOfTheItemsNamingItsToken) {
    LibraryFixture fixture("8.3");
    auto ml = openLibrary();
    // Needs an album that names a representative item, since the token the album caches is derived
    // from that item.
    const auto album = fixture.value("SELECT album_pid FROM album WHERE representative_item_pid <> 0 LIMIT 1");
    ASSERT_TRUE(album);
    const std::string representative =
        *fixture.value("SELECT representative_item_pid FROM album WHERE album_pid = " + *album);
    // A second item, different from the representative, for the case where the imported token is
    // named but must lose.
    const auto other = fixture.value("SELECT item_pid FROM item_artwork WHERE item_pid <> " + representative + " LIMIT 1");
    ASSERT_TRUE(other);
    const std::string token = "393030313530393833";
    // Leaves the purchase column as the only source and blanks the best token, so a best token
    // found later must have been worked out by the import.
    fixture.execute("UPDATE item_artwork SET best_artwork_token = '', best_artwork_source_type = 0, "
                    "cloud_artwork_token = '', sync_artwork_token = '', store_artwork_token = '', "
                    "purchase_history_artwork_token = '" + token + "' WHERE item_pid = " + representative);
    // A cloud token outranks the purchase one.
    fixture.execute("UPDATE item_artwork SET best_artwork_token = 'cloud', best_artwork_source_type = 1, "
                    "cloud_artwork_token = 'cloud', purchase_history_artwork_token = '" + token +
                    "' WHERE item_pid = " + *other);
    // Emptied so that the album's token, too, can only come from the import.
    fixture.execute("UPDATE album SET representative_item_artwork_token = '' WHERE album_pid = " + *album);

    ASSERT_TRUE(ml->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(pngImage(), token,
                                                                                                    1, 3, 0x01000100));
    // Token and source type are joined so one comparison covers both. The purchase column gives
    // type 3, so the expected text is 393030313530393833/3.
    EXPECT_EQ(fixture.value("SELECT best_artwork_token || '/' || best_artwork_source_type FROM item_artwork "
                            "WHERE item_pid = " + representative),
              token + "/3");
    // This item also names the imported token, but its cloud column is filled and comes first in
    // the order, so it stays at cloud/1.
    EXPECT_EQ(fixture.value("SELECT best_artwork_token || '/' || best_artwork_source_type FROM item_artwork "
                            "WHERE item_pid = " + *other),
              "cloud/1");
    EXPECT_EQ(fixture.value("SELECT representative_item_artwork_token FROM album WHERE album_pid = " + *album), token);
}

TEST(ML3MusicLibraryImport, ANewTokenIsNamedTheLibrarysWay) {
    // Run once with an extension and once without, because a new file has to be named like the
    // files the library already holds. The option must be set before the fixture is built from it.
    for (const char* extension : {".jpeg", ""}) {
        SCOPED_TRACE(std::string("extension '") + extension + "'");
        auto options = librarygen::fixtureLibraryOptions(*librarygen::SystemVersion::parse("8.0"));
        options.artworkExtension = extension;
        LibraryFixture fixture("8.0", options);
        auto ml = openLibrary();
        const std::string token = "393030313530393833";
        const auto image = pngImage();
        ASSERT_TRUE(ml->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(image, token, 1, 3,
                                                                                                        0x01000100));
        const std::string path = artworkRelativePathForToken(token, extension);
        EXPECT_EQ(fixture.value("SELECT relative_path FROM artwork WHERE artwork_token = '" + token + "'"), path);
        EXPECT_EQ(fileBytes(fixture.originalHostPath(path)), image);
        // Importing stores the row and the file but links no item. Looking for the token in all
        // five columns shows that naming it in an item is left to the caller.
        EXPECT_EQ(fixture.count("SELECT count(*) FROM item_artwork WHERE '" + token +
                                "' IN (best_artwork_token, cloud_artwork_token, sync_artwork_token, "
                                "purchase_history_artwork_token, store_artwork_token)"),
                  0)
            << "no item is linked";
    }
}

TEST(ML3MusicLibraryImport, An84ImportRefreshesTheBestTokensOfLinkedItems) {
    LibraryFixture fixture("8.4");
    auto ml = openLibrary();
    // "Lost Original": its sync link has no file, so it has no available token.
    const GeneratedSong* lost = nullptr;
    for (const auto& s : fixture.library().songs)
        if (s.title == "Lost Original") lost = &s;
    ASSERT_TRUE(lost);
    const std::string pid = std::to_string(lost->pid);
    // The link between the song and this token already exists. What is missing is the file, so the
    // import alone must be enough to make the token available.
    const auto token = fixture.value("SELECT artwork_token FROM artwork_token WHERE entity_pid = " + pid);
    ASSERT_TRUE(token);
    EXPECT_EQ(fixture.value("SELECT available_artwork_token FROM best_artwork_token WHERE entity_pid = " + pid), "");

    ASSERT_TRUE(ml->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(pngImage(), *token,
                                                                                                    1, 300, 0));
    EXPECT_EQ(fixture.value("SELECT available_artwork_token FROM best_artwork_token WHERE entity_pid = " + pid), *token);
    // The path is read back from the row because the import decides it; the file must then exist
    // at that very place.
    const auto path = fixture.value("SELECT relative_path FROM artwork WHERE artwork_token = " + quoted(*token));
    ASSERT_TRUE(path && !path->empty());
    EXPECT_TRUE(std::filesystem::exists(fixture.originalHostPath(*path)));
}

TEST(ML3MusicLibraryImport, TheGeneratorsBestTokensAreTheFrameworksOwn) {
    for (const char* version : {"8.4", "9.3"}) {
        SCOPED_TRACE(version);
        LibraryFixture fixture(version);
        auto ml = openLibrary();
        const std::string all = "SELECT * FROM best_artwork_token ORDER BY entity_pid, entity_type, artwork_type";
        const auto before = fixture.rows(all);
        // Importing a token's own file again makes the framework work out its entities' best tokens.
        std::set<std::string> tokens;
        for (const auto& a : fixture.library().artworks)
            if (!a.relativePath.empty()) tokens.insert(a.token);
        for (const auto& a : fixture.library().artworks) {
            // Rows without a path have no original to read, so they can't be imported again.
            if (!tokens.count(a.token) || a.relativePath.empty()) continue;
            auto bytes = fileBytes(fixture.originalHostPath(a.relativePath));
            ASSERT_TRUE(bytes);
            // Bytes, type and source are the row's own, so the import changes no content. Any
            // difference in the best tokens afterwards would come from the recalculation and would
            // mean that generator and framework disagree.
            ASSERT_TRUE(ml->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(
                *bytes, a.token, a.artworkType, a.sourceType, 0));
        }
        EXPECT_EQ(fixture.rows(all), before);
    }
}

// ---- deletions from 8.0 on ----------------------------------------------------------------------------

std::set<std::string> originalFiles(const LibraryFixture& fixture) {
    // Paths are kept relative to the Originals folder, the same form as the relative_path column,
    // so a path from the database can be erased from this set directly. The walk throws if the
    // folder is missing, so call it just where originals are kept, from 8.0 on.
    std::set<std::string> files;
    const auto root = fixture.host("/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals");
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.insert(std::filesystem::relative(e.path(), root).string());
    return files;
}

TEST(ML3MusicLibraryDelete, DeleteWithTokenOn80ClearsTheTokenEverywhereAndNothingElse) {
    LibraryFixture fixture("8.3");
    auto ml = openLibrary();
    const GeneratedLibrary& lib = fixture.library();
    // "Many Sources": a cloud token shown before its synced one.
    const GeneratedSong* many = nullptr;
    for (const auto& s : lib.songs)
        if (s.title == "Many Sources") many = &s;
    ASSERT_TRUE(many && many->itemArtwork);
    const std::string cloud = many->itemArtwork->cloud, sync = many->itemArtwork->sync;
    // The cloud token must be the one shown at first, or the switch to the synced one could not be
    // seen.
    ASSERT_EQ(many->itemArtwork->best, cloud);
    const auto cloudPath = lib.artworksOfToken(cloud).front()->relativePath;
    const auto filesBefore = originalFiles(fixture);
    // Every artwork row except those of the doomed token, taken before the deletion. Afterwards
    // the whole table must equal this list, which catches both leftover rows and rows removed by
    // mistake.
    const auto otherRows = fixture.rows("SELECT * FROM artwork WHERE artwork_token <> " + quoted(cloud) + " ORDER BY 1, 2");

    ASSERT_TRUE(ml->deleteArtworkWithToken(cloud));
    const std::string pid = std::to_string(many->pid);
    // Three effects in one row: the best token moves to the synced one, its source type becomes 2,
    // and the cloud column is emptied.
    EXPECT_EQ(fixture.rows("SELECT best_artwork_token, best_artwork_source_type, cloud_artwork_token FROM item_artwork "
                           "WHERE item_pid = " + pid),
              (std::vector<std::vector<std::optional<std::string>>>{{sync, "2", ""}}))
        << "the synced token is shown next";
    EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork WHERE artwork_token = " + quoted(cloud)), 0);
    EXPECT_EQ(fixture.rows("SELECT * FROM artwork ORDER BY 1, 2"), otherRows);
    auto filesAfter = filesBefore;
    // The expected set is the old one less a single path, so an extra file removed or left over
    // makes the comparison fail.
    filesAfter.erase(cloudPath);
    EXPECT_EQ(originalFiles(fixture), filesAfter);

    // A shared album cover: its songs, the album and the collections that cached it lose it.
    const CoveredSong covered = coveredSong(lib);
    ASSERT_TRUE(ml->deleteArtworkWithToken(covered.token));
    EXPECT_EQ(fixture.count("SELECT count(*) FROM item_artwork WHERE " + quoted(covered.token) +
                            " IN (best_artwork_token, cloud_artwork_token, sync_artwork_token, "
                            "purchase_history_artwork_token, store_artwork_token)"),
              0);
    for (const char* table : {"album", "album_artist", "item_artist", "genre"})
        EXPECT_EQ(fixture.count(std::string("SELECT count(*) FROM ") + table +
                                " WHERE representative_item_artwork_token = " + quoted(covered.token)),
                  0)
            << table;
    EXPECT_FALSE(std::filesystem::exists(fixture.originalHostPath(covered.path)));
    // Deleting twice succeeds, since the wanted state is already reached. The empty token below is
    // refused as invalid, so the two cases must stay apart.
    EXPECT_TRUE(ml->deleteArtworkWithToken(covered.token)) << "a token nothing has any more";
    EXPECT_FALSE(ml->deleteArtworkWithToken(""));
}

TEST(ML3MusicLibraryDelete, DeleteTokenOn84RemovesItsRowsAndRecomputesTheBestTokens) {
    for (const char* version : {"8.4", "9.3"}) {
        SCOPED_TRACE(version);
        LibraryFixture fixture(version);
        auto ml = openLibrary();
        const GeneratedLibrary& lib = fixture.library();
        // The album cover of "7 Seconds" is shared by several songs of its album.
        const GeneratedSong* song = nullptr;
        for (const auto& s : lib.songs)
            if (s.title == "7 Seconds") song = &s;
        ASSERT_TRUE(song);
        const auto token = fixture.value("SELECT available_artwork_token FROM best_artwork_token WHERE entity_pid = " +
                                         std::to_string(song->pid) + " AND artwork_type = 1");
        ASSERT_TRUE(token && !token->empty());
        const auto sharing = fixture.count("SELECT count(*) FROM artwork_token WHERE artwork_token = " + quoted(*token));
        // At least two links are required, so the recalculation has to cover several entities and
        // not just the song looked up.
        ASSERT_GE(sharing, 2);
        const auto path = *fixture.value("SELECT relative_path FROM artwork WHERE artwork_token = " + quoted(*token));
        // Builds the list for NOT IN, for example "12, 15". It must be collected before the
        // deletion, because the link rows it is read from are then gone.
        std::string linked;
        for (const auto& r : fixture.rows("SELECT entity_pid FROM artwork_token WHERE artwork_token = " + quoted(*token)))
            linked += (linked.empty() ? "" : ", ") + *r[0];
        const std::string untouched =
            "SELECT * FROM best_artwork_token WHERE entity_pid NOT IN (" + linked + ") ORDER BY 1, 2, 3";
        const auto othersBefore = fixture.rows(untouched);
        const auto linksBefore = fixture.count("SELECT count(*) FROM artwork_token");

        ASSERT_TRUE(ml->deleteArtworkToken(*token));
        EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork WHERE artwork_token = " + quoted(*token)), 0);
        EXPECT_EQ(fixture.count("SELECT count(*) FROM artwork_token"), linksBefore - sharing);
        EXPECT_EQ(fixture.count("SELECT count(*) FROM best_artwork_token WHERE " + quoted(*token) +
                                " IN (available_artwork_token, fetchable_artwork_token)"),
                  0);
        const auto remaining = fixture.count("SELECT count(*) FROM best_artwork_token WHERE entity_pid = " +
                                             std::to_string(song->pid) + " AND artwork_type = 1");
        // On 8.4 the song's row stays with its token columns no longer naming the deleted one; on
        // 9.3 the row itself goes. Hence 1 against 0.
        EXPECT_EQ(remaining, std::string(version) == "9.3" ? 0 : 1) << "9.x drops rows left with no token";
        EXPECT_EQ(fixture.rows(untouched), othersBefore);
        EXPECT_FALSE(std::filesystem::exists(fixture.originalHostPath(path)));
    }
}

// ---- a write, then its deletion, leaves the library as it was -----------------------------------------

// The artwork-related rows and the artwork files, as one comparable value.
std::vector<std::string> artworkState(const LibraryFixture& fixture) {
    // Each row becomes one line of text, so two states can be compared with == and a failure shows
    // which row differs. The queries are ordered because SQLite promises no row order without it.
    std::vector<std::string> state;
    const bool tokens = currentSystemVersion() >= 8.0f;
    std::vector<std::string> queries;
    if (!tokens) {
        // The image data enters by its length, which keeps the blobs out of the text lines.
        queries = {"SELECT * FROM artwork_info ORDER BY 1, 2",
                   "SELECT cache_id, format_id, length(data) FROM artwork_data ORDER BY 1, 2",
                   "SELECT item_pid, artwork_cache_id FROM item_extra ORDER BY 1"};
    } else if (currentSystemVersion() < 8.39f) {
        queries = {"SELECT * FROM artwork ORDER BY 1, 2", "SELECT * FROM item_artwork ORDER BY 1",
                   "SELECT album_pid, representative_item_artwork_token FROM album ORDER BY 1"};
    } else {
        queries = {"SELECT artwork_token, artwork_source_type, relative_path, artwork_type FROM artwork ORDER BY 1, 2",
                   "SELECT * FROM artwork_token ORDER BY 1, 2, 3, 4, 5", "SELECT * FROM best_artwork_token ORDER BY 1, 2, 3"};
    }
    for (const auto& q : queries)
        for (const auto& row : fixture.rows(q)) {
            // The first 40 characters of the query tell the tables apart. A row of 12 and NULL in
            // artwork_info becomes "SELECT * FROM artwork_info ORDER BY 1, 2:|12|NULL".
            std::string line = q.substr(0, 40) + ":";
            for (const auto& c : row) line += "|" + c.value_or("NULL");
            state.push_back(line);
        }
    if (tokens)
        for (const auto& f : originalFiles(fixture)) state.push_back("file:" + f);
    return state;
}

TEST(ML3MusicLibraryRoundTrip, DeletingWhatWasWrittenRestoresTheLibrary) {
    const std::string token = "393030313530393833";
    for (const char* version : {"6.1", "7.1", "8.3", "8.4", "9.3"}) {
        SCOPED_TRACE(version);
        LibraryFixture fixture(version);
        auto ml = openLibrary();
        const auto before = artworkState(fixture);
        const GeneratedSong* song = nullptr;  // local, with its album's cover
        for (const auto& s : fixture.library().songs)
            if (s.title == "7 Seconds") song = &s;
        ASSERT_TRUE(song);
        const std::string pid = std::to_string(song->pid);
        const float v = currentSystemVersion();
        if (v < 8.0f) {
            ASSERT_TRUE(v < 7.0f ? ml->insertArtworkWithImageDataForCacheID(pngImage(), token)
                                 : ml->insertArtworkWithImageDataForCacheIDForFormatID(pngImage(), token, 0x01000100));
            // Guards against an empty success: if the insert changed nothing, the final comparison
            // would pass without testing the deletion.
            ASSERT_NE(artworkState(fixture), before);
            ASSERT_TRUE(ml->deleteArtworkForCacheID(token));
        } else if (v < 8.39f) {
            // As the writer does for a song: import, then name the token in the item's purchase column.
            ASSERT_TRUE(ml->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(
                pngImage(), token, 1, 3, 0x01000100));
            // Overwrites the purchase column, so the state can be restored only if that column was
            // empty before. It comes after the import, so the item's best token isn't recalculated
            // for it.
            fixture.execute("UPDATE item_artwork SET purchase_history_artwork_token='" + token + "' WHERE item_pid=" + pid);
            ASSERT_TRUE(ml->deleteArtworkWithToken(token));
        } else {
            // A cloud link outranks the synced cover, so the new token becomes the item's available one.
            fixture.execute("INSERT INTO artwork_token (artwork_token, artwork_source_type, artwork_type, entity_pid, "
                            "entity_type) VALUES ('" + token + "', 200, 1, " + pid + ", 0)");
            ASSERT_TRUE(ml->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(
                pngImage(), token, 1, 200, 0));
            EXPECT_EQ(fixture.value("SELECT available_artwork_token FROM best_artwork_token WHERE entity_pid=" + pid +
                                    " AND artwork_type=1"),
                      token);
            ASSERT_TRUE(ml->deleteArtworkToken(token));
        }
        EXPECT_EQ(artworkState(fixture), before);
    }
}

// ---- failures ------------------------------------------------------------------------------------------

enum class Damage { Missing, NotADatabase, Locked, NoTable, CutShort, DamagedIndex };

// The order of the tuple, version and then damage, is relied on by the Combine call and by the
// std::get indexes in failureCaseName.
class ML3FailureTest : public ::testing::TestWithParam<std::tuple<const char*, Damage>> {};

TEST_P(ML3FailureTest, OperationsAnswerNoLogAndTouchNothing) {
    const auto [version, damage] = GetParam();
    LibraryFixture fixture(version);
    const auto db = fixture.databaseHostPath();
    // This compares text, not numbers: "8.3" is greater than "8" because it is longer, and "6.1"
    // is less. It holds for one-digit major versions; "10.0" would sort below "8".
    const bool tokens = std::string(version) >= "8";
    const auto& lib = fixture.library();
    std::string token, path;
    for (const auto& a : lib.artworks)
        if (!a.relativePath.empty() && token.empty()) {
            token = a.token;
            path = a.relativePath;
        }
    const auto fileBefore = tokens ? fileBytes(fixture.originalHostPath(path)) : std::nullopt;
    sqlite3* holder = nullptr;
    switch (damage) {
        case Damage::Missing: std::filesystem::remove(db); break;
        case Damage::NotADatabase: {
            std::filesystem::remove(db);
            std::FILE* f = std::fopen(db.c_str(), "wb");
            std::fputs("these are not the tables you are looking for", f);
            std::fclose(f);
            break;
        }
        case Damage::Locked:
            // The connection stays open with its exclusive transaction through all operations
            // below, so their writes can't get the lock. It is rolled back and closed near the
            // end.
            sqlite3_open(db.c_str(), &holder);
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            break;
        case Damage::NoTable: fixture.execute(tokens ? "DROP TABLE artwork" : "DROP TABLE artwork_info"); break;
        // A SQLite database is a whole number of pages, so one byte less leaves the last page
        // incomplete.
        case Damage::CutShort: std::filesystem::resize_file(db, std::filesystem::file_size(db) - 1); break;
        case Damage::DamagedIndex:
            damageIndexPage(fixture, tokens ? "artwork" : "artwork_info");
            // Makes sure the damage really took; on an intact index the operations would rightly
            // succeed.
            ASSERT_NE(fixture.value("PRAGMA integrity_check"), "ok");
            break;
    }
    // Taken after the damage is done, so it records the damaged file that the operations must not
    // alter.
    const auto dbBefore = fileBytes(db);
    auto ml = openLibrary();
    ASSERT_TRUE(ml) << "the object is made; its operations fail";
    foundation::NSLogCapture log;
    const auto image = pngImage();
    if (!tokens) {
        const std::string id = std::to_string(lib.cachedArtwork.front().cacheId);
        // Reading a locked WAL database still works, and so may reading past a damaged index.
        if (damage != Damage::Locked && damage != Damage::DamagedIndex) {
            EXPECT_FALSE(ml->hasArtworkForCacheIDEnsureArtworkFileExists(id, false));
            EXPECT_FALSE(ml->artworkDataForCacheIDFormatID(id, kArtworkFormatIDs[0]));
        }
        EXPECT_FALSE(std::string(version) < "7" ? ml->insertArtworkWithImageDataForCacheID(image, id)
                                                 : ml->insertArtworkWithImageDataForCacheIDForFormatID(image, id, 1));
        EXPECT_FALSE(ml->deleteArtworkForCacheID(id));
    } else {
        // Two imports: one for a token that already has a file, which must not be overwritten, and
        // one for a new token, which must leave no new file behind. The checks below look at both
        // places.
        EXPECT_FALSE(ml->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(image, token, 1,
                                                                                                         3, 0));
        EXPECT_FALSE(ml->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(
            image, "393030313530393833", 1, 3, 0));
        EXPECT_FALSE(std::string(version) < "8.4" ? ml->deleteArtworkWithToken(token) : ml->deleteArtworkToken(token));
        EXPECT_EQ(fileBytes(fixture.originalHostPath(path)), fileBefore) << "the artwork file is as it was";
        EXPECT_FALSE(std::filesystem::exists(
            fixture.originalHostPath(artworkRelativePathForToken("393030313530393833", kArtworkExtension))));
    }
    // Holds for the operations together: at least one message must have been logged, not one for
    // each call.
    EXPECT_FALSE(log.messages().empty());
    if (holder) {
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
    }
    if (damage == Damage::Missing) {
        // SQLite's plain open creates a missing file, so this fails if the library opens the
        // database that way.
        EXPECT_FALSE(std::filesystem::exists(db)) << "no database is created";
    }
    // The bytes are compared for the three kinds of damaged content. A locked database and one
    // without the table are not checked this way.
    if (damage == Damage::NotADatabase || damage == Damage::CutShort || damage == Damage::DamagedIndex) {
        EXPECT_EQ(fileBytes(db), dbBefore) << "the foreign or damaged file is left alone";
    }
}

std::string failureCaseName(const ::testing::TestParamInfo<ML3FailureTest::ParamType>& info) {
    // Indexed by the value of Damage, so the order must match the enum. Version 8.3 with Locked
    // becomes v8_3_Locked, the dot being replaced because test names can't contain it.
    static const char* const names[] = {"Missing", "NotADatabase", "Locked", "NoTable", "CutShort", "DamagedIndex"};
    std::string v = std::get<0>(info.param);
    std::replace(v.begin(), v.end(), '.', '_');
    return "v" + v + "_" + names[static_cast<int>(std::get<1>(info.param))];
}

// Combines four versions with six kinds of damage into 24 cases.
INSTANTIATE_TEST_SUITE_P(Cases, ML3FailureTest,
                         ::testing::Combine(::testing::Values("6.1", "7.1", "8.3", "9.3"),
                                            ::testing::Values(Damage::Missing, Damage::NotADatabase, Damage::Locked,
                                                              Damage::NoTable, Damage::CutShort, Damage::DamagedIndex)),
                         failureCaseName);

}  // namespace
}  // namespace musiclibrary::testing
