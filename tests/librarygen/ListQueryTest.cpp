// The lists' queries, run on a generated library of every supported layout, return exactly the rows
// the generator's model says they must, and the unusual rows land where the lists expect them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "support/ListQueries.h"
#include "librarygen/LibraryGenerator.h"
#include "support/TempFolder.h"
#include "support/VersionTestName.h"

namespace librarygen::testing {
namespace {

std::string databaseOf(const std::filesystem::path& root) {
    return hostPathInRoot(root, "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb").string();
}

std::string describe(const Row& r) {
    std::string s = "(";
    for (const auto& c : r) s += (c ? "'" + *c + "'" : std::string("NULL")) + ", ";
    return s + ")";
}

class ListQueryTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { libraries_ = new std::map<std::string, Generated>(); }
    static void TearDownTestSuite() {
        delete libraries_;
        libraries_ = nullptr;
    }

    struct Generated {
        std::unique_ptr<testsupport::TempFolder> folder;
        GeneratedLibrary library;
    };

    // One fixture library per version for the whole suite.
    const Generated& generated() {
        auto found = libraries_->find(GetParam());
        if (found != libraries_->end()) return found->second;
        Generated g;
        g.folder = std::make_unique<testsupport::TempFolder>();
        std::string error;
        auto lib = generateLibrary(g.folder->path(), fixtureLibraryOptions(*SystemVersion::parse(GetParam())), &error);
        EXPECT_TRUE(lib) << error;
        if (lib) g.library = std::move(*lib);
        return libraries_->emplace(GetParam(), std::move(g)).first->second;
    }
    float version() const { return SystemVersion::parse(GetParam())->floatValue(); }

    std::vector<Row> run(int type, bool justMusic, bool cloud) {
        std::vector<Row> rows;
        std::string error;
        EXPECT_TRUE(runQuery(databaseOf(generated().folder->path()), listQuery(type, version(), justMusic, cloud), &rows,
                             &error))
            << error << "\n" << listQuery(type, version(), justMusic, cloud);
        return rows;
    }

    // The titles (column 1) of the song rows.
    std::vector<std::string> songTitles(bool justMusic, bool cloud) {
        std::vector<std::string> titles;
        for (const auto& r : run(kSongs, justMusic, cloud)) titles.push_back(r[1].value_or("<null>"));
        return titles;
    }

    static std::map<std::string, Generated>* libraries_;
};

std::map<std::string, ListQueryTest::Generated>* ListQueryTest::libraries_ = nullptr;

TEST_P(ListQueryTest, EveryListReturnsTheModelsRows) {
    const GeneratedLibrary& lib = generated().library;
    for (int type : {kAlbums, kArtists, kSongs}) {
        for (bool justMusic : {false, true}) {
            for (bool cloud : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(type) + (justMusic ? " music only" : "") +
                             (cloud ? " cloud shown" : ""));
                const auto columns = compareColumns(type, version());
                auto actual = project(run(type, justMusic, cloud), columns);
                auto expected = expectedRows(lib, type, version(), justMusic, cloud);
                ASSERT_FALSE(expected.empty());
                std::sort(actual.begin(), actual.end());
                std::sort(expected.begin(), expected.end());
                if (actual != expected) {
                    std::string diff;
                    for (const auto& r : actual)
                        if (!std::binary_search(expected.begin(), expected.end(), r)) diff += "unexpected " + describe(r) + "\n";
                    for (const auto& r : expected)
                        if (!std::binary_search(actual.begin(), actual.end(), r)) diff += "missing    " + describe(r) + "\n";
                    ADD_FAILURE() << diff;
                }
            }
        }
    }
}

TEST_P(ListQueryTest, RowsComeSortedByTitleIgnoringCase) {
    auto fold = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (int type : {kAlbums, kArtists, kSongs}) {
        const auto rows = run(type, false, true);
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_LE(fold(rows[i - 1][1].value_or("")), fold(rows[i][1].value_or(""))) << "type " << type;
    }
}

TEST_P(ListQueryTest, CloudAndKindFiltersKeepTheRightSongs) {
    const float v = version();
    auto has = [](const std::vector<std::string>& titles, const std::string& t) {
        return std::find(titles.begin(), titles.end(), t) != titles.end();
    };
    const auto localOnly = songTitles(false, false);
    const auto withCloud = songTitles(false, true);
    const auto music = songTitles(true, true);

    EXPECT_TRUE(has(localOnly, "")) << "an empty title is still a song";
    EXPECT_TRUE(has(localOnly, "Don't Stop Me Now"));
    EXPECT_EQ(std::count(localOnly.begin(), localOnly.end(), "Home"), 2);
    EXPECT_FALSE(has(localOnly, "Cloud Song"));
    EXPECT_TRUE(has(withCloud, "Cloud Song"));
    // A purchase not downloaded counts as cloud from 7.0 on; 6.x asks for a cloud-library id only.
    EXPECT_EQ(has(withCloud, "Bought Elsewhere"), v >= 7.0f);
    EXPECT_FALSE(has(withCloud, "Silent Zero")) << "a local file of no duration is not playable";
    EXPECT_FALSE(has(withCloud, "Shared Living Room")) << "home sharing is neither local nor cloud";
    // 7.x also asks for a genius id.
    EXPECT_EQ(has(withCloud, "Cloud Without Genius"), !(v >= 7.0f && v < 8.0f));
    // Subscription items (8.4 on) are not in the cloud condition; below 8.4 they are plain cloud items.
    EXPECT_EQ(has(withCloud, "Subscription Stream"), static_cast<double>(v) < 8.39);
    EXPECT_TRUE(has(localOnly, "Morning Podcast"));
    EXPECT_FALSE(has(music, "Morning Podcast"));
    EXPECT_FALSE(has(music, "Music Video Clip"));
}

