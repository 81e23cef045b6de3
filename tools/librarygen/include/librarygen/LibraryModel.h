#pragma once
// What the library generator wrote, as plain records: tests compute the rows a query must return from
// this model and compare them with what SQLite returns. Every field mirrors a column (named in the
// comment) for the version the library was made for; fields of other eras keep their defaults.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "librarygen/SystemVersion.h"

namespace librarygen {

// 8.0-8.3: the item_artwork row of an item.
struct ItemArtwork80 {
    std::string best;        // best_artwork_token
    int bestSource = 0;      // best_artwork_source_type
    std::string cloud;       // cloud_artwork_token (source 1)
    std::string sync;        // sync_artwork_token (2)
    std::string purchase;    // purchase_history_artwork_token (3)
    std::string store;       // store_artwork_token (4)
};

struct GeneratedSong {
    std::int64_t pid = 0;               // item_pid (random, may be negative)
    std::string title;                  // item_extra.title
    int mediaType = 8;                  // item.media_type
    std::int64_t albumPid = 0;          // 0 = no album
    std::int64_t itemArtistPid = 0;     // 0 = no artist
    std::int64_t albumArtistPid = 0;
    std::int64_t genreId = 0;
    int trackNumber = 0;
    int year = 0;
    int baseLocationId = 0;             // 0 = no local file
    std::string location;               // item_extra.location, "" when none
    std::string mediaPath;              // base_location.path + "/" + location; "" when none
    bool hasIntegrity = false;          // item_extra.integrity IS NOT NULL (local items)
    double totalTimeMs = 0;
    int remoteLocationId = 0;           // item.remote_location_id (7.0 on)
    std::int64_t storeSagaId = 0;       // item_store (item_extra below 7.0)
    std::int64_t purchaseHistoryId = 0;
    std::int64_t geniusId = 0;          // item_extra.genius_id
    std::optional<std::string> lyrics;  // a lyrics row when set
    int contentRating = 0;
    int contentRatingLevel = 0;
    int mediaKind = 1;
    double startTimeMs = 0;
    double stopTimeMs = 0;
    std::optional<int> relativeVolume;
    bool inMyLibrary = true;            // item.in_my_library (8.4 on)

    std::int64_t cacheId = 0;                     // below 8.0: item_extra.artwork_cache_id
    std::optional<ItemArtwork80> itemArtwork;     // 8.0-8.3; none = the item has no item_artwork row

    bool isVideo() const { return mediaType == 256 || mediaType == 512 || mediaType == 1024 ||
                                  mediaType == 2048 || mediaType == 4096 || mediaType == 8192; }
};

struct GeneratedAlbum {
    std::int64_t pid = 0;
    std::string name;                    // album.album
    std::int64_t albumArtistPid = 0;
    std::int64_t representativeItemPid = 0;
    int year = 0;                        // album.album_year (7.0 on)
    std::int64_t cacheId = 0;            // below 8.0: album.artwork_cache_id
    std::string representativeToken;     // 8.0-8.3: representative_item_artwork_token
    std::string coverTitle;              // the text drawn on its cover ("" = no cover)
};

// An album_artist or item_artist row.
struct GeneratedArtist {
    std::int64_t pid = 0;
    std::string name;
    std::int64_t representativeItemPid = 0;
    std::int64_t cacheId = 0;            // album_artist.artwork_cache_id below 8.0 (item_artist has none)
    std::string artistImageId;           // 7: artist_artwork_cache_id; 8.0-8.3: artist_artwork_token; else ""
    std::string representativeToken;     // 8.0-8.3: representative_item_artwork_token
};

struct GeneratedGenre {
    std::int64_t id = 0;
    std::string name;
    std::int64_t representativeItemPid = 0;
    std::string representativeToken;     // 8.0-8.3
};

// 8.0 on: one artwork row; fileWritten says whether Originals/relativePath was written.
struct GeneratedArtwork {
    std::string token;
    int sourceType = 0;
    int artworkType = 1;
    std::string relativePath;            // "" = original removed or never downloaded
    bool fileWritten = false;
};

// 8.4 on: artwork_token and best_artwork_token rows.
struct GeneratedTokenLink {
    std::string token;
    int sourceType = 0;
    int artworkType = 1;
    std::int64_t entityPid = 0;
    int entityType = 0;
};
struct GeneratedBestToken {
    std::int64_t entityPid = 0;
    int entityType = 0;
    int artworkType = 1;
    std::string available;
    std::string fetchable;
    int fetchableSource = 0;
};

// Below 8.0: a cache id with its nine artwork_info rows; dataStored says whether the bytes are in the
// framework's store (a row without bytes stands for a lost file).
struct GeneratedCachedArtwork {
    std::int64_t cacheId = 0;
    bool dataStored = true;
};

struct GeneratedLibrary {
    SystemVersion version;
    std::vector<GeneratedSong> songs;
    std::vector<GeneratedAlbum> albums;
    std::vector<GeneratedArtist> albumArtists;
    std::vector<GeneratedArtist> itemArtists;
    std::vector<GeneratedGenre> genres;
    std::map<int, std::string> baseLocations;        // base_location_id -> path
    std::vector<GeneratedArtwork> artworks;          // 8.0 on
    std::vector<GeneratedTokenLink> tokenLinks;      // 8.4 on
    std::vector<GeneratedBestToken> bestTokens;      // 8.4 on
    std::vector<GeneratedCachedArtwork> cachedArtwork;  // below 8.0

    const GeneratedSong* song(std::int64_t pid) const;
    const GeneratedAlbum* album(std::int64_t pid) const;
    const GeneratedArtist* albumArtist(std::int64_t pid) const;
    const GeneratedArtist* itemArtist(std::int64_t pid) const;
    const GeneratedGenre* genre(std::int64_t id) const;
    // The artwork rows of a token (8.0 on), any source.
    std::vector<const GeneratedArtwork*> artworksOfToken(const std::string& token) const;
};

}  // namespace librarygen
