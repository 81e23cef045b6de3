// The zipped export of the Songs list against Info-ZIP's zip, in one run: the same song files, the
// same compression choice (songs are stored: the export's writer stores audio by its extension, zip
// runs with "-n .mp3"), the same entry names.
//
//   bench-export [--songs N] [--mb SIZE] [--rounds R]
//
// The export's part is what the zipped export does from the selected rows on: the items (names from
// the titles), the archive folder, the archive written and renamed into place. zip's part is one zip
// command over a folder of links with those names (the links are made once, not timed). Each figure
// is the median of R alternating rounds on files in the page cache; the last line is the ratio.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/MediaFileExport.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// MPEG-1 layer III frames at 128 kbit/s: a header, then a body of noise (what encoded audio looks like
// to a compressor: nothing to gain).
std::string mp3Like(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size + 418);
    while (out.size() < size) {
        const unsigned char header[4] = {0xFF, 0xFB, 0x90, 0x64};
        out.append(reinterpret_cast<const char*>(header), 4);
        for (int i = 0; i < 414; ++i) out.push_back(static_cast<char>(rng()));
    }
    out.resize(size);
    return out;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
    int songs = 200, rounds = 3;
    double mb = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--songs") songs = std::max(1, std::stoi(next()));
        else if (a == "--mb") mb = std::stod(next());
        else if (a == "--rounds") rounds = std::max(1, std::stoi(next()));
        else {
            std::fprintf(stderr, "usage: bench-export [--songs N] [--mb SIZE] [--rounds R]\n");
            return 2;
        }
    }
    if (shell("command -v zip >/dev/null && command -v unzip >/dev/null") != 0) {
        std::fprintf(stderr, "bench-export: Info-ZIP's zip and unzip are needed\n");
        return 1;
    }
    char scratch[] = "/tmp/bench-export.XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    const fs::path root = scratch;
    foundation::DeviceRoot::setCurrent(root);
    fs::create_directories(root / "private/var/mobile/tmp");
    fs::create_directories(root / "Applications/Lumarc.app");
    if (!foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.lumarc"}, {"CFBundleDisplayName", "Lumarc"}},
            root / "Applications/Lumarc.app/Info.plist")) {
        return 1;
    }
    foundation::NSBundle::setMainBundlePath("/Applications/Lumarc.app");

    // The songs as the library keeps them, and the rows of a selection of all of them.
    const std::size_t size = static_cast<std::size_t>(mb * 1e6);
    std::vector<std::shared_ptr<lumarc::MediaLibraryDatabaseEntry>> rows;
    for (int i = 0; i < songs; ++i) {
        char relative[64], title[64];
        std::snprintf(relative, sizeof relative, "iTunes_Control/Music/F%02d/S%04d.mp3", i % 50, i);
        std::snprintf(title, sizeof title, "Song %03d: Take %d", i, i % 7);
        const fs::path file = root / "private/var/mobile/Media" / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << mp3Like(size, static_cast<unsigned>(i + 1));
        auto row = std::make_shared<lumarc::MediaLibraryDatabaseEntry>();
        row->setArtworkType(2);
        row->setTitle(std::string(title));
        row->setMediaPath(std::string(relative));
        rows.push_back(std::move(row));
    }
    // zip's input: the same names, as links in a folder of their own.
    const fs::path staged = root / "staged";
    fs::create_directories(staged);
    std::string names;
    for (const auto& item : lumarc::mediaFileExportItems(rows)) {
        fs::create_hard_link(*foundation::DeviceRoot::resolve(item.sourcePath), staged / item.fileName);
        names += " " + quoted(item.fileName);
    }
    const fs::path infozip = root / "infozip.zip";
    const fs::path ours = *foundation::DeviceRoot::resolve(lumarc::mediaFileExportArchivePath());

    std::vector<double> oursTimes, zipTimes;
    bool ok = true;
    for (int r = 0; r < rounds && ok; ++r) {
        auto start = Clock::now();
        const auto items = lumarc::mediaFileExportItems(rows);
        ok = lumarc::createMediaFileExportFolder(lumarc::mediaFileExportArchiveFolder()) &&
             lumarc::writeMediaFileArchive(items, lumarc::mediaFileExportArchivePath()).written() &&
             items.size() == rows.size();
        oursTimes.push_back(seconds(Clock::now() - start));

        fs::remove(infozip);  // zip would otherwise update the earlier archive
        start = Clock::now();
        ok = ok && shell("cd " + quoted(staged.string()) + " && zip -q -n .mp3 " + quoted(infozip.string()) + names) == 0;
        zipTimes.push_back(seconds(Clock::now() - start));
    }
    ok = ok && shell("unzip -tqq " + quoted(ours.string())) == 0;
    if (ok) {
        const double a = median(oursTimes), b = median(zipTimes);
        std::printf("%d songs of %.1f MB, stored: export %.3f s (%.1f MB), zip %.3f s (%.1f MB)\n", songs, mb, a,
                    fs::file_size(ours) / 1e6, b, fs::file_size(infozip) / 1e6);
        std::printf("export/zip time ratio: %.2f (below 1: the export is faster)\n", a / b);
    } else {
        std::fprintf(stderr, "bench-export: an archive failed\n");
    }
    fs::remove_all(root);
    return ok ? 0 : 1;
}
