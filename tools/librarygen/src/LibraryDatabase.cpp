#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "LibraryContent.h"
#include "SqliteWriter.h"
#include "librarygen/LibrarySchema.h"
#include "musiclibrary/LibraryLayout.h"

namespace librarygen {

namespace {

using musiclibrary::LibraryEra;

std::string foldForSort(const std::string& s) {
    std::string out = s;
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Sort ranks (1-based) of names, for the *_order columns; the sections are the initial's bucket.
template <class Items, class Key>
std::unordered_map<std::int64_t, int> ranks(const Items& items, Key key) {
    std::vector<std::pair<std::string, std::int64_t>> sorted;
    sorted.reserve(items.size());
    for (const auto& item : items) sorted.emplace_back(foldForSort(key(item).second), key(item).first);
    std::sort(sorted.begin(), sorted.end());
    std::unordered_map<std::int64_t, int> out;
    for (std::size_t i = 0; i < sorted.size(); ++i) out[sorted[i].second] = static_cast<int>(i) + 1;
    return out;
}

int sectionOf(const std::string& name) {
    if (name.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[0])));
    return c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 27;
}

// The framework's check value is unknown; any stable non-NULL value does for the lists, which test
// only IS NOT NULL. SHA-1 over the fields it covers.
std::vector<std::uint8_t> integrityOf(const GeneratedSong& s, std::int64_t fileSize) {
    const std::string text = std::to_string(s.pid) + "|" + std::to_string(s.mediaType) + "|" + s.location + "|" +
                             std::to_string(fileSize);
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr);
    digest.resize(length);
    return digest;
}

class DatabaseWriter {
public:
    DatabaseWriter(SqliteWriter& db, const LibraryContent& content, const std::vector<std::vector<std::uint8_t>>& bytes)
        : db_(db), content_(content), lib_(content.library), era_(lib_.version.era()), cachedBytes_(bytes) {}

    bool run() {
        computeOrders();
        for (const auto& [id, path] : lib_.baseLocations)
            if (!db_.insert("base_location", SqlRow().set("base_location_id", id).set("path", path))) return false;
        for (std::size_t i = 0; i < lib_.songs.size(); ++i)
            if (!writeSong(lib_.songs[i], content_.fileSizes[i], static_cast<int>(i))) return false;
        for (const auto& a : lib_.albums)
            if (!writeAlbum(a)) return false;
        for (const auto& a : lib_.albumArtists)
            if (!writeArtist("album_artist", "album_artist_pid", "album_artist", a, true)) return false;
        for (const auto& a : lib_.itemArtists)
            if (!writeArtist("item_artist", "item_artist_pid", "item_artist", a, false)) return false;
        for (const auto& g : lib_.genres)
            if (!writeGenre(g)) return false;
        return writeArtwork();
    }

private:
    bool below8() const { return era_ == LibraryEra::Below7 || era_ == LibraryEra::Seven; }
    bool is80() const { return era_ == LibraryEra::EightZero; }
    bool atLeast84() const { return era_ == LibraryEra::EightFour || era_ == LibraryEra::Nine; }

    void computeOrders() {
        titleRank_ = ranks(lib_.songs, [](const GeneratedSong& s) { return std::make_pair(s.pid, s.title); });
        albumRank_ = ranks(lib_.albums, [](const GeneratedAlbum& a) { return std::make_pair(a.pid, a.name); });
        albumArtistRank_ =
            ranks(lib_.albumArtists, [](const GeneratedArtist& a) { return std::make_pair(a.pid, a.name); });
        itemArtistRank_ = ranks(lib_.itemArtists, [](const GeneratedArtist& a) { return std::make_pair(a.pid, a.name); });
        genreRank_ = ranks(lib_.genres, [](const GeneratedGenre& g) { return std::make_pair(g.id, g.name); });
    }

    static int rankOf(const std::unordered_map<std::int64_t, int>& r, std::int64_t pid) {
        auto f = r.find(pid);
        return f == r.end() ? 0 : f->second;
    }

