/*
 * Describes what a library list should load in two independent ways: as the SQL text for a system
 * version, and as rows worked out from the generated library in memory without SQL. A test can run
 * the text with runQuery, cut the result to compareColumns with project, and hold it against
 * expectedRows, whose cells have that same layout. The computed rows follow the library's order
 * and not the query's ORDER BY, so a comparison must allow for that. Both ways branch on the same
 * versions and conditions, so a change to a join, filter or column in one needs its counterpart in
 * the other.
 */
#include "support/ListQueries.h"

#include <algorithm>
#include <set>

namespace librarygen::testing {

namespace {

// Continues after the inserted text, so a replacement may contain what it replaces: "SELECT"
// becomes "SELECT DISTINCT" once instead of without end. An empty from would match at every
// position and never finish, hence the early return.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// Fills "%@" placeholders in order.
std::string fill(std::string text, const std::vector<std::string>& values) {
    // The search goes on behind each inserted value, so a "%@" inside a value is left alone.
    // Surplus values are dropped, and placeholders without a value stay.
    std::size_t at = 0;
    for (const auto& v : values) {
        at = text.find("%@", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, v);
        at += v.size();
    }
    return text;
}

// Puts the spaces between clauses only, not before the first or after the last. Their number means
// nothing to SQLite and matters only where the query text itself is compared.
std::string join(const std::vector<std::string>& clauses, int spaces) {
    std::string out;
    for (std::size_t i = 0; i < clauses.size(); ++i) {
        if (i) out += std::string(static_cast<std::size_t>(spaces), ' ');
        out += clauses[i];
    }
    return out;
}

}  // namespace

// Each query is first written for the older schema with its artwork_cache_id columns, then turned
// into the version's form by text replacements whose order matters. An unknown type gives an empty
// string.
std::string listQuery(int type, float v, bool justMusic, bool cloudShown) {
    const std::string local = std::string("(") + (v >= 8.0f ? "item_extra.location <> '' AND " : "") +
                              "item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)";
    const std::string kind = justMusic ? " item.media_type = 8 " : "1=1";
    // A condition that is never true keeps the OR in the query valid when cloud items are hidden;
    // "1=1" does the same for the AND of the media kind.
    std::string cloud = "1=0";
    if (cloudShown) {
        if (v >= 8.0f)
            cloud = "item.remote_location_id IN (100, 200)";
        else if (v >= 7.0f)
            cloud = "item.remote_location_id IN (100, 200) AND item_extra.genius_id <> 0";
        else
            cloud = "store_saga_id <> 0";
    }
    std::string q;
    if (type == kAlbums) {
        // The double-quoted lyrics_placehold names no column, so SQLite reads it as a string and
        // each row carries that text where the songs query has its lyrics.
        q = fill(join({"SELECT album.artwork_cache_id, album.album, album_artist.album_artist, "
                       "item_extra.artwork_cache_id, album.album_pid, \"lyrics_placehold\"",
                       "FROM album", "INNER JOIN item_extra ON album.representative_item_pid = item_extra.item_pid",
                       "INNER JOIN item ON item.item_pid = item_extra.item_pid",
                       "INNER JOIN album_artist ON album.album_artist_pid = album_artist.album_artist_pid",
                       "WHERE (%@", "OR (%@))", "AND (%@)", "ORDER BY album.album COLLATE NOCASE"},
                      23),
                 {local, cloud, kind});
    } else if (type == kArtists) {
        // From 8.0 the name artwork_cache_id is only provisional and is rewritten below. The join
        // with album added there drops artists without an album and repeats an artist once per
        // album, which the later DISTINCT folds together.
        std::string column = "artwork_cache_id", extraJoin;
        if (v < 8.0f && static_cast<double>(v) >= 6.9)
            column = "artist_artwork_cache_id";
        else if (v >= 8.0f)
            extraJoin = " INNER JOIN album ON album.album_artist_pid = album_artist.album_artist_pid ";
        q = fill(join({"SELECT album_artist.%@, album_artist.album_artist, '', item_extra.artwork_cache_id, "
                       "album_artist.album_artist_pid, \"lyrics_placehold\"",
                       "FROM album_artist",
                       "INNER JOIN item_extra ON album_artist.representative_item_pid = item_extra.item_pid",
                       "INNER JOIN item ON item.item_pid = item_extra.item_pid", "%@", "WHERE (%@", "OR (%@))",
                       "AND (%@)", "ORDER BY album_artist.album_artist COLLATE NOCASE"},
                      22),
                 {column, extraJoin, local, cloud, kind});
    } else if (type == kSongs) {
        // Joining text with NULL gives NULL, so COALESCE falls from "artist - album" to the artist
        // alone, then the album alone, then NULL. The LEFT JOINs keep songs that lack any of
        // these. Columns count from 0, up to relative_volume at 22.
        q = fill(join({"SELECT item_extra.artwork_cache_id, item_extra.title, COALESCE(item_artist.item_artist || \" - \" "
                       "|| album.album, item_artist.item_artist, album.album), \"\", item_extra.item_pid, lyrics.lyrics, "
                       "album.album, item_artist.item_artist, album_artist.album_artist, genre.genre, item.track_number, "
                       "item_extra.year, album.album_year, base_location.path, item_extra.location, "
                       "item_extra.content_rating, item_extra.content_rating_level, item_extra.media_kind, "
                       "item.media_type, item_playback.start_time_ms, item_playback.stop_time_ms, "
                       "item_extra.total_time_ms,  item_playback.relative_volume",
                       "FROM item_extra", "INNER JOIN item ON item.item_pid = item_extra.item_pid",
                       "LEFT JOIN album ON album.album_pid = item.album_pid",
                       "LEFT JOIN item_artist ON item.item_artist_pid = item_artist.item_artist_pid",
                       "LEFT JOIN album_artist ON item.album_artist_pid = album_artist.album_artist_pid",
                       "LEFT JOIN lyrics ON item.item_pid = lyrics.item_pid",
                       "LEFT JOIN genre ON item.genre_id = genre.genre_id",
                       "LEFT JOIN base_location ON item.base_location_id = base_location.base_location_id",
                       "LEFT JOIN item_playback ON item.item_pid = item_playback.item_pid", "WHERE (%@", "OR (%@))",
                       "AND (%@)", "ORDER BY item_extra.title COLLATE NOCASE"},
                      22),
                 {local, cloud, kind});
    } else {
        return "";
    }
    const std::string spaces22(22, ' ');
    if (v >= 8.0f) {
        q = replaceAll(q, "SELECT", "SELECT DISTINCT");
        // Adds the artwork path as the last column, so the positions of the columns before it stay
        // the same in all versions.
        q = replaceAll(q, "FROM", " , artwork.relative_path FROM");
        // Must come before the next replacement, which would otherwise also rename the item's own
        // column. After this one, only the album's or artist's artwork_cache_id is left to rename.
        q = replaceAll(q, "item_extra.artwork_cache_id", "item_artwork.best_artwork_token");
        q = replaceAll(q, "artwork_cache_id", type == kArtists ? "artist_artwork_token" : "representative_item_artwork_token");
        // Slips the artwork joins in between the existing joins and the condition. For artists
        // either token may match, so one artist can yield two rows with different paths.
        q = replaceAll(q, "WHERE",
                       type == kArtists
                           ? " LEFT JOIN item_artwork ON item_extra.item_pid = item_artwork.item_pid" + spaces22 +
                                 "LEFT JOIN artwork ON (artwork.artwork_token = item_artwork.best_artwork_token OR "
                                 "artwork.artwork_token = artist_artwork_token) WHERE"
                           : " LEFT JOIN item_artwork ON item_extra.item_pid = item_artwork.item_pid" + spaces22 +
                                 "LEFT JOIN artwork ON artwork.artwork_token = item_artwork.best_artwork_token WHERE");
        // The limit lies below 8.4 because 8.4 held in a float is about 8.3999996, which would
        // fail a comparison with the double 8.4.
        if (static_cast<double>(v) >= 8.39) {
            // Has to run before item_artwork is renamed below, because
            // representative_item_artwork_token contains that text and would be mangled.
            q = replaceAll(q, "album.representative_item_artwork_token", "''");
            q = replaceAll(q, "album_artist.artist_artwork_token", "''");
            q = replaceAll(q, "OR artwork.artwork_token = artist_artwork_token", "");
            // The join column changes its name as well as its table, so it is replaced before the
            // general renaming of item_artwork.
            q = replaceAll(q, "item_artwork.item_pid", "best_artwork_token.entity_pid");
            q = replaceAll(q, "item_artwork", "best_artwork_token");
            // The leading dot limits this to the column: best_artwork_token.best_artwork_token
            // becomes best_artwork_token.available_artwork_token and the table name stays.
            q = replaceAll(q, ".best_artwork_token", ".available_artwork_token");
            q = replaceAll(q, "WHERE", "WHERE (best_artwork_token.artwork_type <> 1 OR item.media_type <> 512) AND ");
        }
    } else {
        q = replaceAll(q, "album.album_year", "-1");
        if (v < 7.0f) {
            // The join is removed first; renaming first would turn it into a second join of
            // item_extra and this text would no longer be found. The playback columns are then
            // read from item_extra.
            q = replaceAll(q, "LEFT JOIN item_playback ON item.item_pid = item_playback.item_pid", " ");
            q = replaceAll(q, "item_playback", "item_extra");
        }
    }
    return q;
}

namespace {

struct Context {
    const GeneratedLibrary& lib;
    float v;
    bool justMusic;
    bool cloudShown;

