#include "app/MediaFileExport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/ExportTestSupport.h"
#include "foundation/NSLog.h"
#include "support/TestDeviceRoot.h"

namespace {

using namespace lumarc;
using namespace exporttest;

std::shared_ptr<MediaLibraryDatabaseEntry> song(std::optional<std::string> title, std::optional<std::string> mediaPath) {
    auto e = std::make_shared<MediaLibraryDatabaseEntry>();
    e->setArtworkType(2);
    e->setTitle(title);
    e->setMediaPath(mediaPath);
    return e;
}

class MediaFileExportTest : public ::testing::Test {
protected:
    void SetUp() override { installMainBundle(device_.hostRoot()); }
    void TearDown() override { foundation::NSBundle::setMainBundlePath(""); }

    fs::path host(const std::string& devicePath) const { return device_.hostPath(devicePath); }

    // A song file at "/private/var/mobile/Media/<relative>"; answers its export item.
    MediaFileExportItem put(const std::string& title, const std::string& relative, const std::string& bytes) {
        const fs::path p = host("/private/var/mobile/Media/" + relative);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return mediaFileExportItems({song(title, relative)}).at(0);
    }

    testsupport::TestDeviceRoot device_;
};

TEST(SanitizeFileNameString, RemovesTheNineCharactersAndKeepsEverythingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"Why? / Because", "Why  Because"},
        {"a/b\\c?d%e*f|g\"h<i>j", "abcdefghij"},
        {"Track 1: Intro... (Live)", "Track 1: Intro... (Live)"},
        {"Ærø – „Ünïcødé“", "Ærø – „Ünïcødé“"},
        {"../../etc/passwd", "....etcpasswd"},
        {"???", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitizeFileNameString(in), out) << in;
}

TEST_F(MediaFileExportTest, NamesAreSanitisedTitlesWithTheMediaPathsExtension) {
    struct Case {
        std::optional<std::string> title;
        std::string mediaPath;
        std::string name;
    };
    const Case cases[] = {
        {"Why? / Because", "iTunes_Control/Music/F00/ABCD.mp3", "Why  Because.mp3"},
        {"Dots. And: colons", "iTunes_Control/Music/F01/EFGH.m4a", "Dots. And: colons.m4a"},
        {"No extension", "iTunes_Control/Music/F02/IJKL", "No extension."},
        {"Hidden", "iTunes_Control/Music/F02/.profile", "Hidden."},
        {"???", "iTunes_Control/Music/F03/MNOP.mp3", "Untitled.mp3"},
        {"", "iTunes_Control/Music/F03/QRST.mp3", "Untitled (2).mp3"},
        {".", "iTunes_Control/Music/F04/UVWX", "Untitled."},
        {"..", "iTunes_Control/Music/F04/YZAB", "..."},
        {std::string("a\0b", 3), "iTunes_Control/Music/F05/CDEF.mp3", "ab.mp3"},
    };
    std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> rows;
    for (const auto& k : cases) rows.push_back(song(k.title, k.mediaPath));
    const auto items = mediaFileExportItems(rows);
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].fileName, cases[i].name) << i;
        EXPECT_EQ(items[i].sourcePath, "/private/var/mobile/Media/" + cases[i].mediaPath);
        EXPECT_EQ(items[i].title, *cases[i].title);
    }
}

TEST_F(MediaFileExportTest, RowsWithoutTitleOrMediaPathAreLeftOutAndEqualNamesAreNumbered) {
    std::string longTitle;
    for (int i = 0; i < 200; ++i) longTitle += "é";  // 400 bytes
    const auto items = mediaFileExportItems({
        song("Intro", "a/1.mp3"), nullptr, song(std::nullopt, "a/2.mp3"), song("Album row", std::nullopt),
        song("Intro", "a/3.mp3"), song("Intro", "a/4.m4a"), song("Intro", "a/5.mp3"), song(longTitle, "a/6.mp3"),
    });
    std::vector<std::string> names;
    std::vector<std::size_t> positions;
    for (const auto& i : items) names.push_back(i.fileName), positions.push_back(i.position);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(positions, (std::vector<std::size_t>{0, 4, 5, 6, 7}));
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Intro.mp3", "Intro (2).mp3", "Intro.m4a", "Intro (3).mp3"}));
    // A title too long for a file name is shortened, whole characters only.
    EXPECT_LE(names[4].size(), 255u);
    EXPECT_GT(names[4].size(), 240u);
    EXPECT_EQ(names[4].substr(names[4].size() - 4), ".mp3");
    EXPECT_EQ(names[4].substr(0, names[4].size() - 4).size() % 2, 0u) << "no cut through a two-byte character";
}

