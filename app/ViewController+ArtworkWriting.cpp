// The list screen's artwork writing: changeAlbumArtToImage hands a new cover to every selected row in
// the way the running system version stores artwork, after giving a row without an artwork
// identifier a new one.
//
//   below 7.0     one framework insert (every format at once)
//   7.0 - 8.0     nine framework inserts, one per format identifier
//   8.0 - 8.4     nine imports of the original, and 2.0 s later a source-type update of its row
//   8.4 on        JPEG files written straight into the artwork store: the original, and one copy
//                 scaled to fit each of the 13 thumbnail sizes
//
// Values from outside (tokens, identifiers) reach SQL as bound parameters wherever the statement
// goes through a connection that can bind; the one path that can only send text (executeSQL: below
// 7.0) takes integers only, checked before they are written in.

#include <openssl/evp.h>

#include "app/ArtworkFileWriter.h"
#include "app/LibrarySQL.h"
#include "app/LocalizedString.h"
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSData.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/Runtime.h"
#include "foundation/SystemVersion.h"
#include "graphics/UIImage.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplication.h"

namespace lumarc {

using foundation::NSData;
using foundation::NSLog;
using foundation::NSString;

namespace {

constexpr const char* kInsertFailed = "Error: insertArtworkWithImageData:forCacheID: failed (cacheID: %@)";
constexpr const char* kNotYetSupported = "Operation not yet supported";
constexpr int kPurchaseHistorySource80 = 3;
constexpr int kCoverArtworkType = 1;

// What "%@" shows for an optional text.
foundation::FormatArg textArg(const std::optional<std::string>& text) {
    return text ? foundation::FormatArg(*text) : foundation::FormatArg();
}

void showNotYetSupportedAlert() {
    auto alert =
        std::make_shared<ui::UIAlertView>(std::nullopt, localizedString(kNotYetSupported), nullptr, std::string("OK"));
    alert->show();
}

// The source-type update that follows an 8.0 import: the framework may store the original with no
// source; it belongs to the purchase-history source the import named.
void updateArtworkSourceType(const std::string& token) {
    (void)MusicLibraryHelper::executeUpdateQuery(
        "UPDATE artwork SET artwork_source_type=3 WHERE artwork_source_type=0 AND artwork_token=?1", {token});
}

}  // namespace

// ---- identifiers ----

std::string ViewController::md5(const NSData& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    std::string hex;
    hex.reserve(2 * std::size_t{length});
    for (unsigned int i = 0; i < length; ++i)
        hex += NSString::stringWithFormat("%02x", static_cast<unsigned>(digest[i]));
    return hex;
}

std::string ViewController::getHashFromImage(const NSData& data) {
    const std::string digest = md5(data).substr(0, 9);
    std::string identifier;
    for (const char c : digest)
        identifier += NSString::stringWithFormat("%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    return identifier;
}

std::string ViewController::getAddMissingArtworkUpdateQueryForIdentifierUsingArtworkIdentifier(
    const std::string& /*identifier: bound as ?2*/, const std::string& /*artworkIdentifier: bound as ?1*/) {
    const foundation::SystemVersion v = foundation::SystemVersion::current();
    std::string table, keyColumn;
    switch (artworkType()) {
    case MusicLibraryHelper::kAlbums: table = "album", keyColumn = "album_pid"; break;
    case MusicLibraryHelper::kArtists: table = "album_artist", keyColumn = "album_artist_pid"; break;
    case MusicLibraryHelper::kSongs:
        table = v.isAtLeast8_0() ? "item_artwork" : "item_extra";
        keyColumn = "item_pid";
        break;
    default: NSLog("unknown!"); break;
    }
    if (v.isAtLeast8_4()) {
        showNotYetSupportedAlert();
        return "";
    }
    if (table.empty()) return "";
    // Between 6.9 and 8.0 the Artists list shows the artist image's cache id (a text column), not the
    // cache id of a member song that album_artist.artwork_cache_id copies: the new one goes where the
    // list looks.
    if (artworkType() == MusicLibraryHelper::kArtists && !v.isAtLeast8_0() && v.isAtLeast6_9()) {
        return "UPDATE album_artist SET artist_artwork_cache_id=?1 WHERE (artist_artwork_cache_id='' OR "
               "artist_artwork_cache_id='0' OR artist_artwork_cache_id IS NULL) AND album_artist_pid=?2";
    }
    // From 8.0 every list shows a song's best token (an album or artist its representative song's),
    // which the framework works out from the song's source tokens when artwork is imported for one of
    // them: the new identifier becomes the song's purchase-history token, the source the import names.
    // (The album's and artist's own token columns are caches or the artist image, which the list does
    // not take its identifier from.)
    if (v.isAtLeast8_0()) {
        const std::string song = artworkType() == MusicLibraryHelper::kSongs
                                     ? std::string("?2")
                                     : NSString::stringWithFormat("(SELECT representative_item_pid FROM %@ WHERE %@=?2)",
                                                                  table, keyColumn);
        return "UPDATE item_artwork SET purchase_history_artwork_token=?1 WHERE (purchase_history_artwork_token='' "
               "OR purchase_history_artwork_token IS NULL) AND item_pid=" +
               song;
    }
    return NSString::stringWithFormat(
        "UPDATE %@ SET artwork_cache_id=?1 WHERE (artwork_cache_id=0 OR artwork_cache_id IS NULL) AND %@=?2", table,
        keyColumn);
}

std::optional<std::string> ViewController::executeMissingArtworkUpdateQueryForMediaItemUsingImage(
    const std::shared_ptr<MediaLibraryDatabaseEntry>& item, const NSData& imageData) {
    const auto library = MusicLibraryHelper::openMusicLibraryShared();
    const foundation::SystemVersion v = foundation::SystemVersion::current();
    const std::string artworkIdentifier = getHashFromImage(imageData);
    if (v.isAtLeast8_4()) {
        showNotYetSupportedAlert();
        return std::nullopt;
    }
    (void)foundation::dlopen(foundation::Runtime::kMusicLibraryFramework, 1);
    const std::string identifier = item ? item->identifier().value_or("") : "";
    const std::string sql =
        getAddMissingArtworkUpdateQueryForIdentifierUsingArtworkIdentifier(identifier, artworkIdentifier);
    if (sql.empty()) return std::nullopt;
    const auto key = parseInteger(identifier);
    const auto newCacheID = parseInteger(artworkIdentifier);

    // Above the 6.x releases the framework has its own database connection.
    if (foundation::SystemVersion::coreFoundationIsAbove6()) {
        const auto connection = MusicLibraryHelper::openDatabaseConnection();
        NSLog("DBConnClass is %@",
              connection ? foundation::FormatArg(connection->description()) : foundation::FormatArg());
        if (!connection || !connection->_sqliteHandle()) NSLog("error: open: failed");
        int changes = 0;
        const MusicLibraryHelper::SQLValue value = v.isAtLeast8_0() ? MusicLibraryHelper::SQLValue(artworkIdentifier)
                                                                    : MusicLibraryHelper::SQLValue(newCacheID.value_or(0));
        if (!key || (!v.isAtLeast8_0() && !newCacheID) ||
            !MusicLibraryHelper::executeUpdateQueryOnConnection(connection.get(), sql, {value, *key}, &changes)) {
            NSLog("error: executeUpdate:%@ failed", sql);
            return std::nullopt;
        }
        // Only a row that now holds the identifier is found by it.
        if (changes == 0) return std::nullopt;
        return artworkIdentifier;
    }

    // executeSQL: takes a text alone: both values are integers, checked, and written in as such.
    if (!key || !newCacheID) {
        NSLog("error: executeSQL:%@ failed", sql);
        return std::nullopt;
    }
    std::string text = sql;
    text.replace(text.find("?1"), 2, std::to_string(*newCacheID));
    text.replace(text.find("?2"), 2, std::to_string(*key));
    if (!library || !library->executeSQL(text)) {
        NSLog("error: executeSQL:%@ failed", text);
        return std::nullopt;
    }
    return artworkIdentifier;
}

// ---- the background task ----

void ViewController::beginBackgroundUpdateTask() {
    std::weak_ptr<ViewController> weak = self<ViewController>();
    backgroundUpdateTask_ = ui::UIApplication::sharedApplication()->beginBackgroundTaskWithExpirationHandler([weak] {
        if (auto self = weak.lock()) self->endBackgroundUpdateTask();
    });
}

void ViewController::endBackgroundUpdateTask() {
    if (backgroundUpdateTask_ == ui::UIBackgroundTaskInvalid) return;
    ui::UIApplication::sharedApplication()->endBackgroundTask(backgroundUpdateTask_);
    backgroundUpdateTask_ = ui::UIBackgroundTaskInvalid;
}

// ---- the change ----

bool ViewController::changeAlbumArtToImage(const graphics::UIImageRef& image) {
    // Nothing to store: no row is touched and the list stays as it is.
    if (!image || !image->CGImage()) {
        NSLog("changeAlbumArtToImage: no image to apply");
        return false;
    }
    beginBackgroundUpdateTask();
    // The PNG data the framework's calls and the new identifiers are made of; encoded once, when first
    // needed (the files of 8.4 on are JPEG).
    std::optional<NSData> pngData;
    bool pngEncoded = false;
    const auto png = [&]() -> const std::optional<NSData>& {
        if (!pngEncoded) {
            pngData = graphics::UIImagePNGRepresentation(image);
            pngEncoded = true;
            if (!pngData) NSLog("changeAlbumArtToImage: the image has no PNG form");
        }
        return pngData;
    };
    const auto library = MusicLibraryHelper::openMusicLibraryShared();
    const std::vector<ui::NSIndexPath> selected = tableView()->indexPathsForSelectedRows();
    ArtworkFileWriter files(image);

    bool result = false;
    for (const auto& indexPath : selected) {
        const std::shared_ptr<MediaLibraryDatabaseEntry> row = getItemAtPosition(indexPath);
        std::optional<std::string> id = row ? row->artworkCacheID() : std::nullopt;
        if (artworkCacheIdIsEmpty(id)) {
            // The artwork goes where the list will look for it: under the identifier just written.
            if (png()) {
                auto written = executeMissingArtworkUpdateQueryForMediaItemUsingImage(row, *png());
                if (written) id = std::move(written);
            }
        }
        const std::string cacheID = id.value_or("");
        const foundation::SystemVersion v = foundation::SystemVersion::current();
        bool succeeded = false;
        if (v.isAtLeast7_0() && !v.isAtLeast8_0()) {
            succeeded = true;
            for (const std::uint32_t format : artworkFormatIDs()) {
                const bool inserted = library && png() &&
                                      library->insertArtworkWithImageDataForCacheIDForFormatID(*png(), cacheID, format);
                succeeded = succeeded && inserted;
            }
        } else if (v.isAtLeast8_4()) {
            succeeded = row && files.writeFilesForRow(*row);
        } else if (v.isAtLeast8_0()) {
            succeeded = true;
            for (const std::uint32_t format : artworkFormatIDs()) {
                const bool imported =
                    library && png() &&
                    library->importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(
                        *png(), cacheID, kCoverArtworkType, kPurchaseHistorySource80, format);
                succeeded = succeeded && imported;
            }
            dispatch::dispatch_after(dispatch::dispatch_time(dispatch::DISPATCH_TIME_NOW, 2 * dispatch::NSEC_PER_SEC),
                                     dispatch::dispatch_get_current_queue(),
                                     [cacheID] { updateArtworkSourceType(cacheID); });
        } else {
            succeeded = library && png() && library->insertArtworkWithImageDataForCacheID(*png(), cacheID);
        }
        if (!succeeded) NSLog(kInsertFailed, textArg(id));
        result = succeeded;
    }

    executeSearchQuery();
    refreshTableKeepSelection();
    endBackgroundUpdateTask();
    return result;
}

}  // namespace lumarc
