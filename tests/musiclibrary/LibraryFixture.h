#pragma once
// A test device of one system version with a small generated music library, made the current device
// root; plus direct SQLite access to its database for checking what the framework wrote.

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NSData.h"
#include "librarygen/LibraryGenerator.h"
#include "support/TestDeviceRoot.h"

namespace musiclibrary::testing {

inline constexpr const char* kDatabase = "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb";

class LibraryFixture {
public:
    explicit LibraryFixture(const std::string& version);
    LibraryFixture(const std::string& version, const librarygen::LibraryOptions& options);

    const librarygen::GeneratedLibrary& library() const { return library_; }
    std::filesystem::path host(const std::string& devicePath) const { return device_.hostPath(devicePath); }
    std::filesystem::path databaseHostPath() const { return host(kDatabase); }
    std::filesystem::path originalHostPath(const std::string& relativePath) const;

    // The rows of a query, every column as text (none for NULL); fails the test on an SQL error.
    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql) const;
    // The first column of the first row, or none.
    std::optional<std::string> value(const std::string& sql) const;
    long long count(const std::string& sql) const;
    void execute(const std::string& sql) const;

private:
    testsupport::TestDeviceRoot device_;
    librarygen::GeneratedLibrary library_;
};

// A small decodable PNG, and a different one.
foundation::NSData pngImage(unsigned rgb = 0x3366CC, int pixels = 6);
// Bytes of a file, or none.
std::optional<foundation::NSData> fileBytes(const std::filesystem::path& path);
// SQL text literal.
std::string quoted(const std::string& text);

// Damage SQLite's own reads need not notice: the last bytes of the first page of the table's first
// index (where its cells lie) overwritten, as a failing disk might. The file keeps its size.
void damageIndexPage(const LibraryFixture& fixture, const std::string& table);

}  // namespace musiclibrary::testing
