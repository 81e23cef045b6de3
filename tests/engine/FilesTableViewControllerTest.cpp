// The file browser: its listing rules, sections, taps, deletion and the stack of browsers to a folder.

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DelvoEngine/FilesTableViewControllerListing.h"
#include "foundation/NSFileManager.h"
#include "support/TestDeviceRoot.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kAccepted = {"mp3", "m4a", "app"};

class FilesListingTest : public ::testing::Test {
protected:
    void file(const std::string& devicePath, const std::string& contents = "data") {
        auto host = device_.hostRoot() / devicePath.substr(1);
        fs::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << contents;
    }
    void folder(const std::string& devicePath) { fs::create_directories(device_.hostRoot() / devicePath.substr(1)); }
    void link(const std::string& target, const std::string& devicePath) {
        auto host = device_.hostRoot() / devicePath.substr(1);
        fs::create_directories(host.parent_path());
        fs::create_symlink(target, host);
    }
    delvo::FilesListing list(const std::string& path, const std::function<bool(const std::string&)>& extraCheck = {}) {
        return delvo::makeFilesListing(foundation::NSFileManager(), path, kAccepted, extraCheck);
    }

    testsupport::TestDeviceRoot device_;
};

TEST_F(FilesListingTest, FoldersCountByWhatOneLevelBelowHolds) {
    folder("/t");
    file("/t/Others/readme.txt");          // only other kinds: left out
    folder("/t/Nested/Empty");             // an empty sub-folder counts, unlooked into
    file("/t/Deep/a/b/song.mp3");          // one level below is a folder: shown
    file("/t/One/song.mp3");               // one accepted file: shown
    folder("/t/Nothing");                  // empty: left out
    file("/t/Hidden/.song.mp3");           // hidden names count too
    EXPECT_EQ(list("/t").files, (std::vector<std::string>{"Deep", "Hidden", "Nested", "One"}));
}

TEST_F(FilesListingTest, ExtensionsAreComparedInLowerCaseAndFilesAskExtraCheck) {
    file("/t/LOUD.MP3");
    file("/t/quiet.m4a");
    file("/t/Tool.app");                   // a file named .app is accepted, then asked
    file("/t/notes.txt");
    file("/t/.hidden.mp3");
    std::vector<std::string> asked;
    auto listing = list("/t", [&](const std::string& p) {
        asked.push_back(p);
        return p != "/t/quiet.m4a";
    });
    EXPECT_EQ(listing.files, (std::vector<std::string>{".hidden.mp3", "LOUD.MP3", "Tool.app"}));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/t/.hidden.mp3", "/t/LOUD.MP3", "/t/Tool.app", "/t/quiet.m4a"}));
}

TEST_F(FilesListingTest, LinksCountByTheirOwnTypeAndTheDestinationTheyStore) {
    file("/music/song.mp3");
    folder("/empty");
    link("/music", "/t/ToMusic");                 // to a folder with content: shown
    link("/music/song.mp3", "/t/ToSong.mp3");     // to a file: listed as a folder, so left out
    link("/empty", "/t/ToEmpty");                 // to an empty folder: left out
    link("/missing", "/t/Dangling");              // to nothing: left out
    link("../music", "/t/Relative");              // a stored relative destination names no device path
    link("/nowhere", "/t/Holder/dangling");       // a link below counts whatever it leads to
    auto listing = list("/t", [](const std::string&) { return true; });
    EXPECT_EQ(listing.files, (std::vector<std::string>{"Holder", "ToMusic"}));
    ASSERT_TRUE(listing.identities.count("ToMusic"));
    EXPECT_EQ(listing.identities.at("ToMusic").type, static_cast<mode_t>(S_IFLNK));
}

TEST_F(FilesListingTest, SectionsGroupDigitsUnderHashAndLettersWithoutCase) {
    for (const char* name : {"/t/1st.mp3", "/t/9lives.mp3", "/t/alpha.mp3", "/t/Apple.mp3", "/t/beta.mp3", "/t/Zed.mp3"}) file(name);
    auto listing = list("/t");
    EXPECT_EQ(listing.files, (std::vector<std::string>{"1st.mp3", "9lives.mp3", "alpha.mp3", "Apple.mp3", "beta.mp3", "Zed.mp3"}));
    EXPECT_EQ(listing.sectionsSorted, (std::vector<std::string>{"#", "A", "B", "Z"}));
    EXPECT_EQ(listing.sections, (std::map<std::string, std::int64_t>{{"#", 2}, {"A", 2}, {"B", 1}, {"Z", 1}}));
}

TEST_F(FilesListingTest, AFolderThatCannotBeListedGivesNothing) {
    file("/t/plain.mp3");
    EXPECT_TRUE(list("/t/plain.mp3").files.empty());
    EXPECT_TRUE(list("/no/such").files.empty());
    EXPECT_TRUE(list("relative").files.empty());
}

}  // namespace
