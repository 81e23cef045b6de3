#include "LibraryFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "graphics/UIImage.h"
#include "librarygen/CoverArt.h"

namespace musiclibrary::testing {

LibraryFixture::LibraryFixture(const std::string& version)
    : LibraryFixture(version, librarygen::fixtureLibraryOptions(*librarygen::SystemVersion::parse(version))) {}

LibraryFixture::LibraryFixture(const std::string& version, const librarygen::LibraryOptions& options)
    : device_(version) {
    std::string error;
    auto lib = librarygen::generateLibrary(device_.hostRoot(), options, &error);
    if (!lib) throw std::runtime_error("cannot generate the library: " + error);
    library_ = std::move(*lib);
}

std::filesystem::path LibraryFixture::originalHostPath(const std::string& relativePath) const {
    return host("/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals/" + relativePath);
}

std::vector<std::vector<std::optional<std::string>>> LibraryFixture::rows(const std::string& sql) const {
    std::vector<std::vector<std::optional<std::string>>> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(databaseHostPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    } else {
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::optional<std::string>> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char* t = sqlite3_column_text(s, i);
                row.push_back(t ? std::optional<std::string>(reinterpret_cast<const char*>(t)) : std::nullopt);
            }
            out.push_back(std::move(row));
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

std::optional<std::string> LibraryFixture::value(const std::string& sql) const {
    auto r = rows(sql);
    return r.empty() || r[0].empty() ? std::nullopt : r[0][0];
}

long long LibraryFixture::count(const std::string& sql) const { return std::stoll(value(sql).value_or("0")); }

void LibraryFixture::execute(const std::string& sql) const {
    sqlite3* db = nullptr;
    sqlite3_open_v2(databaseHostPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) ADD_FAILURE() << message << " in " << sql;
    sqlite3_free(message);
    sqlite3_close(db);
}

foundation::NSData pngImage(unsigned rgb, int pixels) {
    auto jpeg = librarygen::coverArtJpeg("", rgb, pixels, false);
    auto png = graphics::UIImagePNGRepresentation(graphics::UIImage::imageWithData(*jpeg));
    EXPECT_TRUE(png);
    return png.value_or(foundation::NSData{});
}

std::optional<foundation::NSData> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return foundation::NSData(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

void damageIndexPage(const LibraryFixture& fixture, const std::string& table) {
    const auto root = fixture.value("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = " +
                                    quoted(table) + " ORDER BY name LIMIT 1");
    const auto pageSize = fixture.value("PRAGMA page_size");
    ASSERT_TRUE(root && pageSize) << "no index on " << table;
    const long long page = std::stoll(*root), size = std::stoll(*pageSize);
    std::fstream file(fixture.databaseHostPath(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(page * size - 48);
    for (int i = 0; i < 48; ++i) file.put(static_cast<char>(0xA5 ^ (i * 37)));
    ASSERT_TRUE(file.good());
}

}  // namespace musiclibrary::testing
