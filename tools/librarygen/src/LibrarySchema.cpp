#include "librarygen/LibrarySchema.h"

#include <optional>

namespace librarygen {

namespace {

using musiclibrary::LibraryEra;

// Eras as bits, so a column says in one mask where it exists.
enum : unsigned { k6 = 1, k7 = 2, k80 = 4, k84 = 8, k9 = 16 };
constexpr unsigned kAll = k6 | k7 | k80 | k84 | k9;
constexpr unsigned k7Up = k7 | k80 | k84 | k9;
constexpr unsigned k8Up = k80 | k84 | k9;
constexpr unsigned k84Up = k84 | k9;
constexpr unsigned kTo7 = k6 | k7;

unsigned eraBit(LibraryEra era) {
    switch (era) {
        case LibraryEra::Below7: return k6;
        case LibraryEra::Seven: return k7;
        case LibraryEra::EightZero: return k80;
        case LibraryEra::EightFour: return k84;
        case LibraryEra::Nine: return k9;
    }
    return 0;
}

struct VersionBound {
    int major = 0;
    int minor = 0;
};

struct Column {
    Column(const char* n, const char* d, unsigned e = kAll) : name(n), declaration(d), eras(e) {}
    Column(const char* n, const char* d, unsigned e, VersionBound f) : name(n), declaration(d), eras(e), from(f) {}
    // A column whose declaration changes at a release.
    static Column changing(const char* n, const char* d, unsigned e, const char* later, VersionBound at) {
        Column c(n, d, e);
        c.laterDeclaration = later;
        c.changesAt = at;
        return c;
    }

    const char* name;
    const char* declaration;
    unsigned eras = kAll;
    std::optional<VersionBound> from;    // present from this version on (within its eras)
    std::optional<VersionBound> before;  // present only below this version
    const char* laterDeclaration = nullptr;  // declaration from `changesAt` on
    std::optional<VersionBound> changesAt;