    bool era8() const { return v >= 8.0f; }
    bool era84() const { return static_cast<double>(v) >= 8.39; }

    // The WHERE clause of listQuery applied to a song in memory: local or cloud, and of media type
    // 8 when only music is wanted. The version limits must match those used there.
    bool passes(const GeneratedSong& s) const {
        const bool local = (!era8() || !s.location.empty()) && s.hasIntegrity && s.totalTimeMs > 0;
        bool cloud = false;
        if (cloudShown) {
            const bool remote = s.remoteLocationId == 100 || s.remoteLocationId == 200;
            if (era8())
                cloud = remote;
            else if (v >= 7.0f)
                cloud = remote && s.geniusId != 0;
            else
                cloud = s.storeSagaId != 0;
        }
        return (local || cloud) && (!justMusic || s.mediaType == 8);
    }

    // The relative paths of the artwork rows whose token is one of the given; {none} when there is none
    // (what a LEFT JOIN gives).
    std::vector<Cell> pathsOf(std::initializer_list<Cell> tokens) const {
        // An empty token matches nothing, as NULL does in SQL. The break gives an artwork row one
        // path even if it matches two tokens, while two rows matching different tokens give two
        // paths.
        std::vector<Cell> out;
        for (const auto& a : lib.artworks)
            for (const auto& t : tokens)
                if (t && a.token == *t) {
                    out.emplace_back(a.relativePath);
                    break;
                }
        if (out.empty()) out.emplace_back();
        return out;
    }

