#include "musiclibrary/ML3MusicLibrary.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "ArtworkFiles.h"
#include "musiclibrary/ArtworkStore.h"
#include "BestArtworkTokens.h"
#include "LibraryDatabase.h"
#include "Selectors.h"
#include "foundation/NSLog.h"
#include "foundation/Runtime.h"
#include "graphics/UIImage.h"
#include "musiclibrary/LibraryLayout.h"

namespace musiclibrary {

namespace {

using detail::LibraryDatabase;

constexpr std::string_view kHasArtwork = "hasArtworkForCacheID:ensureArtworkFileExists:";
constexpr std::string_view kArtworkData = "artworkDataForCacheID:formatID:";
constexpr std::string_view kInsert = "insertArtworkWithImageData:forCacheID:";
constexpr std::string_view kInsertFormat = "insertArtworkWithImageData:forCacheID:forFormatID:";
constexpr std::string_view kImport = "importOriginalArtworkFromImageData:withArtworkToken:artworkType:sourceType:mediaType:";
constexpr std::string_view kExecuteSQL = "executeSQL:";
constexpr std::string_view kDeleteCacheID = "deleteArtworkForCacheID:";
constexpr std::string_view kDeleteWithToken = "deleteArtworkWithToken:";
constexpr std::string_view kDeleteToken = "deleteArtworkToken:";

std::string operationName(std::string_view selector) { return "-[ML3MusicLibrary " + std::string(selector) + "]"; }

bool classAvailable() { return foundation::NSClassFromString(ML3MusicLibrary::kClassName).has_value(); }

// A cache id as longLongValue reads it: leading blanks, a sign, digits; none for 0 or no number.
std::optional<std::string> parseCacheID(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    unsigned long long value = 0;
    bool any = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        any = true;
        const unsigned digit = static_cast<unsigned>(text[at] - '0');
        if (value > (9223372036854775807ull - digit) / 10) {
            value = 9223372036854775807ull;  // longLongValue saturates
        } else {
            value = value * 10 + digit;
        }
    }
    if (!any || value == 0) return std::nullopt;
    return (negative ? "-" : "") + std::to_string(value);
}

bool decodes(const foundation::NSData& data) { return graphics::UIImage::imageWithData(data) != nullptr; }

bool atLeast84() {
    const LibraryEra era = libraryEraForSystemVersion(currentSystemVersion());
    return era == LibraryEra::EightFour || era == LibraryEra::Nine;
}

bool hasTable(LibraryDatabase& db, std::string_view table) {
    auto s = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!s) return false;
    s->bind(1, table);
    return s->step();
}

// Paths named by the token's artwork rows that no other row names: the files a deletion may remove.
bool removablePathsOfToken(LibraryDatabase& db, std::string_view token, std::vector<std::string>* paths) {
    auto s = db.prepare(
        "SELECT DISTINCT relative_path FROM artwork a WHERE artwork_token = ?1 AND relative_path <> '' "
        "AND NOT EXISTS (SELECT 1 FROM artwork b WHERE b.relative_path = a.relative_path AND b.artwork_token <> ?1)");
    if (!s) return false;
    s->bind(1, token);
    while (s->step()) paths->push_back(s->text(0));
    return s->ok();
}

bool runBound(LibraryDatabase& db, std::string_view sql, std::string_view value) {
    auto s = db.prepare(sql);
    if (!s) return false;
    s->bind(1, value);
    return s->run();
}

}  // namespace

// ---- creation and answers ---------------------------------------------------------------------------

std::shared_ptr<ML3MusicLibrary> ML3MusicLibrary::initWithPath(std::string_view databasePath) {
    if (!classAvailable()) return nullptr;
    if (!detail::selectorAvailable(kClassName, "initWithPath:")) {
        detail::logUnrecognizedSelector(kClassName, "initWithPath:");
        return nullptr;
    }
    return std::make_shared<ML3MusicLibrary>(std::string(databasePath), true);
}