    bool presentIn(const SystemVersion& v) const {
        if (!(eras & eraBit(v.era()))) return false;
        if (from && !v.atLeast(from->major, from->minor)) return false;
        if (before && v.atLeast(before->major, before->minor)) return false;
        return true;
    }
    const char* declarationIn(const SystemVersion& v) const {
        if (laterDeclaration && changesAt && v.atLeast(changesAt->major, changesAt->minor)) return laterDeclaration;
        return declaration;
    }
};

struct Table {
    const char* name;
    unsigned eras;
    std::vector<Column> columns;
    std::vector<const char*> constraints;  // table constraints, appended after the columns
    std::vector<const char*> indexes;      // full CREATE INDEX statements
};

constexpr const char* INT_NN0 = "INTEGER NOT NULL DEFAULT 0";
constexpr const char* INT_0 = "INTEGER DEFAULT 0";
constexpr const char* TEXT_NN = "TEXT NOT NULL DEFAULT ''";
constexpr const char* TEXT_NULL = "TEXT";
constexpr const char* BLOB_NULL = "BLOB";
constexpr const char* REAL_NN0 = "REAL NOT NULL DEFAULT 0";

// item_playback's columns after item_pid; below 7.0 they live in item_extra [inferred].
std::vector<Column> playbackColumns(unsigned eras) {
    return {
        {"audio_format", INT_NN0, eras}, {"bit_rate", INT_NN0, eras}, {"codec_type", INT_NN0, eras},
        {"codec_subtype", INT_NN0, eras}, {"data_kind", INT_NN0, eras}, {"data_url", TEXT_NULL, eras},
        {"duration", INT_NN0, eras}, {"eq_preset", TEXT_NULL, eras}, {"format", TEXT_NULL, eras},
        {"gapless_heuristic_info", INT_NN0, eras}, {"gapless_encoding_delay", INT_NN0, eras},
        {"gapless_encoding_drain", INT_NN0, eras}, {"gapless_last_frame_resynch", INT_NN0, eras},
        {"has_video", INT_NN0, eras}, {"relative_volume", "INTEGER", eras}, {"sample_rate", REAL_NN0, eras},
        {"start_time_ms", REAL_NN0, eras}, {"stop_time_ms", REAL_NN0, eras},
        {"volume_normalization_energy", INT_NN0, eras},
    };
}

// item_store's columns after item_pid; below 7.0 they live in item_extra (store_link_id in item). Those
// the system reads are known; the rest of the table's store, purchase and key columns are [inferred].
std::vector<Column> storeColumns(unsigned eras, bool withStoreLink) {
    std::vector<Column> c = {
        {"store_item_id", INT_NN0, eras}, {"store_composer_id", INT_NN0, eras},
        {"store_genre_id", INT_NN0, eras}, {"store_playlist_id", INT_NN0, eras},
        {"storefront_id", INT_NN0, eras}, {"store_kind", INT_NN0, eras},
        {"account_id", INT_NN0, eras}, {"downloader_account_id", INT_NN0, eras},
        {"family_account_id", INT_NN0, eras}, {"purchase_history_id", INT_NN0, eras},
        {"purchase_history_token", INT_NN0, eras}, {"purchase_history_redownload_params", TEXT_NULL, eras},
        {"store_saga_id", INT_NN0, eras}, {"match_redownload_params", TEXT_NULL, eras},
        {"is_ota_purchased", INT_NN0, eras}, {"is_protected", INT_NN0, eras},
        {"key_versions", INT_NN0, eras}, {"key_platform_id", INT_NN0, eras},
        {"key_id", INT_NN0, eras}, {"key_id_2", INT_NN0, eras},
        {"date_purchased", INT_NN0, eras}, {"date_released", INT_NN0, eras},
        {"sync_id", INT_NN0, eras}, {"home_sharing_id", INT_NN0, eras},
    };
    if (withStoreLink) c.push_back({"store_link_id", INT_NN0, eras});
    return c;
}

std::vector<Table> allTables() {
    std::vector<Table> t;

    // item: "X_pid, X_order, X_order_section" for the collections in turn (series_name has no pid).
    Table item{"item", kAll, {}, {}, {}};
    item.columns = {
        {"item_pid", "INTEGER PRIMARY KEY"},
        {"media_type", INT_NN0},
        {"title_order", INT_NN0}, {"title_order_section", INT_NN0},
        {"item_artist_pid", INT_NN0}, {"item_artist_order", INT_NN0}, {"item_artist_order_section", INT_NN0},
        {"series_name_order", INT_NN0}, {"series_name_order_section", INT_NN0},
        {"album_pid", INT_NN0}, {"album_order", INT_NN0}, {"album_order_section", INT_NN0},
        {"album_artist_pid", INT_NN0}, {"album_artist_order", INT_NN0}, {"album_artist_order_section", INT_NN0},
        {"composer_pid", INT_NN0}, {"composer_order", INT_NN0}, {"composer_order_section", INT_NN0},
        {"genre_id", INT_NN0}, {"genre_order", INT_NN0}, {"genre_order_section", INT_NN0},
        // Late 9.x makes these NOT NULL; the exact release is not known, 9.3 is taken [inferred].
        Column::changing("disc_number", INT_0, kAll, INT_NN0, {9, 3}),
        Column::changing("track_number", INT_0, kAll, INT_NN0, {9, 3}),
        Column::changing("episode_sort_id", INT_0, kAll, INT_NN0, {9, 3}),
        {"base_location_id", INT_NN0},
        // Absent below 7.0 [inferred]: the 6.x cloud test reads item_extra.store_saga_id instead.
        {"remote_location_id", INT_NN0, k7Up},
        {"exclude_from_shuffle", INT_NN0},
        {"keep_local", INT_NN0, k8Up}, {"keep_local_status", INT_NN0, k8Up},
        {"in_my_library", INT_NN0, k84Up},
        {"is_compilation", INT_NN0, k84Up}, {"date_added", INT_NN0, k84Up},
        {"show_composer", INT_NN0, k9},
        // Below 7.0 item also holds these [inferred].
        {"store_link_id", INT_NN0, k6}, {"category_id", INT_0, k6}, {"location_kind_id", INT_NN0, k6},
    };
    t.push_back(item);

    Table extra{"item_extra", kAll, {}, {}, {}};
    extra.columns = {
        {"item_pid", "INTEGER PRIMARY KEY"},
        {"title", TEXT_NN},
        {"sort_title", TEXT_NULL},
        {"artwork_cache_id", INT_NN0, kTo7},
        {"disc_count", INT_0}, {"track_count", INT_0},
        {"total_time_ms", REAL_NN0},
        {"year", INT_0},
        {"location", TEXT_NN},
        {"file_size", INT_NN0},
        {"integrity", BLOB_NULL},
        // Moved to item at 8.4 [inferred: the removal].
        {"is_compilation", INT_NN0, kTo7 | k80},
        {"is_audible_audio_book", INT_NN0},
        {"date_created", INT_NN0, kTo7 | k80},
        {"date_modified", INT_NN0}, {"media_kind", INT_NN0}, {"content_rating", INT_NN0},
        {"content_rating_level", INT_NN0}, {"is_user_disabled", INT_NN0},
        {"bpm", INT_0},
        {"genius_id", INT_NN0},
        {"comment", TEXT_NULL}, {"grouping", TEXT_NULL}, {"description", TEXT_NULL},
        {"description_long", TEXT_NULL}, {"collection_description", TEXT_NULL}, {"copyright", TEXT_NULL},
        {"pending_genius_checksum", INT_NN0},
        {"category_id", INT_0, k7Up},
        {"location_kind_id", INT_NN0, k7Up},
        {"screenshot_cache_id", TEXT_NULL, k7},
        {"version", TEXT_NN, k8Up}, {"display_version", TEXT_NN, k8Up},
    };
    // Below 7.0 item_extra is one wide table that also holds the playback and store columns [inferred].
    for (auto& c : playbackColumns(k6)) extra.columns.push_back(c);
    for (auto& c : storeColumns(k6, false)) extra.columns.push_back(c);
    t.push_back(extra);

    Table playback{"item_playback", k7Up, {{"item_pid", "INTEGER PRIMARY KEY", k7Up}}, {}, {}};
    for (auto& c : playbackColumns(k7Up)) playback.columns.push_back(c);
    playback.columns.push_back({"progression_direction", INT_NN0, k8Up});
    t.push_back(playback);

    // item_store changes often in 8.x and 9.x; the 7.1 columns are kept throughout [inferred].
    Table store{"item_store", k7Up, {{"item_pid", "INTEGER PRIMARY KEY", k7Up}}, {}, {}};
    for (auto& c : storeColumns(k7Up, true)) store.columns.push_back(c);
    t.push_back(store);

    Table album{"album", kAll, {}, {}, {}};
    album.columns = {
        {"album_pid", "INTEGER PRIMARY KEY"},
        {"album", TEXT_NN},
        {"sort_album", TEXT_NULL},
        {"album_artist_pid", INT_NN0},
        {"representative_item_pid", INT_NN0},
        {"artwork_cache_id", INT_NN0, kTo7},
        {"representative_item_artwork_token", TEXT_NN, k80},
        {"grouping_key", BLOB_NULL},
        {"cloud_status", INT_NN0},
        {"user_rating", INT_NN0},
        {"liked_state", INT_NN0, k8Up, VersionBound{8, 2}},
        {"all_compilations", INT_NN0},
        {"feed_url", TEXT_NULL},
        {"season_number", "INTEGER"},
        // 7.1's layout serves all of 7.x [inferred for 7.0].
        {"album_year", INT_NN0, k7Up},
        {"keep_local", INT_NN0, k8Up}, {"keep_local_status", INT_NN0, k8Up},
        {"app_data", BLOB_NULL, k9},
    };
    t.push_back(album);

    // album_artist on 7.x: column types [inferred].
    Table albumArtist{"album_artist", kAll, {}, {}, {}};
    albumArtist.columns = {
        {"album_artist_pid", "INTEGER PRIMARY KEY"},
        {"album_artist", TEXT_NN},
        {"sort_album_artist", TEXT_NULL},
        {"grouping_key", BLOB_NULL},
        {"cloud_status", INT_NN0},
        {"store_id", INT_NN0, k8Up},
        {"artwork_cache_id", INT_NN0, kTo7},
        {"artist_artwork_cache_id", TEXT_NN, k7},
        {"artist_artwork_token", TEXT_NN, k80},
        {"representative_item_pid", INT_NN0},
        {"representative_item_artwork_token", TEXT_NN, k80},
        {"keep_local", INT_NN0, k8Up}, {"keep_local_status", INT_NN0, k8Up},
        {"app_data", BLOB_NULL, k84Up},
    };
    t.push_back(albumArtist);

    Table itemArtist{"item_artist", kAll, {}, {}, {}};
    itemArtist.columns = {
        {"item_artist_pid", "INTEGER PRIMARY KEY"},
        {"item_artist", TEXT_NN},
        {"sort_item_artist", TEXT_NULL},
        {"series_name", TEXT_NN},
        {"sort_series_name", TEXT_NULL},
        {"grouping_key", BLOB_NULL},
        {"cloud_status", INT_NN0},
        // The earliest 8.0 layouts lack it; 8.1 is taken as its first release [inferred].
        {"store_id", INT_NN0, k8Up, VersionBound{8, 1}},
        {"artist_artwork_cache_id", TEXT_NN, k7},
        {"artist_artwork_token", TEXT_NN, k80},
        {"representative_item_pid", INT_NN0},
        {"representative_item_artwork_token", TEXT_NN, k80},
        {"keep_local", INT_NN0, k8Up}, {"keep_local_status", INT_NN0, k8Up},
        {"app_data", BLOB_NULL, k84Up},
    };
    t.push_back(itemArtist);

    // genre below 8.0: column types [inferred].
    Table genre{"genre", kAll, {}, {}, {}};
    genre.columns = {
        {"genre_id", "INTEGER PRIMARY KEY"},
        {"genre", "TEXT NOT NULL UNIQUE"},
        {"grouping_key", BLOB_NULL},
        {"cloud_status", INT_NN0},
        {"representative_item_pid", INT_NN0},
        {"representative_item_artwork_token", TEXT_NN, k80},
        {"keep_local", INT_NN0, k8Up}, {"keep_local_status", INT_NN0, k8Up},
    };
    t.push_back(genre);

    t.push_back({"base_location", kAll,
                 {{"base_location_id", "INTEGER PRIMARY KEY"}, {"path", "TEXT NOT NULL"}}, {}, {}});

    // lyrics below 7.0 [inferred: as 7.x].
    Table lyrics{"lyrics", kAll, {}, {}, {}};
    lyrics.columns = {
        {"item_pid", "INTEGER PRIMARY KEY"},
        Column::changing("checksum", "INTEGER", kAll, INT_NN0, {8, 3}),
        {"pending_checksum", INT_NN0, k8Up, VersionBound{8, 3}},
        Column::changing("lyrics", TEXT_NULL, kAll, TEXT_NN, {8, 3}),
    };
    t.push_back(lyrics);

    // Cache-id era artwork. offset and length: position and size in the stored file [inferred];
    // extra_length's meaning is unknown.
    t.push_back({"artwork_info", kTo7,
                 {{"cache_id", "TEXT NOT NULL", kTo7}, {"format_id", "INTEGER NOT NULL", kTo7},
                  {"length", "INTEGER", kTo7}, {"offset", "INTEGER", kTo7}, {"extra_length", INT_NN0, kTo7}},
                 {"UNIQUE (cache_id, format_id)"}, {}});
    // Free space of the stored files [inferred]; kept on 7.x too, which is open.
    t.push_back({"artwork_free_list", kTo7,
                 {{"offset", "INTEGER PRIMARY KEY", kTo7}, {"length", "INTEGER", kTo7}}, {}, {}});

    t.push_back({"item_artwork", k80,
                 {{"item_pid", "INTEGER PRIMARY KEY", k80},
                  {"best_artwork_token", TEXT_NN, k80},
                  {"best_artwork_source_type", INT_NN0, k80},
                  {"cloud_artwork_token", TEXT_NN, k80},
                  {"sync_artwork_token", TEXT_NN, k80},
                  {"purchase_history_artwork_token", TEXT_NN, k80},
                  {"store_artwork_token", TEXT_NN, k80}},
                 {}, {}});

    t.push_back({"artwork", k8Up,
                 {{"artwork_token", TEXT_NN, k8Up},
                  {"artwork_source_type", INT_NN0, k8Up},
                  {"relative_path", TEXT_NN, k8Up},
                  {"artwork_type", INT_NN0, k8Up},
                  // JSON colour and crop analysis; NULL is fine.
                  {"interest_data", BLOB_NULL, k84Up}},
                 {"UNIQUE (artwork_token, artwork_source_type)"}, {}});

    t.push_back({"artwork_token", k84Up,
                 {{"artwork_token", TEXT_NN, k84Up},
                  {"artwork_source_type", INT_NN0, k84Up},
                  {"artwork_type", INT_NN0, k84Up},
                  {"entity_pid", INT_NN0, k84Up},
                  {"entity_type", INT_NN0, k84Up}},
                 {"UNIQUE (artwork_source_type, artwork_type, entity_pid, entity_type)"},
                 {"CREATE INDEX ArtworkTokenArtworkToken ON artwork_token (artwork_token)",
                  "CREATE INDEX ArtworkTokenEntityPIDEntityType ON artwork_token (entity_pid, entity_type)"}});

    t.push_back({"best_artwork_token", k84Up,
                 {{"entity_pid", INT_NN0, k84Up},
                  {"entity_type", INT_NN0, k84Up},
                  {"artwork_type", INT_NN0, k84Up},
                  {"available_artwork_token", TEXT_NN, k84Up},
                  {"fetchable_artwork_token", TEXT_NN, k84Up},
                  {"fetchable_artwork_source_type", INT_NN0, k84Up}},
                 {"UNIQUE (entity_pid, entity_type, artwork_type)"},
                 // Its columns are [inferred].
                 {"CREATE INDEX BestArtworkTokenEntityPIDEntityType ON best_artwork_token (entity_pid, entity_type)"}});
    return t;
}

const std::vector<Table>& tables() {
    static const std::vector<Table> t = allTables();
    return t;
}

}  // namespace

std::string librarySchemaSQL(const SystemVersion& version) {
    std::string sql;
    const unsigned bit = eraBit(version.era());
    for (const Table& table : tables()) {
        if (!(table.eras & bit)) continue;
        sql += "CREATE TABLE ";
        sql += table.name;
        sql += " (";
        bool first = true;
        for (const Column& c : table.columns) {
            if (!c.presentIn(version)) continue;
            if (!first) sql += ", ";
            first = false;
            sql += c.name;
            sql += " ";
            sql += c.declarationIn(version);
        }
        for (const char* constraint : table.constraints) {
            sql += ", ";
            sql += constraint;
        }
        sql += ");\n";
        for (const char* index : table.indexes) {
            sql += index;
            sql += ";\n";
        }
    }
    if (bit & kTo7) {
        sql += musiclibrary::kArtworkDataTableSQL;
        sql += ";\n";
    }
    return sql;
}

std::vector<std::string> libraryTableNames(const SystemVersion& version) {
    std::vector<std::string> names;
    const unsigned bit = eraBit(version.era());
    for (const Table& table : tables())
        if (table.eras & bit) names.emplace_back(table.name);
    if (bit & kTo7) names.emplace_back(musiclibrary::kArtworkDataTable);
    return names;
}

std::vector<std::string> libraryColumnNames(std::string_view tableName, const SystemVersion& version) {
    std::vector<std::string> names;
    const unsigned bit = eraBit(version.era());
    if (tableName == musiclibrary::kArtworkDataTable && (bit & kTo7)) return {"cache_id", "format_id", "data"};
    for (const Table& table : tables()) {
        if (table.name != tableName || !(table.eras & bit)) continue;
        for (const Column& c : table.columns)
            if (c.presentIn(version)) names.emplace_back(c.name);
    }
    return names;
}

}  // namespace librarygen