    // 8.4 on: the best rows joined to an item, each with its artwork type; {none} without any.
    std::vector<const GeneratedBestToken*> bestRowsOf(std::int64_t pid) const {
        // The pointers lead into lib.bestTokens and hold only while that library is unchanged. A
        // null pointer stands for the NULL columns of a LEFT JOIN without a match, so callers must
        // check it.
        std::vector<const GeneratedBestToken*> out;
        for (const auto& b : lib.bestTokens)
            if (b.entityPid == pid) out.push_back(&b);
        if (out.empty()) out.push_back(nullptr);
        return out;
    }
    // The 8.4 filter (best_artwork_token.artwork_type <> 1 OR item.media_type <> 512), NULL counting as false.
    static bool mediaFilter(const GeneratedBestToken* b, const GeneratedSong& s) {
        // Type 512 passes with artwork type 2 but not with 1, and not without a best row either,
        // since NULL <> 1 is NULL and SQL then drops the row. Media type 8 passes in all these
        // cases.
        if (s.mediaType != 512) return true;
        return b && b->artworkType != 1;
    }
};

Cell text(std::int64_t n) { return std::to_string(n); }

Cell itemArtworkBest(const GeneratedSong& s) {
    return s.itemArtwork ? Cell(s.itemArtwork->best) : Cell();
}

// Keeps the first of equal rows in their order. Empty cells count as equal, as NULLs do under
// SELECT DISTINCT.
std::vector<Row> distinct(std::vector<Row> rows) {
    std::set<Row> seen;
    std::vector<Row> out;
    for (auto& r : rows)
        if (seen.insert(r).second) out.push_back(std::move(r));
    return out;
}

}  // namespace

// Positions in the query's result, listed in the order expectedRows fills its cells. Songs leave
// out 19 to 21, the start, stop and total times, so query column 22 lands at position 19. The
// artwork path, 23 for songs and 6 for the others, exists from 8.0 on.
std::vector<int> compareColumns(int type, float v) {
    std::vector<int> columns;
    if (type == kSongs) {
        columns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 22};
        if (v >= 8.0f) columns.push_back(23);
    } else {
        columns = {0, 1, 2, 3, 4, 5};
        if (v >= 8.0f) columns.push_back(6);
    }
    return columns;
}