TEST_F(MediaFileExportTest, FoldersLieUnderTheTemporaryDirectoryNamedByTheBundle) {
    EXPECT_EQ(mediaFileExportLinkFolder(), kLinkFolder);
    EXPECT_EQ(mediaFileExportArchiveFolder(), "/private/var/mobile/tmp/com.example.lumarc/zip/");
    EXPECT_EQ(mediaFileExportArchivePath(), kArchivePath);

    ASSERT_FALSE(fs::exists(host("/private/var/mobile/tmp/com.example.lumarc")));
    EXPECT_TRUE(createMediaFileExportFolder(mediaFileExportLinkFolder())) << "the parent is made too";
    EXPECT_TRUE(createMediaFileExportFolder(mediaFileExportLinkFolder())) << "an existing folder is fine";
    struct stat st {};
    ASSERT_EQ(::stat(host(kLinkFolder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat(host("/private/var/mobile/tmp/com.example.lumarc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // Something else in the folder's place.
    std::ofstream(host(mediaFileExportArchiveFolder()).parent_path().string() + "/zip") << "in the way";
    EXPECT_FALSE(createMediaFileExportFolder(mediaFileExportArchiveFolder()));
}

TEST_F(MediaFileExportTest, LinksShareTheSongFileKeepTheirOwnAndReplaceStaleOnes) {
    ASSERT_TRUE(createMediaFileExportFolder(kLinkFolder));
    const auto first = put("Intro", "Music/F00/A.mp3", "song A");
    const auto link = linkMediaFileExportItem(first, kLinkFolder);
    ASSERT_EQ(link, std::string(kLinkFolder) + "/Intro.mp3") << "two slashes, as the name is built";
    struct stat a {}, l {};
    ASSERT_EQ(::stat(host("/private/var/mobile/Media/Music/F00/A.mp3").c_str(), &a), 0);
    ASSERT_EQ(::stat(host(*link).c_str(), &l), 0);
    EXPECT_EQ(a.st_ino, l.st_ino) << "a hard link, not a copy";
    EXPECT_EQ(linkMediaFileExportItem(first, kLinkFolder), link) << "a second export keeps the earlier link";

    // Another song of the same title, exported later: the name must not hand on the old song.
    const auto other = put("Intro", "Music/F01/B.mp3", "song B");
    ASSERT_EQ(linkMediaFileExportItem(other, kLinkFolder), link);
    EXPECT_EQ(readHost(host(*link)), "song B");
    EXPECT_EQ(readHost(host("/private/var/mobile/Media/Music/F00/A.mp3")), "song A") << "the old song is untouched";
    EXPECT_EQ(folderNames(host(kLinkFolder)), std::vector<std::string>{"Intro.mp3"}) << "no temporary file left";

    // A missing song file makes nothing.
    foundation::NSLogCapture log;
    auto missing = first;
    missing.sourcePath = "/private/var/mobile/Media/Music/F09/gone.mp3";
    missing.fileName = "Gone.mp3";
    EXPECT_FALSE(linkMediaFileExportItem(missing, kLinkFolder));
    EXPECT_TRUE(log.contains("no song file"));
    EXPECT_EQ(folderNames(host(kLinkFolder)), std::vector<std::string>{"Intro.mp3"});
}

TEST_F(MediaFileExportTest, AcrossFileSystemsTheSongIsCopiedAndAFullDiskLeavesNothing) {
    MountedFolder disk(host("/private/var/mobile/tmp"), "size=1m,mode=0755");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
    ASSERT_TRUE(createMediaFileExportFolder(kLinkFolder));
    const std::string small = randomBytes(300000, 1);
    const auto fits = put("Small", "Music/F00/S.mp3", small);
    const auto link = linkMediaFileExportItem(fits, kLinkFolder);
    ASSERT_TRUE(link);
    EXPECT_TRUE(readHost(host(*link)) == small);

    foundation::NSLogCapture log;
    const auto big = put("Big", "Music/F00/B.mp3", randomBytes(3000000, 2));
    EXPECT_FALSE(linkMediaFileExportItem(big, kLinkFolder));
    EXPECT_TRUE(log.contains("No space left on device"));
    EXPECT_EQ(folderNames(host(kLinkFolder)), std::vector<std::string>{"Small.mp3"}) << "no part of the big song";
}

TEST_F(MediaFileExportTest, ArchivesHoldEveryFileByteForByteAndReplaceTheLastOne) {
    ASSERT_TRUE(createMediaFileExportFolder(mediaFileExportArchiveFolder()));
    const std::string a = randomBytes(400000, 3), b = "ID3 a short one", c = randomBytes(70000, 4);
    std::vector<MediaFileExportItem> items{put("Why? / Because", "Music/F00/A.mp3", a), put("Second", "Music/F01/B.m4a", b),
                                           put("Third", "Music/F02/C", c)};
    auto result = writeMediaFileArchive(items, kArchivePath);
    EXPECT_TRUE(result.written());
    EXPECT_TRUE(result.failedTitles.empty());
    EXPECT_EQ(archiveEntries(host(kArchivePath)), (Entries{{"Why  Because.mp3", a}, {"Second.m4a", b}, {"Third.", c}}));

    // A second export replaces the archive; a missing song is reported and the others are kept.
    auto missing = items[1];
    missing.sourcePath = "/private/var/mobile/Media/Music/F09/gone.m4a";
    result = writeMediaFileArchive({items[2], missing}, kArchivePath);
    EXPECT_TRUE(result.written());
    EXPECT_EQ(result.failedTitles, std::vector<std::string>{"Second"});
    EXPECT_EQ(archiveEntries(host(kArchivePath)), (Entries{{"Third.", c}}));

    // No rows: an archive without entries.
    EXPECT_TRUE(writeMediaFileArchive({}, kArchivePath).written());
    EXPECT_TRUE(archiveEntries(host(kArchivePath)).empty());
    EXPECT_EQ(folderNames(host(mediaFileExportArchiveFolder())), std::vector<std::string>{"LumarcFiles.zip"});
}

TEST_F(MediaFileExportTest, AnArchiveThatCannotBeWrittenLeavesTheLastOneWhole) {
    ASSERT_TRUE(createMediaFileExportFolder(mediaFileExportArchiveFolder()));
    const std::string song = randomBytes(3000000, 5);
    const auto item = put("Song", "Music/F00/A.mp3", song);

    // The folder is not there (a file stands in its place).
    std::ofstream(host("/private/var/mobile/tmp/com.example.lumarc/zip/in-the-way")) << "a file";
    {
        foundation::NSLogCapture log;
        const auto result = writeMediaFileArchive({item}, "/private/var/mobile/tmp/com.example.lumarc/zip/in-the-way/x.zip");
        EXPECT_FALSE(result.written());
        EXPECT_EQ(result.failedTitles, std::vector<std::string>{"Song"});
        EXPECT_TRUE(log.contains("Error creating zip archive"));
        EXPECT_TRUE(log.contains("Error closing zip archive"));
    }

    // The disk fills up half-way: the earlier archive stays as it was, and no part of the new one.
    const std::string full = "/private/var/mobile/tmp/com.example.lumarc/zip/full";
    MountedFolder disk(host(full), "size=1m,mode=0755");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
    const auto small = put("Small", "Music/F01/S.mp3", "small song");
    ASSERT_TRUE(writeMediaFileArchive({small}, full + "/LumarcFiles.zip").written());
    const std::string before = readHost(host(full + "/LumarcFiles.zip"));
    foundation::NSLogCapture log;
    const auto result = writeMediaFileArchive({small, item}, full + "/LumarcFiles.zip");
    EXPECT_TRUE(result.created);
    EXPECT_FALSE(result.closed);
    EXPECT_EQ(result.failedTitles, std::vector<std::string>{"Song"});
    EXPECT_TRUE(log.contains("Error closing zip archive"));
    EXPECT_TRUE(readHost(host(full + "/LumarcFiles.zip")) == before);
    EXPECT_EQ(folderNames(host(full)), std::vector<std::string>{"LumarcFiles.zip"});
    EXPECT_EQ(archiveEntries(host(full + "/LumarcFiles.zip")), (Entries{{"Small.mp3", "small song"}}));
}

}  // namespace
