#pragma once
// ML3MusicLibrary: the phone's private music-library object over the library database and its artwork
// store. The class belongs to the MusicLibrary framework: it exists only when the framework file
// (kFrameworkPath) is in the device root — foundation::NSClassFromString("ML3MusicLibrary") says so,
// and the initialisers give none without it, as sending them to a missing class would.
//
// Which operations exist follows the emulated system version (currentSystemVersion), as on the phone:
//
//   operation                                            6.x  7.x  8.0-8.3  8.4/9.x
//   initWithPath:                                         -    +     +        +
//   initWithPath:enableWrites:                            +    -     -        -
//   hasArtworkForCacheID:ensureArtworkFileExists:         +    +     -        -
//   artworkDataForCacheID:formatID:                       +    +     -        -
//   insertArtworkWithImageData:forCacheID:                +    -     -        -
//   insertArtworkWithImageData:forCacheID:forFormatID:    -    +     -        -
//   importOriginalArtworkFromImageData:withArtworkToken:
//       artworkType:sourceType:mediaType:                 -    -     +        +
//   executeSQL:                                           +    -     -        -
//   deleteArtworkForCacheID:                              +    +     -        -
//   deleteArtworkWithToken:                               -    -     +        -
//   deleteArtworkToken:                                   -    -     -        +
//
// respondsToSelector() answers from this table. An operation sent where it does not exist does
// nothing: it logs "-[ML3MusicLibrary <selector>]: unrecognized selector sent to instance" and answers
// NO or none, so a wrong branch shows in tests without ending the program.
//
// Storage. Below 8.0 artwork is kept by cache id: artwork_info lists each id's formats (offset 0,
// length = size) and the bytes live in the same database (kArtworkDataTable), so rows and bytes change
// in one transaction and survive a restart. From 8.0 on, originals are files under Artwork/Originals
// named by the artwork rows' relative_path.
//
// Every operation opens its own connection to the database, so what one writes the next one (or any
// other reader) sees. Writes happen in one transaction each, with artwork files replaced so that a
// failure leaves the database and the files as they were. A database that is missing, is not a
// database, is locked, or lacks a table makes the operation answer NO or none with a log line; nothing
// is created or overwritten then. Results are NO or none as well for an image that does not decode, an
// empty (or zero) cache id or token, and a write refused because the library was opened without writes.
// Any format id and mediaType are accepted.
//
// Thread-safety: an instance may be used from any thread; the operations serialise through SQLite's
// locking. Cache ids are decimal texts, read like longLongValue ("0", "" and "abc" are no id).

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSData.h"

namespace musiclibrary {

class ML3MusicLibrary {
public:
    static constexpr const char* kClassName = "ML3MusicLibrary";

    // [[ML3MusicLibrary alloc] initWithPath:] — a library object bound to a database device path. None
    // when the class is not on this device or the initialiser does not exist on this system version.
    // The database is not touched until an operation needs it.
    static std::shared_ptr<ML3MusicLibrary> initWithPath(std::string_view databasePath);
    static std::shared_ptr<ML3MusicLibrary> initWithPathEnableWrites(std::string_view databasePath, bool enableWrites);

    // Whether instances answer the selector ("deleteArtworkToken:") on this system version.
    bool respondsToSelector(std::string_view selector) const;
    static bool instancesRespondToSelector(std::string_view selector);

    // YES when artwork_info lists the cache id; with ensureFileExists also its stored bytes must exist.
    bool hasArtworkForCacheIDEnsureArtworkFileExists(std::string_view cacheID, bool ensureFileExists) const;
    // The stored bytes of one format, or none.
    std::optional<foundation::NSData> artworkDataForCacheIDFormatID(std::string_view cacheID,
                                                                    std::uint32_t formatID) const;
    // Stores the image under the nine formats (kArtworkFormatIDs), one artwork_info row each, replacing
    // what the id had under them. Item and collection rows are left alone.
    [[nodiscard]] bool insertArtworkWithImageDataForCacheID(const foundation::NSData& imageData, std::string_view cacheID);
    // The same for one format.
    [[nodiscard]] bool insertArtworkWithImageDataForCacheIDForFormatID(const foundation::NSData& imageData,
                                                                       std::string_view cacheID, std::uint32_t formatID);
    // Writes Originals/<the token's path> with the bytes as given, and inserts or replaces the artwork row
    // (token, sourceType, path, artworkType). The path is the one the token's rows already name, else a
    // new one from the token in the library's naming (with ".jpeg" unless its paths have none). Stale
    // cache copies are removed; no item is linked. The best tokens that depend on the token are worked
    // out again: on 8.0-8.3 those of the items whose source columns name it (and the token the
    // collections they represent cache from them), from 8.4 on those of the entities linked to it.
    [[nodiscard]] bool importOriginalArtworkFromImageDataWithArtworkTokenArtworkTypeSourceTypeMediaType(
        const foundation::NSData& imageData, std::string_view token, int artworkType, int sourceType,
        std::uint32_t mediaType);
    // Runs the statement(s) in one transaction; YES when all succeeded.
    [[nodiscard]] bool executeSQL(std::string_view sql);
    // Removes the id's artwork_info rows and stored bytes. YES also when it had none.
    [[nodiscard]] bool deleteArtworkForCacheID(std::string_view cacheID);
    // 8.0-8.3: removes the token's artwork rows and files, clears the token from item_artwork and the
    // collections' token columns, and works out the best tokens of the items (and of the collections
    // that cached it) again. YES also when nothing had the token.
    [[nodiscard]] bool deleteArtworkWithToken(std::string_view token);
    // 8.4 on: removes the token's artwork and artwork_token rows and files, and works out the affected
    // best tokens again. YES also when nothing had the token.
    [[nodiscard]] bool deleteArtworkToken(std::string_view token);

    const std::string& databasePath() const { return path_; }
    bool writesEnabled() const { return writes_; }
    // What "%@" shows: "<ML3MusicLibrary: 0x...>".
    std::string description() const;

    // For tests: while it lives, the named selectors are answered NO and behave as absent (e.g. both token
    // deletions, to reach a caller's third branch). Scopes nest.
    class ScopedHiddenSelectors {
    public:
        explicit ScopedHiddenSelectors(std::initializer_list<std::string_view> selectors);
        ~ScopedHiddenSelectors();
        ScopedHiddenSelectors(const ScopedHiddenSelectors&) = delete;
        ScopedHiddenSelectors& operator=(const ScopedHiddenSelectors&) = delete;

    private:
        std::vector<std::string> selectors_;
    };

    // Use the initialisers; public only for make_shared.
    ML3MusicLibrary(std::string path, bool writes) : path_(std::move(path)), writes_(writes) {}

private:
    bool answers(std::string_view selector) const;
    bool canWrite(std::string_view selector) const;

    std::string path_;
    bool writes_;
};

}  // namespace musiclibrary
