#pragma once
// The rows of one library list: the list query's result read into entries, with the first-letter
// sections the list screen shows. ViewController::executeSearchQuery fills its state from here; the
// reading needs no screen, so tools and benchmarks use it as well.
//
// Main thread (the query runs on the caller's thread; SQLite and the defaults are safe anywhere, but
// the alert of a failed query is not).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/MediaLibraryDatabaseEntry.h"

namespace lumarc {

// Section key -> number of rows in it.
using IndexDictionary = std::map<std::string, std::int64_t>;

struct LibraryListRows {
    // In query order (sorted by title without regard to ASCII case).
    std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> items;
    // Every row with a non-empty title counts once under its title's key; empty titles count nowhere.
    IndexDictionary indexDictionary;
    // The positions in items of each key's rows, in query order: indexDictionary's counts are their sizes.
    std::map<std::string, std::vector<std::uint32_t>> sectionItems;
};

// The section key of a title: its first character (code point) upper-cased, so "abc" and "Abc" count
// under "A", "7up" under "7" and "ßa" under "SS"; none for an empty title.
std::optional<std::string> sectionKeyForTitle(std::string_view title);

// YES for none, "" and "0": the row has no artwork identifier.
bool artworkCacheIdIsEmpty(const std::optional<std::string>& artworkCacheID);

// Runs MusicLibraryHelper's list query of the type and reads every row it yields:
//  - texts by position (none for NULL): id 0, title 1, subtitle 2, identifier 4; for songs the media
//    path (columns 13 and 14 joined as a path, when both are there) and the numbers 15-22;
//  - the relative artwork path from system 8.0 on (the last column for songs, column 6 otherwise), kept
//    on the entry from 7.2 on;
//  - the identifier falls back to column 3 (the representative item's) when it is empty, and always
//    for albums and artists from 8.0 on;
//  - with the setting "switchMissingArtwork" off (or absent), rows without an identifier are left out.
// Without a statement (the database does not open, the text does not prepare, an unknown type) it logs
// "Query failed!" and gives no rows. A failing step ends the rows as their end does.
LibraryListRows loadLibraryListRows(std::int32_t artworkType);

}  // namespace lumarc