std::shared_ptr<ML3MusicLibrary> ML3MusicLibrary::initWithPathEnableWrites(std::string_view databasePath,
                                                                           bool enableWrites) {
    if (!classAvailable()) return nullptr;
    if (!detail::selectorAvailable(kClassName, "initWithPath:enableWrites:")) {
        detail::logUnrecognizedSelector(kClassName, "initWithPath:enableWrites:");
        return nullptr;
    }
    return std::make_shared<ML3MusicLibrary>(std::string(databasePath), enableWrites);
}

bool ML3MusicLibrary::respondsToSelector(std::string_view selector) const { return instancesRespondToSelector(selector); }

bool ML3MusicLibrary::instancesRespondToSelector(std::string_view selector) {
    return detail::selectorAvailable(kClassName, selector);
}

bool ML3MusicLibrary::answers(std::string_view selector) const {
    if (detail::selectorAvailable(kClassName, selector)) return true;
    detail::logUnrecognizedSelector(kClassName, selector);
    return false;
}

bool ML3MusicLibrary::canWrite(std::string_view selector) const {
    if (!answers(selector)) return false;
    if (writes_) return true;
    foundation::NSLog("%s: the library was opened without writes", operationName(selector));
    return false;
}

std::string ML3MusicLibrary::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<ML3MusicLibrary: %p>", static_cast<const void*>(this));
    return text;
}

ML3MusicLibrary::ScopedHiddenSelectors::ScopedHiddenSelectors(std::initializer_list<std::string_view> selectors) {
    for (auto s : selectors) {
        selectors_.emplace_back(s);
        detail::hideSelector(s);
    }
}

ML3MusicLibrary::ScopedHiddenSelectors::~ScopedHiddenSelectors() {
    for (const auto& s : selectors_) detail::unhideSelector(s);
}

// ---- cache-id era -----------------------------------------------------------------------------------

bool ML3MusicLibrary::hasArtworkForCacheIDEnsureArtworkFileExists(std::string_view cacheID, bool ensureFileExists) const {
    if (!answers(kHasArtwork)) return false;
    const auto id = parseCacheID(cacheID);
    if (!id) return false;
    auto db = LibraryDatabase::open(path_, operationName(kHasArtwork));
    if (!db) return false;
    auto s = db->prepare(
        "SELECT count(*), count(d.cache_id) FROM artwork_info i LEFT JOIN artwork_data d "
        "ON d.cache_id = i.cache_id AND d.format_id = i.format_id "
        "AND length(d.data) >= COALESCE(i.offset, 0) + COALESCE(i.length, 0) WHERE i.cache_id = ?");
    if (!s) return false;
    s->bind(1, *id);
    if (!s->step()) return false;
    return s->integer(0) > 0 && (!ensureFileExists || s->integer(1) > 0);
}

std::optional<foundation::NSData> ML3MusicLibrary::artworkDataForCacheIDFormatID(std::string_view cacheID,
                                                                                 std::uint32_t formatID) const {
    if (!answers(kArtworkData)) return std::nullopt;
    const auto id = parseCacheID(cacheID);
    if (!id) return std::nullopt;
    auto db = LibraryDatabase::open(path_, operationName(kArtworkData));
    if (!db) return std::nullopt;
    auto s = db->prepare(
        "SELECT d.data, COALESCE(i.offset, 0), COALESCE(i.length, length(d.data)) FROM artwork_info i "
        "JOIN artwork_data d ON d.cache_id = i.cache_id AND d.format_id = i.format_id "
        "WHERE i.cache_id = ? AND i.format_id = ?");
    if (!s) return std::nullopt;
    s->bind(1, *id).bind(2, static_cast<std::int64_t>(formatID));
    if (!s->step()) return std::nullopt;
    const auto bytes = s->blob(0);
    const std::int64_t offset = s->integer(1), length = s->integer(2);
    if (offset < 0 || length < 0 || static_cast<std::uint64_t>(offset + length) > bytes.size()) return std::nullopt;
    return foundation::NSData(bytes.begin() + offset, bytes.begin() + offset + length);
}

