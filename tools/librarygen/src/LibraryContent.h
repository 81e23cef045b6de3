#pragma once
// The generator's two inner stages: planning what the library holds (version-independent, from the
// seed), and writing it out (database rows, artwork and media files) for one version.

#include <cstdint>
#include <string>
#include <vector>

#include "librarygen/LibraryGenerator.h"

namespace librarygen {

// A cover image to draw: the generator renders each at most once per size.
struct CoverImage {
    std::string title;
    std::uint32_t rgb = 0;
};

// A local media file to write: kind by media type.
struct MediaFileJob {
    std::string devicePath;
    bool video = false;
};

// An artwork file to write (8.0 on): Originals/relativePath and its cache copies.
struct ArtworkFileJob {
    std::string relativePath;
    int cover = 0;
};

// Below 8.0: the bytes of one cache id come from this cover (dataStored false: rows only).
struct CachedArtworkJob {
    std::int64_t cacheId = 0;
    int cover = 0;
};

struct LibraryContent {
    GeneratedLibrary library;
    std::vector<CoverImage> covers;
    std::vector<MediaFileJob> mediaFiles;
    std::vector<ArtworkFileJob> artworkFiles;
    std::vector<CachedArtworkJob> cachedArtwork;  // parallel to library.cachedArtwork
    // Per song (parallel to library.songs): file size, and the dates the rows carry.
    std::vector<std::int64_t> fileSizes;
};

// Plans the content and encodes it for options.version. Deterministic in options.
LibraryContent planLibrary(const LibraryOptions& options, int mp3Bytes, int videoBytes);

// Writes the rows of content into an open, empty database (schema included), in one transaction.
[[nodiscard]] bool writeLibraryDatabase(const std::string& hostPath, const LibraryContent& content,
                                        const std::vector<std::vector<std::uint8_t>>& cachedBytes,
                                        std::string* error);

}  // namespace librarygen