std::vector<Row> expectedRows(const GeneratedLibrary& lib, int type, float v, bool justMusic, bool cloudShown) {
    const Context c{lib, v, justMusic, cloudShown};
    std::vector<Row> rows;
    const Cell placeholder = std::string("lyrics_placehold");
    if (type == kAlbums) {
        for (const auto& a : lib.albums) {
            const GeneratedSong* rep = lib.song(a.representativeItemPid);
            const GeneratedArtist* artist = lib.albumArtist(a.albumArtistPid);
            // The query uses INNER JOINs here, so an album whose representative song or album
            // artist is not found has no row.
            if (!rep || !artist || !c.passes(*rep)) continue;
            if (!c.era8()) {
                rows.push_back({text(a.cacheId), a.name, artist->name, text(rep->cacheId), text(a.pid), placeholder});
            } else if (!c.era84()) {
                const Cell best = itemArtworkBest(*rep);
                for (const auto& path : c.pathsOf({best}))
                    rows.push_back({a.representativeToken, a.name, artist->name, best, text(a.pid), placeholder, path});
            } else {
                for (const auto* b : c.bestRowsOf(rep->pid)) {
                    if (!Context::mediaFilter(b, *rep)) continue;
                    const Cell available = b ? Cell(b->available) : Cell();
                    for (const auto& path : c.pathsOf({available}))
                        rows.push_back({std::string(), a.name, artist->name, available, text(a.pid), placeholder, path});
                }
            }
        }
    } else if (type == kArtists) {
        for (const auto& a : lib.albumArtists) {
            const GeneratedSong* rep = lib.song(a.representativeItemPid);
            if (!rep || !c.passes(*rep)) continue;
            if (!c.era8()) {
                // Follows the column chosen in listQuery: the artist's own image from 6.9 on, the
                // cache id before that.
                const Cell own = static_cast<double>(v) >= 6.9 ? Cell(a.artistImageId) : text(a.cacheId);
                rows.push_back({own, a.name, std::string(), text(rep->cacheId), text(a.pid), placeholder});
                continue;
            }
            // Stands for the join with album that the query has from 8.0 on. Existence is enough,
            // because DISTINCT merges the repeats for several albums.
            const bool hasAlbum = std::any_of(lib.albums.begin(), lib.albums.end(),
                                              [&](const GeneratedAlbum& al) { return al.albumArtistPid == a.pid; });
            if (!hasAlbum) continue;
            if (!c.era84()) {
                const Cell best = itemArtworkBest(*rep);
                // Both tokens are passed because the query's artwork join accepts either one; from
                // 8.4 on only the available token counts.
                for (const auto& path : c.pathsOf({best, Cell(a.artistImageId)}))
                    rows.push_back({a.artistImageId, a.name, std::string(), best, text(a.pid), placeholder, path});
            } else {
                for (const auto* b : c.bestRowsOf(rep->pid)) {
                    if (!Context::mediaFilter(b, *rep)) continue;
                    const Cell available = b ? Cell(b->available) : Cell();
                    for (const auto& path : c.pathsOf({available}))
                        rows.push_back({std::string(), a.name, std::string(), available, text(a.pid), placeholder, path});
                }
            }
        }
    } else if (type == kSongs) {
        for (const auto& s : lib.songs) {
            if (!c.passes(s)) continue;
            const GeneratedAlbum* album = lib.album(s.albumPid);
            const GeneratedArtist* itemArtist = lib.itemArtist(s.itemArtistPid);
            const GeneratedArtist* albumArtist = lib.albumArtist(s.albumArtistPid);
            const GeneratedGenre* genre = lib.genre(s.genreId);
            // Same fallback as the query's COALESCE; it stays empty when the song has neither
            // artist nor album.
            Cell subtitle;
            if (itemArtist && album)
                subtitle = itemArtist->name + " - " + album->name;
            else if (itemArtist)
                subtitle = itemArtist->name;
            else if (album)
                subtitle = album->name;
            auto base = lib.baseLocations.find(s.baseLocationId);
            // The cells follow compareColumns for songs. The first is a blank that each version
            // branch below fills with its cache id or token, and the path is appended from 8.0 on.
            // Before 8.0 the album year is the constant -1, as in the rewritten query.
            Row common = {
                Cell(), s.title, subtitle, std::string(), text(s.pid), s.lyrics,
                album ? Cell(album->name) : Cell(), itemArtist ? Cell(itemArtist->name) : Cell(),
                albumArtist ? Cell(albumArtist->name) : Cell(), genre ? Cell(genre->name) : Cell(),
                text(s.trackNumber), text(s.year),
                !c.era8() ? Cell("-1") : album ? text(album->year) : Cell(),
                s.baseLocationId && base != lib.baseLocations.end() ? Cell(base->second) : Cell(), s.location,
                text(s.contentRating), text(s.contentRatingLevel), text(s.mediaKind), text(s.mediaType),
                s.relativeVolume ? text(*s.relativeVolume) : Cell()};
            if (!c.era8()) {
                common[0] = text(s.cacheId);
                rows.push_back(common);
            } else if (!c.era84()) {
                common[0] = itemArtworkBest(s);
                for (const auto& path : c.pathsOf({common[0]})) {
                    Row r = common;
                    r.push_back(path);
                    rows.push_back(r);
                }
            } else {
                for (const auto* b : c.bestRowsOf(s.pid)) {
                    if (!Context::mediaFilter(b, s)) continue;
                    Row r = common;
                    r[0] = b ? Cell(b->available) : Cell();
                    for (const auto& path : c.pathsOf({r[0]})) {
                        Row withPath = r;
                        withPath.push_back(path);
                        rows.push_back(withPath);
                    }
                }
            }
        }
    }
    // Only the queries from 8.0 on say DISTINCT, so earlier versions keep their duplicates.
    return c.era8() ? distinct(std::move(rows)) : rows;
}

// Appends to rows without emptying it, and rows read before a failure stay there. error is written
// only when the answer is false; both pointers must be valid.
bool runQuery(const std::string& hostPath, const std::string& sql, std::vector<Row>* rows, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK;
    if (ok) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char* t = sqlite3_column_text(s, i);
                row.push_back(t ? Cell(reinterpret_cast<const char*>(t)) : Cell());
            }
            rows->push_back(std::move(row));
        }
        // The loop ends on a failure as well as at the end of the data, and only SQLITE_DONE means
        // that all rows were read.
        ok = rc == SQLITE_DONE;
    }
    // The message belongs to the connection, so it is copied before the statement and the
    // connection are released.
    if (!ok) *error = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ok;
}

// Picks the cells in the order of columns, which must not be negative. A row that is too short
// gets "<missing>" there, so a lost column shows up as a difference instead of a read past the
// end.
std::vector<Row> project(const std::vector<Row>& rows, const std::vector<int>& columns) {
    std::vector<Row> out;
    for (const auto& r : rows) {
        Row p;
        for (int c : columns) p.push_back(c < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(c)] : Cell("<missing>"));
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace librarygen::testing
