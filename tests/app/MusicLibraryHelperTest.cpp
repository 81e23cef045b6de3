// The music-library helper: its paths and sizes, the library object per system version, the cloud
// setting, and the SQL runners' answers, alerts and log lines on good and bad input.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/AppTestSupport.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"

namespace apptest {
namespace {

using lumarc::MusicLibraryHelper;

class MusicLibraryHelperTest : public AppTest {};

TEST_F(MusicLibraryHelperTest, PathsAndThumbnailSizes) {
    EXPECT_EQ(MusicLibraryHelper::getMusicLibraryPath(), "/User/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb");
    EXPECT_EQ(MusicLibraryHelper::getArtworkPath(), "/private/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals");
    const std::vector<std::string> sizes = {"96x96",   "100x100", "120x120", "144x144", "256x256",
                                            "260x260", "270x270", "296x296", "320x320", "354x354",
                                            "371x371", "480x480", "531x531"};
    EXPECT_EQ(MusicLibraryHelper::thumbnailSizes(), sizes);
    EXPECT_EQ(&MusicLibraryHelper::thumbnailSizes(), &MusicLibraryHelper::thumbnailSizes());
    EXPECT_EQ(&MusicLibraryHelper::sharedInstance(), &MusicLibraryHelper::sharedInstance());
}

TEST_F(MusicLibraryHelperTest, OpensTheLibraryByTheInitialiserOfTheSystemVersion) {
    // Each version answers only its own initialiser (initWithPath:enableWrites: below 6.9), so a wrong
    // choice gives no object and an "unrecognized selector" line.
    for (const char* version : {"6.1", "7.0", "8.4", "9.3"}) {
        SCOPED_TRACE(version);
        useLibrary(version);
        foundation::NSLogCapture log;
        auto first = MusicLibraryHelper::openMusicLibraryShared();
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->writesEnabled());
        EXPECT_EQ(first->databasePath(), MusicLibraryHelper::getMusicLibraryPath());
        EXPECT_EQ(MusicLibraryHelper::openMusicLibraryShared(), first) << "kept for the run";
        EXPECT_TRUE(log.messages().empty());
    }
}

TEST_F(MusicLibraryHelperTest, NoLibraryObjectWithoutTheFramework) {
    useLibrary("9.3");
    std::filesystem::remove(hostRoot() / "System/Library/PrivateFrameworks/MusicLibrary.framework/MusicLibrary");
    EXPECT_FALSE(MusicLibraryHelper::openMusicLibraryShared());
    ASSERT_TRUE(librarygen::installMusicLibraryFramework(hostRoot()));
    EXPECT_TRUE(MusicLibraryHelper::openMusicLibraryShared()) << "a missing object is not kept";
}

TEST_F(MusicLibraryHelperTest, CloudSettingNeedsTheFileTheKeyAndTrue) {
    useDevice("9.3");
    EXPECT_FALSE(MusicLibraryHelper::showClouldMusic()) << "no preference file";
    setCloudShown(true);
    EXPECT_TRUE(MusicLibraryHelper::showClouldMusic());
    setCloudShown(false);
    EXPECT_FALSE(MusicLibraryHelper::showClouldMusic());

    const auto file = hostPath("/User/Library/Preferences/com.apple.mobileipod.plist");
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(
        foundation::PlistValue::Dictionary{{"SomethingElse", true}}, file));
    EXPECT_FALSE(MusicLibraryHelper::showClouldMusic()) << "key missing";
    std::ofstream(file, std::ios::trunc) << "not a property list";
    EXPECT_FALSE(MusicLibraryHelper::showClouldMusic()) << "unreadable file";
}

TEST_F(MusicLibraryHelperTest, ExecuteQueryHandsOutAStatementOnItsOwnConnection) {
    useLibrary("8.4");
    auto statement = MusicLibraryHelper::executeQuery(std::string("SELECT count(*) FROM item"));
    ASSERT_TRUE(statement);
    ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(statement.get(), 0), static_cast<std::int64_t>(library().songs.size()));
    auto other = MusicLibraryHelper::executeQuery(std::string("SELECT 1"));
    ASSERT_TRUE(other);
    EXPECT_NE(sqlite3_db_handle(other.get()), sqlite3_db_handle(statement.get()));
}

TEST_F(MusicLibraryHelperTest, EmptyOrMissingQueryTextGivesNothingQuietly) {
    useLibrary("8.4");
    foundation::NSLogCapture log;
    EXPECT_FALSE(MusicLibraryHelper::executeQuery(std::string()));
    EXPECT_FALSE(MusicLibraryHelper::executeQuery(std::nullopt));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(frontAlertMessage());
}

