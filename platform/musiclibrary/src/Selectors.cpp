#include "Selectors.h"

#include <mutex>
#include <set>
#include <string>

#include "foundation/NSLog.h"
#include "musiclibrary/LibraryLayout.h"

namespace musiclibrary::detail {

namespace {

enum : unsigned { k6 = 1, k7 = 2, k80 = 4, k84 = 8 };  // 8.4 and 9.x answer alike

struct Entry {
    std::string_view className;
    std::string_view selector;
    unsigned eras;
};

constexpr Entry kTable[] = {
    {"ML3MusicLibrary", "initWithPath:", k7 | k80 | k84},
    {"ML3MusicLibrary", "initWithPath:enableWrites:", k6},
    {"ML3MusicLibrary", "hasArtworkForCacheID:ensureArtworkFileExists:", k6 | k7},
    {"ML3MusicLibrary", "artworkDataForCacheID:formatID:", k6 | k7},
    {"ML3MusicLibrary", "insertArtworkWithImageData:forCacheID:", k6},
    {"ML3MusicLibrary", "insertArtworkWithImageData:forCacheID:forFormatID:", k7},
    {"ML3MusicLibrary", "importOriginalArtworkFromImageData:withArtworkToken:artworkType:sourceType:mediaType:", k80 | k84},
    {"ML3MusicLibrary", "executeSQL:", k6},
    {"ML3MusicLibrary", "deleteArtworkForCacheID:", k6 | k7},
    {"ML3MusicLibrary", "deleteArtworkWithToken:", k80},
    {"ML3MusicLibrary", "deleteArtworkToken:", k84},
    {"ML3DatabaseConnection", "initWithDatabasePath:", k7 | k80 | k84},
    {"ML3DatabaseConnection", "open", k7 | k80 | k84},
    {"ML3DatabaseConnection", "executeUpdate:", k7 | k80 | k84},
    {"ML3DatabaseConnection", "_sqliteHandle", k7 | k80 | k84},
};

unsigned eraBit(LibraryEra era) {
    switch (era) {
        case LibraryEra::Below7: return k6;
        case LibraryEra::Seven: return k7;
        case LibraryEra::EightZero: return k80;
        case LibraryEra::EightFour:
        case LibraryEra::Nine: return k84;
    }
    return 0;
}

std::mutex& hiddenMutex() {
    static std::mutex m;
    return m;
}
std::multiset<std::string, std::less<>>& hidden() {
    static std::multiset<std::string, std::less<>> h;
    return h;
}

}  // namespace

bool selectorAvailable(std::string_view className, std::string_view selector) {
    {
        std::lock_guard lock(hiddenMutex());
        if (hidden().count(selector)) return false;
    }
    const unsigned bit = eraBit(libraryEraForSystemVersion(currentSystemVersion()));
    for (const Entry& e : kTable)
        if (e.className == className && e.selector == selector) return (e.eras & bit) != 0;
    return false;
}

void hideSelector(std::string_view selector) {
    std::lock_guard lock(hiddenMutex());
    hidden().emplace(selector);
}

void unhideSelector(std::string_view selector) {
    std::lock_guard lock(hiddenMutex());
    auto it = hidden().find(selector);
    if (it != hidden().end()) hidden().erase(it);
}

void logUnrecognizedSelector(std::string_view className, std::string_view selector) {
    foundation::NSLog("-[%s %s]: unrecognized selector sent to instance", std::string(className), std::string(selector));
}

}  // namespace musiclibrary::detail