    bool writeSong(const GeneratedSong& s, std::int64_t fileSize, int index) {
        const std::int64_t dateAdded = 420000000 + static_cast<std::int64_t>(index) * 61;
        const bool compilation = false;
        SqlRow item;
        item.set("item_pid", s.pid)
            .set("media_type", s.mediaType)
            .set("title_order", rankOf(titleRank_, s.pid))
            .set("title_order_section", sectionOf(s.title))
            .set("item_artist_pid", s.itemArtistPid)
            .set("item_artist_order", rankOf(itemArtistRank_, s.itemArtistPid))
            .set("album_pid", s.albumPid)
            .set("album_order", rankOf(albumRank_, s.albumPid))
            .set("album_artist_pid", s.albumArtistPid)
            .set("album_artist_order", rankOf(albumArtistRank_, s.albumArtistPid))
            .set("genre_id", s.genreId)
            .set("genre_order", rankOf(genreRank_, s.genreId))
            .set("disc_number", 1)
            .set("track_number", s.trackNumber)
            .set("base_location_id", s.baseLocationId);
        if (!(era_ == LibraryEra::Below7)) item.set("remote_location_id", s.remoteLocationId);
        if (atLeast84()) {
            // As the 8.4 upgrade sets them.
            item.set("keep_local", s.baseLocationId >= 300 ? 1 : 0)
                .set("in_my_library", s.inMyLibrary ? 1 : 0)
                .set("is_compilation", compilation ? 1 : 0)
                .set("date_added", dateAdded);
        }
        if (!db_.insert("item", item)) return false;

        SqlRow extra;
        extra.set("item_pid", s.pid)
            .set("title", s.title)
            .set("disc_count", 1)
            .set("total_time_ms", s.totalTimeMs)
            .set("year", s.year)
            .set("location", s.location)
            .set("file_size", fileSize)
            .set("date_modified", dateAdded)
            .set("media_kind", s.mediaKind)
            .set("content_rating", s.contentRating)
            .set("content_rating_level", s.contentRatingLevel)
            .set("genius_id", s.geniusId);
        if (s.hasIntegrity)
            extra.set("integrity", integrityOf(s, fileSize));
        else
            extra.setNull("integrity");
        if (below8()) extra.set("artwork_cache_id", s.cacheId);
        if (!atLeast84()) extra.set("is_compilation", compilation ? 1 : 0).set("date_created", dateAdded);
        if (era_ == LibraryEra::Below7) {
            // The wide 6.x item_extra also holds the playback and store columns.
            extra.set("duration", static_cast<std::int64_t>(s.totalTimeMs))
                .set("start_time_ms", s.startTimeMs)
                .set("stop_time_ms", s.stopTimeMs)
                .set("relative_volume", s.relativeVolume)
                .set("sample_rate", 44100.0)
                .set("store_saga_id", s.storeSagaId)
                .set("purchase_history_id", s.purchaseHistoryId);
        }
        if (!db_.insert("item_extra", extra)) return false;

        if (era_ != LibraryEra::Below7) {
            SqlRow playback;
            playback.set("item_pid", s.pid)
                .set("duration", static_cast<std::int64_t>(s.totalTimeMs))
                .set("has_video", s.isVideo() ? 1 : 0)
                .set("relative_volume", s.relativeVolume)
                .set("sample_rate", 44100.0)
                .set("start_time_ms", s.startTimeMs)
                .set("stop_time_ms", s.stopTimeMs);
            if (!db_.insert("item_playback", playback)) return false;
            SqlRow store;
            store.set("item_pid", s.pid)
                .set("purchase_history_id", s.purchaseHistoryId)
                .set("store_saga_id", s.storeSagaId)
                .set("store_item_id", s.purchaseHistoryId ? s.purchaseHistoryId + 7 : 0);
            if (!db_.insert("item_store", store)) return false;
        }
        if (s.lyrics) {
            SqlRow lyrics;
            lyrics.set("item_pid", s.pid).set("lyrics", *s.lyrics).set("checksum", static_cast<std::int64_t>(s.lyrics->size()));
            if (!db_.insert("lyrics", lyrics)) return false;
        }
        if (is80() && s.itemArtwork) {
            const ItemArtwork80& a = *s.itemArtwork;
            SqlRow art;
            art.set("item_pid", s.pid)
                .set("best_artwork_token", a.best)
                .set("best_artwork_source_type", a.bestSource)
                .set("cloud_artwork_token", a.cloud)
                .set("sync_artwork_token", a.sync)
                .set("purchase_history_artwork_token", a.purchase)
                .set("store_artwork_token", a.store);
            if (!db_.insert("item_artwork", art)) return false;
        }
        return true;
    }

    bool writeAlbum(const GeneratedAlbum& a) {
        SqlRow row;
        row.set("album_pid", a.pid)
            .set("album", a.name)
            .set("album_artist_pid", a.albumArtistPid)
            .set("representative_item_pid", a.representativeItemPid);
        if (below8()) row.set("artwork_cache_id", a.cacheId);
        if (is80()) row.set("representative_item_artwork_token", a.representativeToken);
        if (era_ != LibraryEra::Below7) row.set("album_year", a.year);
        return db_.insert("album", row);
    }