TEST_F(MusicLibraryHelperTest, BadSqlShowsTheAlertAndLogsQueryAndMessage) {
    useLibrary("8.4");
    foundation::NSLogCapture log;
    EXPECT_FALSE(MusicLibraryHelper::executeQuery(std::string("SELECT FROM nowhere")));
    auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->title());
    EXPECT_EQ(alert->message(), "Query Error, check syslog!");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_FALSE(alert->delegate());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], "error executing query SELECT FROM nowhere: near \"FROM\": syntax error");
}

TEST_F(MusicLibraryHelperTest, MissingDatabaseIsLoggedAndNotCreated) {
    useDevice("8.4");
    foundation::NSLogCapture log;
    EXPECT_FALSE(MusicLibraryHelper::executeQuery(std::string("SELECT 1")));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0],
              "unsable to open libary at path: /User/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb");
    EXPECT_FALSE(std::filesystem::exists(hostPath(kDatabase)));
    EXPECT_FALSE(frontAlertMessage());
}

TEST_F(MusicLibraryHelperTest, FileThatIsNotADatabaseFailsAtPreparation) {
    useDevice("8.4");
    std::filesystem::create_directories(hostPath(kDatabase).parent_path());
    std::ofstream(hostPath(kDatabase)) << "this is not a database, just some text that is long enough";
    foundation::NSLogCapture log;
    EXPECT_FALSE(MusicLibraryHelper::executeQuery(std::string("SELECT 1 FROM item")));
    EXPECT_EQ(frontAlertMessage(), "Query Error, check syslog!");
    EXPECT_TRUE(log.contains("error executing query SELECT 1 FROM item: file is not a database"));
}

TEST_F(MusicLibraryHelperTest, ExecuteUpdateQueryAnswersWhetherTheStatementRanToItsEnd) {
    useLibrary("8.4");
    const auto& song = library().songs.front();
    EXPECT_TRUE(MusicLibraryHelper::executeUpdateQuery("UPDATE item_extra SET title = 'Changed' WHERE item_pid = " +
                                                       std::to_string(song.pid)));
    auto statement = MusicLibraryHelper::executeQuery("SELECT title FROM item_extra WHERE item_pid = " +
                                                      std::to_string(song.pid));
    ASSERT_TRUE(statement);
    ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)), "Changed");
    statement.reset();

    EXPECT_FALSE(MusicLibraryHelper::executeUpdateQuery("UPDATE nowhere SET x = 1"));
    // A statement that prepares but fails when run was refused: it is not reported done.
    int changes = -1;
    EXPECT_FALSE(MusicLibraryHelper::executeUpdateQuery("INSERT INTO item (item_pid) VALUES (?1)", {song.pid}, &changes));
    EXPECT_EQ(changes, 0);

    // Values are bound in order; the rows changed are counted.
    EXPECT_TRUE(MusicLibraryHelper::executeUpdateQuery("UPDATE item_extra SET title = ?1 WHERE item_pid = ?2",
                                                       {std::string("It's bound"), song.pid}, &changes));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(MusicLibraryHelper::executeUpdateQuery("UPDATE item_extra SET title = ?1 WHERE item_pid = ?2",
                                                       {std::string("x"), std::int64_t{0}}, &changes));
    EXPECT_EQ(changes, 0);
    statement = MusicLibraryHelper::executeQuery("SELECT title FROM item_extra WHERE item_pid = " +
                                                 std::to_string(song.pid));
    ASSERT_TRUE(statement);
    ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)), "It's bound");
}

TEST_F(MusicLibraryHelperTest, ExecuteUpdateQueryWithoutAConnectionIsNo) {
    useLibrary("6.1");  // the framework's connection class does not answer below 7.0
    EXPECT_FALSE(MusicLibraryHelper::executeUpdateQuery("UPDATE item_extra SET title = 'x'"));
    useDevice("8.4");  // no database to open
    EXPECT_FALSE(MusicLibraryHelper::executeUpdateQuery("UPDATE item_extra SET title = 'x'"));
}

TEST_F(MusicLibraryHelperTest, SimulatorLibraryPathOnlyWhenTheFolderExists) {
    useDevice("9.3");
    EXPECT_FALSE(MusicLibraryHelper::getSimulatorMusicLibraryPath());
    std::filesystem::create_directories(hostPath("/var/mobile") / "Music/Media/iTunes_Control/iTunes");
    EXPECT_EQ(MusicLibraryHelper::getSimulatorMusicLibraryPath(), "/var/mobile/Music/Media/iTunes_Control/iTunes/");
}

}  // namespace
}  // namespace apptest