namespace {
bool storeFormats(const std::string& path, std::string_view selector, const foundation::NSData& image,
                  std::string_view cacheID, const std::vector<std::uint32_t>& formats) {
    const auto id = parseCacheID(cacheID);
    if (!id) {
        foundation::NSLog("%s: no cache id in \"%s\"", operationName(selector), std::string(cacheID));
        return false;
    }
    if (!decodes(image)) {
        foundation::NSLog("%s: the image data does not decode", operationName(selector));
        return false;
    }
    auto db = LibraryDatabase::open(path, operationName(selector));
    if (!db || !db->begin()) return false;
    if (!db->execute(kArtworkDataTableSQL)) return false;
    auto info = db->prepare(
        "INSERT OR REPLACE INTO artwork_info (cache_id, format_id, length, offset, extra_length) VALUES (?, ?, ?, 0, 0)");
    auto data = db->prepare("INSERT OR REPLACE INTO artwork_data (cache_id, format_id, data) VALUES (?, ?, ?)");
    if (!info || !data) return false;
    for (std::uint32_t format : formats) {
        info->reset();
        info->bind(1, *id).bind(2, static_cast<std::int64_t>(format)).bind(3, static_cast<std::int64_t>(image.size()));
        data->reset();
        data->bind(1, *id).bind(2, static_cast<std::int64_t>(format)).bindBlob(3, image);
        if (!info->run() || !data->run()) return false;
    }
    return db->commit();
}
}  // namespace

bool ML3MusicLibrary::insertArtworkWithImageDataForCacheID(const foundation::NSData& imageData, std::string_view cacheID) {
    if (!canWrite(kInsert)) return false;
    return storeFormats(path_, kInsert, imageData, cacheID,
                        std::vector<std::uint32_t>(kArtworkFormatIDs.begin(), kArtworkFormatIDs.end()));
}

bool ML3MusicLibrary::insertArtworkWithImageDataForCacheIDForFormatID(const foundation::NSData& imageData,
                                                                      std::string_view cacheID, std::uint32_t formatID) {
    if (!canWrite(kInsertFormat)) return false;
    return storeFormats(path_, kInsertFormat, imageData, cacheID, {formatID});
}

bool ML3MusicLibrary::deleteArtworkForCacheID(std::string_view cacheID) {
    if (!canWrite(kDeleteCacheID)) return false;
    const auto id = parseCacheID(cacheID);
    if (!id) {
        foundation::NSLog("%s: no cache id in \"%s\"", operationName(kDeleteCacheID), std::string(cacheID));
        return false;
    }
    auto db = LibraryDatabase::open(path_, operationName(kDeleteCacheID));
    if (!db || !db->begin()) return false;
    if (!runBound(*db, "DELETE FROM artwork_info WHERE cache_id = ?", *id)) return false;
    if (hasTable(*db, kArtworkDataTable) && !runBound(*db, "DELETE FROM artwork_data WHERE cache_id = ?", *id))
        return false;
    return db->commit();
}

bool ML3MusicLibrary::executeSQL(std::string_view sql) {
    if (!canWrite(kExecuteSQL)) return false;
    auto db = LibraryDatabase::open(path_, operationName(kExecuteSQL));
    if (!db || !db->begin()) return false;
    if (!db->execute(sql)) return false;
    return db->commit();
}

// ---- token eras -------------------------------------------------------------------------------------

