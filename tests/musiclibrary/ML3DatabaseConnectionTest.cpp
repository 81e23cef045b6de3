// ML3DatabaseConnection: open, updates that the next reader sees, the raw handle, and failures.

#include "musiclibrary/ML3DatabaseConnection.h"

#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "foundation/NSLog.h"

namespace musiclibrary::testing {
namespace {

TEST(ML3DatabaseConnection, ExistsFrom70On) {
    {
        testsupport::TestDeviceRoot device("6.1");
        EXPECT_EQ(ML3DatabaseConnection::initWithDatabasePath(kDatabase), nullptr);
    }
    testsupport::TestDeviceRoot device("7.0");
    auto connection = ML3DatabaseConnection::initWithDatabasePath(kDatabase);
    ASSERT_NE(connection, nullptr);
    for (const char* selector : {"initWithDatabasePath:", "open", "executeUpdate:", "_sqliteHandle"})
        EXPECT_TRUE(connection->respondsToSelector(selector)) << selector;
    EXPECT_EQ(connection->description().rfind("<ML3DatabaseConnection: 0x", 0), 0u);
}

TEST(ML3DatabaseConnection, UpdatesAreSeenByTheNextReaderAndTheHandleIsTheConnection) {
    LibraryFixture fixture("8.3");
    auto connection = ML3DatabaseConnection::initWithDatabasePath(kDatabase);
    EXPECT_EQ(connection->_sqliteHandle(), nullptr) << "no handle before open";
    ASSERT_TRUE(connection->open());
    ASSERT_TRUE(connection->open()) << "a second open keeps the connection";
    ASSERT_NE(connection->_sqliteHandle(), nullptr);

    const std::string album = std::to_string(fixture.library().albums[1].pid);
    const std::string update = "UPDATE album SET representative_item_artwork_token='393030313530393833' WHERE "
                               "(representative_item_artwork_token='' OR representative_item_artwork_token IS NULL) "
                               "AND album_pid=" + album;
    ASSERT_TRUE(connection->executeUpdate(update));
    EXPECT_EQ(fixture.value("SELECT representative_item_artwork_token FROM album WHERE album_pid=" + album),
              "393030313530393833");

    // The raw handle prepares and steps like any SQLite connection.
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection->_sqliteHandle(),
                                 "UPDATE artwork SET artwork_source_type=3 WHERE artwork_source_type=0", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
}

TEST(ML3DatabaseConnection, FailuresAreLoggedAndChangeNothing) {
    LibraryFixture fixture("9.3");
    foundation::NSLogCapture log;
    {
        auto connection = ML3DatabaseConnection::initWithDatabasePath(kDatabase);
        EXPECT_FALSE(connection->executeUpdate("UPDATE album SET album = 'x'")) << "not open yet";
        ASSERT_TRUE(connection->open());
        EXPECT_FALSE(connection->executeUpdate("UPDATE no_such_table SET x = 1"));
        EXPECT_FALSE(connection->executeUpdate("THIS IS NOT SQL"));
        // Statements run as one: the second's failure undoes the first.
        EXPECT_FALSE(connection->executeUpdate("UPDATE album SET album = 'changed'; UPDATE no_such_table SET x = 1"));
        EXPECT_EQ(fixture.count("SELECT count(*) FROM album WHERE album = 'changed'"), 0);
    }
    EXPECT_TRUE(log.contains("no_such_table"));

    std::filesystem::remove(fixture.databaseHostPath());
    auto missing = ML3DatabaseConnection::initWithDatabasePath(kDatabase);
    EXPECT_FALSE(missing->open());
    EXPECT_EQ(missing->_sqliteHandle(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(fixture.databaseHostPath())) << "open creates no database";

    const std::string foreignText = "not a database";
    std::FILE* f = std::fopen(fixture.databaseHostPath().c_str(), "wb");
    std::fputs(foreignText.c_str(), f);
    std::fclose(f);
    auto foreign = ML3DatabaseConnection::initWithDatabasePath(kDatabase);
    EXPECT_FALSE(foreign->open());
    EXPECT_EQ(foreign->_sqliteHandle(), nullptr);
    EXPECT_EQ(fileBytes(fixture.databaseHostPath()), foundation::NSData(foreignText.begin(), foreignText.end()));
}

// A verdict of soundness lasts only while the files stay as they were: damage after a good update is
// found before the next connection is handed out, and its file is left as the damage left it.
TEST(ML3DatabaseConnection, ADamagedDatabaseIsNotOpenedEvenAfterAGoodUpdate) {
    for (const char* version : {"7.1", "9.3"}) {
        SCOPED_TRACE(version);
        LibraryFixture fixture(version);
        {
            auto connection = ML3DatabaseConnection::initWithDatabasePath(kDatabase);
            ASSERT_TRUE(connection->open());
            ASSERT_TRUE(connection->executeUpdate("UPDATE album SET user_rating = 60"));
        }
        damageIndexPage(fixture, "genre");
        const auto damaged = fileBytes(fixture.databaseHostPath());
        foundation::NSLogCapture log;
        auto connection = ML3DatabaseConnection::initWithDatabasePath(kDatabase);
        EXPECT_FALSE(connection->open());
        EXPECT_EQ(connection->_sqliteHandle(), nullptr);
        EXPECT_TRUE(log.contains("damaged"));
        connection.reset();
        EXPECT_EQ(fileBytes(fixture.databaseHostPath()), damaged);

        // Cut short by one byte: not even opened for the check.
        std::filesystem::resize_file(fixture.databaseHostPath(), damaged->size() - 1);
        EXPECT_FALSE(ML3DatabaseConnection::initWithDatabasePath(kDatabase)->open());
        EXPECT_EQ(std::filesystem::file_size(fixture.databaseHostPath()), damaged->size() - 1);
    }
}

}  // namespace
}  // namespace musiclibrary::testing
