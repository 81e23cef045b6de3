// bench-librarygen: times the generation of a large music library (100,000 songs by default) with the
// demo device's content rules: covers drawn with their titles, media files, the version's artwork store.
//   bench-librarygen [--songs N] [--albums N] [--version V] [--plain-covers] [--threads N] [--keep DIR]
// Without --keep the library is written into a temporary folder that is removed afterwards.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

#include "librarygen/LibraryGenerator.h"

namespace fs = std::filesystem;

namespace {

std::uintmax_t folderBytes(const fs::path& folder, std::size_t* files) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            total += it->file_size(ec);
            ++*files;
        }
    }
    return total;
}

int usage() {
    std::cerr << "usage: bench-librarygen [--songs N] [--albums N] [--version V] [--plain-covers] [--threads N] "
                 "[--keep DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int songs = 100000, albums = -1;
    std::string version = "9.3", keep;
    bool plain = false;
    unsigned threads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--songs") songs = std::atoi(next().c_str());
        else if (arg == "--albums") albums = std::atoi(next().c_str());
        else if (arg == "--version") version = next();
        else if (arg == "--plain-covers") plain = true;
        else if (arg == "--threads") threads = static_cast<unsigned>(std::atoi(next().c_str()));
        else if (arg == "--keep") keep = next();
        else return usage();
    }
    const auto parsed = librarygen::SystemVersion::parse(version);
    if (!parsed || songs < 0) return usage();
    librarygen::LibraryOptions options = librarygen::demoLibraryOptions(*parsed);
    options.songCount = songs;
    // About ten songs an album, as in the demo (300 in 40 is 7.5).
    options.albumCount = albums >= 0 ? albums : std::max(1, songs / 10);
    options.coverText = !plain;
    options.threads = threads;

    const fs::path root = keep.empty() ? fs::temp_directory_path() / ("bench-librarygen-" + std::to_string(::getpid()))
                                       : fs::path(keep);
    std::error_code ec;
    fs::remove_all(root, ec);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    auto library = librarygen::generateLibrary(root, options, &error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!library) {
        std::cerr << "bench-librarygen: " << error << "\n";
        return 1;
    }
    std::size_t files = 0;
    const auto bytes = folderBytes(root, &files);
    const auto db = librarygen::hostPathInRoot(root, "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb");
    std::cout << "system " << parsed->text() << ": " << library->songs.size() << " songs, " << library->albums.size()
              << " albums, " << library->artworks.size() << " artwork rows, " << library->cachedArtwork.size()
              << " cache ids\n"
              << "generated in " << seconds << " s (" << (options.coverText ? "drawn" : "plain") << " covers, "
              << (threads ? std::to_string(threads) : std::string("all")) << " threads)\n"
              << "database " << fs::file_size(db, ec) / (1024 * 1024) << " MiB; " << files << " files, "
              << bytes / (1024 * 1024) << " MiB in all\n";
    if (keep.empty()) fs::remove_all(root, ec);
    return 0;
}