namespace {

// 8.0-8.3: an item's best token, picked from its source columns in the order cloud, sync, purchase,
// store, with that source's number; a WHERE clause follows.
constexpr std::string_view kBestTokenUpdate80 =
    "UPDATE item_artwork SET "
    "best_artwork_token = CASE WHEN cloud_artwork_token <> '' THEN cloud_artwork_token "
    "WHEN sync_artwork_token <> '' THEN sync_artwork_token "
    "WHEN purchase_history_artwork_token <> '' THEN purchase_history_artwork_token "
    "ELSE store_artwork_token END, "
    "best_artwork_source_type = CASE WHEN cloud_artwork_token <> '' THEN 1 WHEN sync_artwork_token <> '' THEN 2 "
    "WHEN purchase_history_artwork_token <> '' THEN 3 WHEN store_artwork_token <> '' THEN 4 ELSE 0 END ";
constexpr std::string_view kNamesToken80 =
    "?1 IN (cloud_artwork_token, sync_artwork_token, purchase_history_artwork_token, store_artwork_token)";
// The collection tables that cache their representative item's best token (8.0-8.3).
constexpr std::string_view kCachingCollections80[] = {"album", "album_artist", "item_artist", "genre"};

// The collections' cached token taken again from their representative items, where condition holds.
std::string cachedTokenUpdate80(std::string_view table, std::string_view condition) {
    const std::string t(table);
    return "UPDATE " + t + " SET representative_item_artwork_token = COALESCE((SELECT best_artwork_token FROM "
           "item_artwork WHERE item_pid = " + t + ".representative_item_pid), '') WHERE " + std::string(condition);
}

// 8.0-8.3: an import works out again the best token of every item whose source columns name the
// token, and the token that the collections those items stand for cache from them.
bool refreshBestTokensOfImport80(LibraryDatabase& db, std::string_view token) {
    if (!runBound(db, std::string(kBestTokenUpdate80) + "WHERE " + std::string(kNamesToken80), token)) return false;
    const std::string standsFor =
        "representative_item_pid IN (SELECT item_pid FROM item_artwork WHERE " + std::string(kNamesToken80) + ")";
    for (const auto table : kCachingCollections80)
        if (!runBound(db, cachedTokenUpdate80(table, standsFor), token)) return false;
    return true;
}

}  // namespace

bool ML3MusicLibrary::importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(
    const foundation::NSData& imageData, std::string_view token, int artworkType, int sourceType, std::uint32_t) {
    if (!canWrite(kImport)) return false;
    const std::string op = operationName(kImport);
    if (token.empty()) {
        foundation::NSLog("%s: empty artwork token", op);
        return false;
    }
    if (!decodes(imageData)) {
        foundation::NSLog("%s: the image data does not decode", op);
        return false;
    }
    auto db = LibraryDatabase::open(path_, op);
    if (!db) return false;

    // The token's file keeps the name its rows already give it; a new token is named the library's way.
    std::string relativePath;
    {
        auto named = db->prepare("SELECT relative_path FROM artwork WHERE artwork_token = ? AND relative_path <> '' LIMIT 1");
        auto any = db->prepare("SELECT relative_path FROM artwork WHERE relative_path <> '' LIMIT 1");
        if (!named || !any) return false;
        named->bind(1, token);
        if (named->step()) {
            relativePath = named->text(0);
        } else {
            if (!named->ok()) return false;
            std::string extension(kArtworkExtension);
            if (any->step()) {
                const std::string sample = any->text(0);
                if (sample.size() < extension.size() ||
                    sample.compare(sample.size() - extension.size(), extension.size(), extension) != 0)
                    extension.clear();
            }
            relativePath = artworkRelativePathForToken(token, extension);
        }
    }
    const auto target = detail::originalDevicePath(relativePath);
    if (!target) {
        foundation::NSLog("%s: the artwork path %s names no file of the store", op, relativePath);
        return false;
    }
    detail::FileReplacement file;
    if (!file.prepare(*target, imageData)) return false;
    if (!db->begin()) return false;
    auto row = db->prepare(
        "INSERT OR REPLACE INTO artwork (artwork_token, artwork_source_type, relative_path, artwork_type) "
        "VALUES (?, ?, ?, ?)");
    if (!row) return false;
    row->bind(1, token).bind(2, static_cast<std::int64_t>(sourceType)).bind(3, relativePath).bind(4,
                                                                                                 static_cast<std::int64_t>(artworkType));
    if (!row->run()) return false;
    if (atLeast84()) {
        std::vector<detail::BestTokenKey> keys;
        if (!detail::bestTokenKeysOfToken(*db, std::string(token), &keys)) return false;
        const LibraryEra era = libraryEraForSystemVersion(currentSystemVersion());
        for (const auto& key : keys)
            if (!detail::refreshBestArtworkToken(*db, key, era)) return false;
    } else if (!refreshBestTokensOfImport80(*db, token)) {
        return false;
    }
    if (!file.install()) return false;
    if (!db->commit()) {
        file.undo();
        return false;
    }
    file.finish();
    removeArtworkCacheCopies(relativePath);
    return true;
}

