// The library layer's verdict that the database is sound: checked once, kept across the framework's own
// connections (which create and delete the write-ahead log), checked again after a change from outside.

#include <gtest/gtest.h>

#include <functional>

#include "LibraryDatabase.h"
#include "LibraryFixture.h"
#include "musiclibrary/ML3DatabaseConnection.h"
#include "musiclibrary/ML3MusicLibrary.h"

namespace musiclibrary::testing {
namespace {

struct Writer {
    const char* version;
    const char* name;
    std::function<bool(const std::string& sql)> write;
};

bool writeThroughConnection(const std::string& sql) {
    auto connection = ML3DatabaseConnection::initWithDatabasePath(kDatabase);
    return connection && connection->open() && connection->executeUpdate(sql);
}

bool writeThroughLibrary(const std::string& sql) {
    auto library = ML3MusicLibrary::initWithPathEnableWrites(kDatabase, true);
    return library && library->executeSQL(sql);
}

const Writer kWriters[] = {
    {"7.1", "ML3DatabaseConnection", writeThroughConnection},
    {"9.3", "ML3DatabaseConnection", writeThroughConnection},
    {"6.1", "ML3MusicLibrary executeSQL", writeThroughLibrary},
};

TEST(IntegrityVerdict, ASecondWriteDoesNotCheckAgainButAChangeFromOutsideDoes) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(std::string(writer.version) + " " + writer.name);
        LibraryFixture fixture(writer.version);
        const auto checks = [] { return detail::integrityChecksForTesting(); };

        const auto before = checks();
        ASSERT_TRUE(writer.write("UPDATE album SET user_rating = 20"));
        EXPECT_EQ(checks(), before + 1) << "the first write checks";

        // A reader's connection of its own makes the log come and go, as the product's queries do.
        EXPECT_EQ(fixture.count("SELECT count(*) FROM album WHERE user_rating = 20"),
                  fixture.count("SELECT count(*) FROM album"));
        ASSERT_TRUE(writer.write("UPDATE album SET user_rating = 40"));
        ASSERT_TRUE(writer.write("UPDATE album SET user_rating = 60"));
        EXPECT_EQ(checks(), before + 1) << "later writes keep the verdict";

        // Another process writes the same number of bytes in place: the next write checks again.
        fixture.execute("UPDATE album SET user_rating = 80");
        ASSERT_TRUE(writer.write("UPDATE album SET user_rating = 100"));
        EXPECT_EQ(checks(), before + 2) << "a change from outside is checked";
        ASSERT_TRUE(writer.write("UPDATE album SET user_rating = 20"));
        EXPECT_EQ(checks(), before + 2);
    }
}

}  // namespace
}  // namespace musiclibrary::testing
