// The list screen's artwork deletion: each selected row's artwork is removed the way the system
// version requires — the framework's delete calls before 9.0, two DELETE statements on the library
// database from 9.0 on — and the artwork of every song of an album.
//
// From 9.0 on the statements name the entity whose artwork links go. A song is its own entity; an
// album or an artist shows its representative song's artwork (the list reads that song's token), so
// its links are the ones deleted. The values are bound, never written into the statements.

#include <sqlite3.h>

#include "app/LibrarySQL.h"
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "foundation/NSLog.h"
#include "foundation/SystemVersion.h"

namespace lumarc {

using foundation::NSLog;

namespace {

constexpr const char* kDeleteFailed = "Error: deleteArtworkForCacheID:%@ failed";

}  // namespace

bool ViewController::deleteArtworkForItem(const std::shared_ptr<MediaLibraryDatabaseEntry>& item) {
    const std::optional<std::string> id = item ? item->artworkCacheID() : std::nullopt;
    if (!id || id->empty()) return false;
    const foundation::SystemVersion v = foundation::SystemVersion::current();
    if (v.isAtLeast9_0()) {
        const std::string identifier = item->identifier().value_or("");
        // The entity whose links the list shows: the song itself, or the collection's representative song.
        // An entry says it is a song (an album's songs); the list's own entries are of the list's type.
        const std::int32_t type =
            item->artworkType() == MusicLibraryHelper::kSongs ? MusicLibraryHelper::kSongs : artworkType();
        std::string entity = "?1";
        if (type == MusicLibraryHelper::kAlbums) {
            entity = "(SELECT representative_item_pid FROM album WHERE album_pid=?1)";
        } else if (type == MusicLibraryHelper::kArtists) {
            entity = "(SELECT representative_item_pid FROM album_artist WHERE album_artist_pid=?1)";
        }
        (void)MusicLibraryHelper::executeUpdateQuery("DELETE FROM best_artwork_token WHERE entity_pid=" + entity +
                                                          " AND (available_artwork_token=?2 OR fetchable_artwork_token=?2)",
                                                      {identifier, *id});
        return MusicLibraryHelper::executeUpdateQuery(
            "DELETE FROM artwork_token WHERE artwork_token=?2 AND entity_pid=" + entity, {identifier, *id});
    }
    const auto library = MusicLibraryHelper::openMusicLibraryShared();
    if (!library) return false;
    if (v.isAtLeast8_0()) {
        if (library->respondsToSelector("deleteArtworkWithToken:")) return library->deleteArtworkWithToken(*id);
        if (library->respondsToSelector("deleteArtworkToken:")) return library->deleteArtworkToken(*id);
        return false;
    }
    return library->deleteArtworkForCacheID(*id);
}

void ViewController::deleteAlbumArt() {
    for (const auto& indexPath : tableView()->indexPathsForSelectedRows()) {
        const auto row = getItemAtPosition(indexPath);
        const std::optional<std::string> id = row ? row->artworkCacheID() : std::nullopt;
        if (!id || id->empty()) continue;
        if (!deleteArtworkForItem(row)) NSLog(kDeleteFailed, *id);
    }
    executeSearchQuery();
    refreshTableKeepSelection();
}

std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> ViewController::getAllSongsfromAlbumIdentifier(
    const std::string& albumIdentifier) {
    std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> songs;
    // The album identifier comes from the list (an album_pid); anything else names no album.
    const auto album = parseInteger(albumIdentifier);
    if (!album) return songs;
    const LibraryStatement statement = MusicLibraryHelper::executeQuery(
        "SELECT item.item_pid, item_extra.artwork_cache_id FROM item_extra INNER JOIN item ON item.item_pid = "
        "item_extra.item_pid WHERE item.album_pid=" +
        std::to_string(*album));
    if (!statement) return songs;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        auto song = std::make_shared<MediaLibraryDatabaseEntry>();
        song->setArtworkType(MusicLibraryHelper::kSongs);
        // A NULL stays none: the song then has no identifier to delete by.
        song->setTexts({{MediaLibraryDatabaseEntry::Text::Identifier, columnText(statement.get(), 0)},
                        {MediaLibraryDatabaseEntry::Text::ArtworkCacheID, columnText(statement.get(), 1)}});
        songs.push_back(std::move(song));
    }
    return songs;
}

void ViewController::deleteArtworkOfAllSongsOfSelectedAlbum() {
    const auto indexPath = tableView()->indexPathForSelectedRow();
    const auto row = indexPath ? getItemAtPosition(*indexPath) : nullptr;
    if (!row) return;
    for (const auto& song : getAllSongsfromAlbumIdentifier(row->identifier().value_or(""))) {
        if (deleteArtworkForItem(song)) continue;
        NSLog(kDeleteFailed,
              song->artworkCacheID() ? foundation::FormatArg(*song->artworkCacheID()) : foundation::FormatArg());
        (void)deleteArtworkForItem(song);
    }
}

}  // namespace lumarc