bool ML3MusicLibrary::deleteArtworkWithToken(std::string_view token) {
    if (!canWrite(kDeleteWithToken)) return false;
    const std::string op = operationName(kDeleteWithToken);
    if (token.empty()) {
        foundation::NSLog("%s: empty artwork token", op);
        return false;
    }
    auto db = LibraryDatabase::open(path_, op);
    if (!db || !db->begin()) return false;
    std::vector<std::string> paths;
    if (!removablePathsOfToken(*db, token, &paths)) return false;
    std::vector<std::string> statements = {
        "DELETE FROM artwork WHERE artwork_token = ?1",
        "UPDATE item_artwork SET "
        "cloud_artwork_token = CASE WHEN cloud_artwork_token = ?1 THEN '' ELSE cloud_artwork_token END, "
        "sync_artwork_token = CASE WHEN sync_artwork_token = ?1 THEN '' ELSE sync_artwork_token END, "
        "purchase_history_artwork_token = CASE WHEN purchase_history_artwork_token = ?1 THEN '' "
        "ELSE purchase_history_artwork_token END, "
        "store_artwork_token = CASE WHEN store_artwork_token = ?1 THEN '' ELSE store_artwork_token END "
        "WHERE " + std::string(kNamesToken80),
        std::string(kBestTokenUpdate80) + "WHERE best_artwork_token = ?1",
    };
    // Collections cache their representative item's best token.
    for (const auto table : kCachingCollections80)
        statements.push_back(cachedTokenUpdate80(table, "representative_item_artwork_token = ?1"));
    statements.push_back("UPDATE album_artist SET artist_artwork_token = '' WHERE artist_artwork_token = ?1");
    statements.push_back("UPDATE item_artist SET artist_artwork_token = '' WHERE artist_artwork_token = ?1");
    for (const auto& sql : statements)
        if (!runBound(*db, sql, token)) return false;
    if (!db->commit()) return false;
    for (const auto& path : paths) detail::removeArtworkFiles(path);
    return true;
}

bool ML3MusicLibrary::deleteArtworkToken(std::string_view token) {
    if (!canWrite(kDeleteToken)) return false;
    const std::string op = operationName(kDeleteToken);
    if (token.empty()) {
        foundation::NSLog("%s: empty artwork token", op);
        return false;
    }
    auto db = LibraryDatabase::open(path_, op);
    if (!db || !db->begin()) return false;
    std::vector<std::string> paths;
    std::vector<detail::BestTokenKey> keys;
    if (!removablePathsOfToken(*db, token, &paths) || !detail::bestTokenKeysOfToken(*db, std::string(token), &keys))
        return false;
    if (!runBound(*db, "DELETE FROM artwork WHERE artwork_token = ?", token) ||
        !runBound(*db, "DELETE FROM artwork_token WHERE artwork_token = ?", token))
        return false;
    const LibraryEra era = libraryEraForSystemVersion(currentSystemVersion());
    for (const auto& key : keys)
        if (!detail::refreshBestArtworkToken(*db, key, era)) return false;
    if (!db->commit()) return false;
    for (const auto& path : paths) detail::removeArtworkFiles(path);
    return true;
}

}  // namespace musiclibrary
