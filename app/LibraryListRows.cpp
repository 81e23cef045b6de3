#include "app/LibraryListRows.h"

#include "app/LibrarySQL.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/SystemVersion.h"

namespace lumarc {

namespace {

// The bytes of the first UTF-8 sequence of text; a malformed lead byte counts as a character of one
// byte (the upper-casing then shows it as U+FFFD).
std::string_view firstCharacter(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
    }
    if (length > text.size()) length = 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return text.substr(0, 1);
    }
    return text.substr(0, length);
}

}  // namespace

std::optional<std::string> sectionKeyForTitle(std::string_view title) {
    if (title.empty()) return std::nullopt;
    const std::string_view first = firstCharacter(title);
    if (first.size() == 1 && static_cast<unsigned char>(first[0]) < 0x80) {
        char c = first[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return std::string(1, c);
    }
    return foundation::NSString::uppercaseString(first);
}

bool artworkCacheIdIsEmpty(const std::optional<std::string>& artworkCacheID) {
    return !artworkCacheID || artworkCacheID->empty() || *artworkCacheID == "0";
}

LibraryListRows loadLibraryListRows(std::int32_t artworkType) {
    LibraryListRows rows;
    LibraryStatement statement =
        MusicLibraryHelper::executeQuery(MusicLibraryHelper::getAllEntriesQueryWithType(artworkType));
    if (!statement) {
        foundation::NSLog("Query failed!");
        return rows;
    }
    sqlite3_stmt* st = statement.get();
    const foundation::SystemVersion v = foundation::SystemVersion::current();
    const bool songs = artworkType == MusicLibraryHelper::kSongs;
    const bool collection = artworkType == MusicLibraryHelper::kAlbums || artworkType == MusicLibraryHelper::kArtists;
    const bool keepRowsWithoutArtwork =
        foundation::NSUserDefaults::standardUserDefaults()->boolForKey("switchMissingArtwork");
    const bool keepsArtworkPath = v.isAtLeast7_2();

    // Keys repeat from row to row; the last one found is kept so most rows skip the map lookup.
    std::string lastKey;
    std::vector<std::uint32_t>* lastSection = nullptr;

    while (sqlite3_step(st) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        std::optional<std::string_view> id = columnText(st, 0);
        const std::optional<std::string_view> title = columnText(st, 1);
        const std::optional<std::string_view> subtitle = columnText(st, 2);
        const std::optional<std::string_view> identifier = columnText(st, 4);
        std::optional<std::string> mediaPath;
        std::int64_t contentRating = 0, contentRatingLevel = 0, mediaKind = 0, mediaType = 0, relativeVolume = 0;
        double startTime = 0, stopTime = 0, totalTime = 0;
        if (songs) {
            const auto base = columnText(st, 13);
            const auto location = columnText(st, 14);
            if (base && location) mediaPath = foundation::NSString::stringByAppendingPathComponent(*base, *location);
            contentRating = sqlite3_column_int64(st, 15);
            contentRatingLevel = sqlite3_column_int64(st, 16);
            mediaKind = sqlite3_column_int64(st, 17);
            mediaType = sqlite3_column_int64(st, 18);
            startTime = sqlite3_column_double(st, 19);
            stopTime = sqlite3_column_double(st, 20);
            totalTime = static_cast<double>(sqlite3_column_int64(st, 21));
            relativeVolume = sqlite3_column_int64(st, 22);
        }
        std::optional<std::string_view> artworkPath;
        if (v.isAtLeast8_0()) artworkPath = columnText(st, songs ? n - 1 : 6);

        const bool idEmpty = !id || id->empty() || *id == "0";
        if ((n >= 4 && idEmpty) || (v.isAtLeast8_0() && collection)) {
            if (auto representative = columnText(st, 3)) id = representative;
        }
        if (!keepRowsWithoutArtwork && (!id || id->empty())) continue;

        auto entry = std::make_shared<MediaLibraryDatabaseEntry>();
        using Text = MediaLibraryDatabaseEntry::Text;
        entry->setTexts({{Text::ArtworkCacheID, id},
                         {Text::Title, title},
                         {Text::Subtitle, subtitle},
                         {Text::Identifier, identifier},
                         {Text::MediaPath, mediaPath ? std::optional<std::string_view>(*mediaPath) : std::nullopt},
                         {Text::ArtworkPath, keepsArtworkPath ? artworkPath : std::nullopt}});
        entry->setContent_rating(contentRating);
        entry->setContent_rating_level(contentRatingLevel);
        entry->setMedia_kind(mediaKind);
        entry->setMedia_type(mediaType);
        entry->setRelative_volume(relativeVolume);
        entry->setStart_time_ms(startTime);
        entry->setStop_time_ms(stopTime);
        entry->setTotal_time_ms(totalTime);

        const auto position = static_cast<std::uint32_t>(rows.items.size());
        rows.items.push_back(std::move(entry));
        if (title && !title->empty()) {
            std::string key = *sectionKeyForTitle(*title);
            if (!lastSection || key != lastKey) {
                lastSection = &rows.sectionItems[key];
                lastKey = std::move(key);
            }
            lastSection->push_back(position);
        }
    }
    for (const auto& [key, positions] : rows.sectionItems) {
        rows.indexDictionary[key] = static_cast<std::int64_t>(positions.size());
    }
    return rows;
}

}  // namespace lumarc