TEST_P(ListQueryTest, AnAlbumStandsOrFallsWithItsRepresentativeItem) {
    auto albums = [&](bool cloud) {
        std::vector<std::string> names;
        for (const auto& r : run(kAlbums, false, cloud)) names.push_back(r[1].value_or(""));
        return names;
    };
    const auto local = albums(false), all = albums(true);
    // "Weather Report" has local songs but a cloud-only representative; "Cloud Nine" has only cloud songs.
    for (const char* name : {"Weather Report", "Cloud Nine"}) {
        EXPECT_EQ(std::count(local.begin(), local.end(), name), 0) << name;
        EXPECT_GE(std::count(all.begin(), all.end(), name), 1) << name;
    }
    EXPECT_GE(std::count(local.begin(), local.end(), "Unfinished Sketches"), 1) << "an album without artwork is listed";
}

INSTANTIATE_TEST_SUITE_P(Versions, ListQueryTest,
                         ::testing::Values("6.1", "7.0", "7.1", "8.0", "8.3", "8.4", "9.0", "9.3"), testsupport::versionTestName);

// From 8.4 on the Songs list drops a TV show's cover row and keeps its screenshot row.
TEST(ListQueryTvShows, ShowOnlyTheirScreenshotFrom84On) {
    for (const char* version : {"8.4", "9.3"}) {
        SCOPED_TRACE(version);
        testsupport::TempFolder folder;
        auto lib = generateLibrary(folder.path(), fixtureLibraryOptions(*SystemVersion::parse(version)));
        ASSERT_TRUE(lib);
        const GeneratedSong* episode = nullptr;
        for (const auto& s : lib->songs)
            if (s.title == "Episode One") episode = &s;
        ASSERT_NE(episode, nullptr);
        std::vector<Row> all, rows;
        std::string error;
        ASSERT_TRUE(runQuery(databaseOf(folder.path()), listQuery(kSongs, SystemVersion::parse(version)->floatValue(),
                                                                  false, false),
                             &all, &error))
            << error;
        for (const auto& r : all)
            if (r[4] == std::to_string(episode->pid)) rows.push_back(r);
        ASSERT_EQ(rows.size(), 1u);
        const GeneratedBestToken* screenshot = nullptr;
        for (const auto& b : lib->bestTokens)
            if (b.entityPid == episode->pid && b.artworkType == 2) screenshot = &b;
        ASSERT_NE(screenshot, nullptr);
        EXPECT_EQ(rows[0][0], screenshot->available);
    }
}

// The 8.4 Albums query written out in full: the representative item's available token and the
// artwork file's path, TV-show covers filtered out, cloud items shown, all kinds.
TEST(ListQueryAlbums84, WrittenOutQueryRunsOnThe84Schema) {
    const std::string sql =
        "SELECT DISTINCT '', album.album, album_artist.album_artist, best_artwork_token.available_artwork_token, "
        "album.album_pid, \"lyrics_placehold\"" + std::string(23, ' ') + " , artwork.relative_path FROM album" +
        std::string(23, ' ') +
        "INNER JOIN item_extra ON album.representative_item_pid = item_extra.item_pid" + std::string(23, ' ') +
        "INNER JOIN item ON item.item_pid = item_extra.item_pid" + std::string(23, ' ') +
        "INNER JOIN album_artist ON album.album_artist_pid = album_artist.album_artist_pid" + std::string(23, ' ') +
        " LEFT JOIN best_artwork_token ON item_extra.item_pid = best_artwork_token.entity_pid" + std::string(22, ' ') +
        "LEFT JOIN artwork ON artwork.artwork_token = best_artwork_token.available_artwork_token "
        "WHERE (best_artwork_token.artwork_type <> 1 OR item.media_type <> 512) AND  "
        "((item_extra.location <> '' AND item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)" +
        std::string(23, ' ') + "OR (item.remote_location_id IN (100, 200)))" + std::string(23, ' ') + "AND (1=1)" +
        std::string(23, ' ') + "ORDER BY album.album COLLATE NOCASE";
    EXPECT_EQ(sql, listQuery(kAlbums, 8.4f, false, true)) << "the rewrites agree with the query written out";

    testsupport::TempFolder folder;
    std::string error;
    auto lib = generateLibrary(folder.path(), fixtureLibraryOptions(*SystemVersion::parse("8.4")), &error);
    ASSERT_TRUE(lib) << error;
    std::vector<Row> rows;
    ASSERT_TRUE(runQuery(databaseOf(folder.path()), sql, &rows, &error)) << error;
    auto expected = expectedRows(*lib, kAlbums, 8.4f, false, true);
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
    // Every row with an available token carries the path of a file that exists.
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 7u);
        if (r[3] && !r[3]->empty()) {
            ASSERT_TRUE(r[6]) << describe(r);
            EXPECT_TRUE(std::filesystem::exists(
                hostPathInRoot(folder.path(), "/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals/" + *r[6])));
        }
    }
}

}  // namespace
}  // namespace librarygen::testing