    bool writeArtist(const char* table, const char* pidColumn, const char* nameColumn, const GeneratedArtist& a,
                     bool albumArtist) {
        SqlRow row;
        row.set(pidColumn, a.pid).set(nameColumn, a.name).set("representative_item_pid", a.representativeItemPid);
        if (below8() && albumArtist) row.set("artwork_cache_id", a.cacheId);
        if (era_ == LibraryEra::Seven) row.set("artist_artwork_cache_id", a.artistImageId);
        if (is80()) row.set("artist_artwork_token", a.artistImageId).set("representative_item_artwork_token", a.representativeToken);
        return db_.insert(table, row);
    }

    bool writeGenre(const GeneratedGenre& g) {
        SqlRow row;
        row.set("genre_id", g.id).set("genre", g.name).set("representative_item_pid", g.representativeItemPid);
        if (is80()) row.set("representative_item_artwork_token", g.representativeToken);
        return db_.insert("genre", row);
    }

    bool writeArtwork() {
        if (below8()) {
            for (std::size_t i = 0; i < lib_.cachedArtwork.size(); ++i) {
                const auto& c = lib_.cachedArtwork[i];
                const std::vector<std::uint8_t>& bytes = cachedBytes_[i];
                const std::string id = std::to_string(c.cacheId);
                for (std::uint32_t format : musiclibrary::kArtworkFormatIDs) {
                    SqlRow info;
                    info.set("cache_id", id)
                        .set("format_id", static_cast<std::int64_t>(format))
                        .set("length", static_cast<std::int64_t>(bytes.size()))
                        .set("offset", 0);
                    if (!db_.insert("artwork_info", info)) return false;
                    if (c.dataStored) {
                        SqlRow data;
                        data.set("cache_id", id).set("format_id", static_cast<std::int64_t>(format)).set("data", bytes);
                        if (!db_.insert("artwork_data", data)) return false;
                    }
                }
            }
            return true;
        }
        for (const auto& a : lib_.artworks) {
            SqlRow row;
            row.set("artwork_token", a.token)
                .set("artwork_source_type", a.sourceType)
                .set("relative_path", a.relativePath)
                .set("artwork_type", a.artworkType);
            if (!db_.insert("artwork", row)) return false;
        }
        for (const auto& l : lib_.tokenLinks) {
            SqlRow row;
            row.set("artwork_token", l.token)
                .set("artwork_source_type", l.sourceType)
                .set("artwork_type", l.artworkType)
                .set("entity_pid", l.entityPid)
                .set("entity_type", l.entityType);
            if (!db_.insert("artwork_token", row)) return false;
        }
        for (const auto& b : lib_.bestTokens) {
            SqlRow row;
            row.set("entity_pid", b.entityPid)
                .set("entity_type", b.entityType)
                .set("artwork_type", b.artworkType)
                .set("available_artwork_token", b.available)
                .set("fetchable_artwork_token", b.fetchable)
                .set("fetchable_artwork_source_type", b.fetchableSource);
            if (!db_.insert("best_artwork_token", row)) return false;
        }
        return true;
    }

    SqliteWriter& db_;
    const LibraryContent& content_;
    const GeneratedLibrary& lib_;
    LibraryEra era_;
    const std::vector<std::vector<std::uint8_t>>& cachedBytes_;
    std::unordered_map<std::int64_t, int> titleRank_, albumRank_, albumArtistRank_, itemArtistRank_, genreRank_;
};

}  // namespace

bool writeLibraryDatabase(const std::string& hostPath, const LibraryContent& content,
                          const std::vector<std::vector<std::uint8_t>>& cachedBytes, std::string* error) {
    SqliteWriter db;
    auto failed = [&]() {
        if (error) *error = db.error();
        return false;
    };
    if (!db.open(hostPath)) return failed();
    // A fresh file that nobody else reads yet: no journal while building, WAL as the phone keeps it.
    if (!db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN")) return failed();
    if (!db.exec(librarySchemaSQL(content.library.version))) return failed();
    DatabaseWriter writer(db, content, cachedBytes);
    if (!writer.run()) return failed();
    const int userVersion = musiclibrary::libraryUserVersion(content.library.version.era());
    if (!db.exec("COMMIT; PRAGMA user_version=" + std::to_string(userVersion) + "; PRAGMA journal_mode=WAL"))
        return failed();
    if (!db.close()) return failed();
    return true;
}

}  // namespace librarygen
