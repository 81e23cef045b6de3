// bench-artwork: times one change of artwork for 100 selected albums on system 9.3 (the original and a
// copy fitted into each of the 13 thumbnail sizes, for every album) against ImageMagick's convert and vips
// doing the same resizing and JPEG encoding of the same image from the command line, in one run.
//   bench-artwork [--albums N] [--runs N] [--size PIXELS] [--convert PATH] [--vips PATH] [--one-thread]
//                 [--copies-only] [--keep DIR]
//
// --one-thread: the process and the tools it starts run on one processor (their threads share it).
// --copies-only: only the original and 13 copies of one image, --runs times (no device, no tools), to
// profile them.
// Also timed: the 13 copies of one image alone (ArtworkRenditions), against the same copies each drawn
// from the whole picture (how they were made before halved copies served as sources).
//
// Ours: the image file decoded, then ViewController::changeAlbumArtToImage with the albums selected,
// which also reloads the list. The reference: one convert run that reads the same JPEG and writes the
// full-size JPEG and the 13 fitted copies (quality 100, 4:4:4 as ours), then the same 14 files put in
// place for every album (a temporary file renamed over the old one, as ours, though not flushed to the
// disk as ours are; a second reference flushes each file before its rename, as ours, so that both sides
// do the same durable writes). Both write the same files of the same device. Times are medians of --runs runs
// with warm caches, the two sides alternating and taking turns to go first; before each timed run
// the file system is synced (untimed), so that neither side pays the disk for what the other left
// unwritten. Beside the wall times: the processor time of each side (ours: this process; the
// reference: the tools and the putting in place), which other programs on a loaded machine disturb
// far less, and the load averages. The log lines the change writes go to the device's log file (and
// not to the terminal).

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/ArtworkRenditions.h"
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "devicegen/DeviceGenerator.h"
#include "dispatch/MainLoop.h"
#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSData.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/CGContext.h"
#include "graphics/CGImage.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "librarygen/LibraryGenerator.h"
#include "ui/UITableView.h"
#include "BenchImages.h"
#include "BenchStats.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using benchsupport::loadAverages;
using benchsupport::median;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// This process's processor time, all its threads.
double processSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The processor time of the programs this process started and waited for.
double childrenSeconds() { return benchsupport::processorSeconds(RUSAGE_CHILDREN); }

// One timed run: wall time and processor time (negative wall time: it failed).
struct Timing {
    double wall = -1;
    double processor = 0;
};

// Runs a program to its end with its output thrown away; the wall time, or a negative value on failure.
double runProgram(const std::vector<std::string>& args) {
    std::cout.flush();
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds(start);
}

// Puts bytes at path the way the writer does: a temporary file in the same folder renamed over it;
// flushed, the temporary file is also written to the disk before the rename, as the writer's are.
bool replaceFile(const fs::path& path, const std::vector<char>& bytes, bool flushed) {
    const fs::path tmp = path.parent_path() / ("." + path.filename().string() + ".bench");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == bytes.size() && (!flushed || ::fsync(fd) == 0);
    if (::close(fd) != 0 || !written) return false;
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

std::vector<char> readHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int usage() {
    std::cerr << "usage: bench-artwork [--albums N] [--runs N] [--size PIXELS] [--convert PATH] [--vips PATH] "
                 "[--one-thread] [--copies-only] [--keep DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int albums = 100, runs = 5, size = 1200;
    std::string keep, convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert", vips = "vips";
    bool oneThread = false, copiesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--albums")
            albums = std::atoi(next().c_str());
        else if (arg == "--runs")
            runs = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--size")
            size = std::atoi(next().c_str());
        else if (arg == "--convert")
            convert = next();
        else if (arg == "--keep")
            keep = next();
        else if (arg == "--vips")
            vips = next();
        else if (arg == "--one-thread")
            oneThread = true;
        else if (arg == "--copies-only")
            copiesOnly = true;
        else
            return usage();
    }
    if (albums < 1 || size < 16) return usage();
    if (oneThread) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) {
            std::cerr << "bench-artwork: cannot keep to one processor\n";
            return 1;
        }
    }
    if (copiesOnly) {
        const auto picture = graphics::UIImage::imageWithData(
            *graphics::UIImageJPEGRepresentation(benchsupport::photoLike(size, size, 42), 0.92));
        // The processor time beside the wall time: on a shared machine the wall time also holds the
        // time other programs had the processor.
        std::vector<double> times, processor, original;
        for (int r = 0; r < runs; ++r) {
            auto start = Clock::now();
            const double startProcessor = processSeconds();
            const lumarc::ArtworkRenditions renditions(picture, lumarc::MusicLibraryHelper::thumbnailSizes());
            if (!renditions.full()) return 1;
            times.push_back(seconds(start));
            processor.push_back(processSeconds() - startProcessor);
            // The original's encoding alone, which the copies do not need.
            start = Clock::now();
            if (!graphics::UIImageJPEGRepresentation(picture, 1.0)) return 1;
            original.push_back(seconds(start));
        }
        std::cout << "the original and 13 copies of one " << size << "x" << size << " image"
                  << (oneThread ? " on one processor" : "") << ": " << median(times) * 1000 << " ms ("
                  << median(processor) * 1000 << " ms of processor time; median of " << runs
                  << "); the original's encoding alone " << median(original) * 1000 << " ms, so the 13 copies "
                  << (median(times) - median(original)) * 1000 << " ms (goal: under 60 ms on one thread)\n";
        return 0;
    }
    const auto version = *librarygen::SystemVersion::parse("9.3");

    const fs::path root =
        keep.empty() ? fs::temp_directory_path() / ("bench-artwork-" + std::to_string(::getpid())) : fs::path(keep);
    std::error_code ec;
    const fs::path database =
        librarygen::hostPathInRoot(root, "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb");
    if (keep.empty() || !fs::exists(database)) {
        fs::remove_all(root, ec);
        devicegen::DeviceOptions device;
        device.systemVersion = version.text();
        librarygen::LibraryOptions options = librarygen::demoLibraryOptions(version);
        // More albums than are changed: some have no artwork, some share a token.
        options.albumCount = albums + albums / 2 + 20;
        options.songCount = options.albumCount * 3;
        options.coverPixels = 64;
        options.coverText = false;
        options.mediaFiles = false;
        options.cacheSizes = librarygen::defaultCacheSizes(version);
        std::string error;
        if (!devicegen::createDevice(root, device, &error) || !librarygen::generateLibrary(root, options, &error)) {
            std::cerr << "bench-artwork: " << error << "\n";
            return 1;
        }
    }
    foundation::DeviceRoot::setCurrent(root);
    foundation::DeviceProfile::reload();
    dispatch::MainLoop loop;
    foundation::NSUserDefaults::standardUserDefaults()->setBoolForKey(true, "switchMissingArtwork");

    // The picture, as the web picker's download or a photo would come: a JPEG file.
    const fs::path input = root / "bench-input.jpg";
    {
        auto jpeg = graphics::UIImageJPEGRepresentation(benchsupport::photoLike(size, size, 42), 0.92);
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
    }
    const std::string inputDevicePath = "/bench-input.jpg";

    // The albums with artwork files of their own, one per file.
    auto vc = lumarc::ViewController::initWithArtworkType(lumarc::MusicLibraryHelper::kAlbums);
    (void)vc->view();  // loads the list
    auto table = vc->tableView();
    std::vector<ui::NSIndexPath> rows;
    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (ui::NSInteger s = 0; s < table->numberOfSections() && static_cast<int>(rows.size()) < albums; ++s) {
        for (ui::NSInteger r = 0; r < table->numberOfRowsInSection(s) && static_cast<int>(rows.size()) < albums; ++r) {
            auto e = vc->getItemAtPosition({s, r});
            const auto path = e ? e->artworkPath() : std::nullopt;
            if (!path || path->empty() || !seen.insert(*path).second) continue;
            rows.emplace_back(s, r);
            paths.push_back(*path);
        }
    }
    if (static_cast<int>(rows.size()) < albums) {
        std::cerr << "bench-artwork: only " << rows.size() << " albums with artwork files\n";
        return 1;
    }
    vc->setMultipleSelectionMode(true);
    table->setEditing(true);
    const auto selectAlbums = [&](std::size_t count) {
        table->selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false, ui::UITableViewScrollPosition::None);
        for (std::size_t i = 0; i < count; ++i)
            table->selectRowAtIndexPathAnimatedScrollPosition(rows[i], false, ui::UITableViewScrollPosition::None);
    };

    const auto& sizes = lumarc::MusicLibraryHelper::thumbnailSizes();
    const fs::path artwork = librarygen::hostPathInRoot(root, "/var/mobile/Media/iTunes_Control/iTunes/Artwork");
    const fs::path outputs = root / "bench-convert";
    fs::create_directories(outputs);
    std::vector<std::string> reference = {convert,
                                          input.string(),
                                          "-quality",
                                          "100",
                                          "-sampling-factor",
                                          "1x1",
                                          "-write",
                                          (outputs / "full.jpg").string()};
    for (const auto& name : sizes) {
        for (const char* a : {"(", "+clone", "-resize"}) reference.emplace_back(a);
        reference.push_back(name + ">");  // fitted, aspect kept, never enlarged
        reference.emplace_back("-write");
        reference.push_back((outputs / (name + ".jpg")).string());
        for (const char* a : {"+delete", ")"}) reference.emplace_back(a);
    }
    reference.emplace_back("null:");
    // vips: the full-size file, then one thumbnail run per size (shrunk while the JPEG is decoded).
    std::vector<std::vector<std::string>> vipsRuns = {
        {vips, "copy", input.string(), (outputs / "vips-full.jpg").string() + "[Q=100,subsample-mode=off]"}};
    for (const auto& name : sizes) {
        const std::string side = name.substr(0, name.find('x'));
        vipsRuns.push_back({vips, "thumbnail", input.string(), (outputs / ("vips-" + name + ".jpg")).string() +
                            "[Q=100,subsample-mode=off]", side, "--height", side, "--size", "down"});
    }

    // The change logs a line per copy: to the device's log file, not to the terminal.
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);

    // Untimed before each timed run: what the run before left for the disk to write (the reference's
    // files are not synced) is written now, so that neither side pays for the other's writeback.
    const int rootFolder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto settle = [&] {
        if (rootFolder >= 0) (void)::syncfs(rootFolder);
    };

    auto ours = [&](std::size_t count) -> Timing {
        selectAlbums(count);
        settle();
        ::dup2(null, 2);
        const auto start = Clock::now();
        const double startProcessor = processSeconds();
        auto image = graphics::UIImage::imageWithContentsOfFile(inputDevicePath);
        const bool ok = image && vc->changeAlbumArtToImage(image);
        Timing t{seconds(start), processSeconds() - startProcessor};
        std::fflush(stderr);
        ::dup2(savedStderr, 2);
        if (!ok) t.wall = -1;
        return t;
    };
    auto theirs = [&](std::size_t count, bool withVips = false, bool flushed = false) -> Timing {
        settle();
        const auto start = Clock::now();
        const double startProcessor = processSeconds(), startChildren = childrenSeconds();
        const auto done = [&](bool ok) {
            return Timing{ok ? seconds(start) : -1,
                          processSeconds() - startProcessor + childrenSeconds() - startChildren};
        };
        if (withVips) {
            for (const auto& run : vipsRuns)
                if (runProgram(run) < 0) return done(false);
        } else if (runProgram(reference) < 0) {
            return done(false);
        }
        const std::string prefix = withVips ? "vips-" : "";
        std::vector<std::vector<char>> files;
        files.push_back(readHostFile(outputs / (prefix + "full.jpg")));
        for (const auto& name : sizes) files.push_back(readHostFile(outputs / (prefix + name + ".jpg")));
        for (std::size_t a = 0; a < count; ++a) {
            if (!replaceFile(artwork / "Originals" / paths[a], files[0], flushed)) return done(false);
            for (std::size_t i = 0; i < sizes.size(); ++i)
                if (!replaceFile(artwork / "Caches" / sizes[i] / paths[a], files[i + 1], flushed)) return done(false);
        }
        return done(true);
    };

    const std::string loadBefore = loadAverages();
    const auto all = static_cast<std::size_t>(albums);
    if (theirs(all).wall < 0) {
        std::cerr << "bench-artwork: cannot run " << convert << "\n";
        return 1;
    }
    if (ours(all).wall < 0) {
        std::cerr << "bench-artwork: the change failed\n";
        return 1;
    }
    const bool haveVips = theirs(all, true).wall >= 0;
    if (!haveVips) std::cerr << "bench-artwork: cannot run " << vips << " (libvips-tools); no vips figures\n";

    // The 13 copies of one image alone: ours, and each drawn from the whole picture as before.
    const auto picture = graphics::UIImage::imageWithContentsOfFile(inputDevicePath);
    auto copiesOurs = [&] {
        const auto start = Clock::now();
        const lumarc::ArtworkRenditions renditions(picture, sizes);
        return renditions.forSizeName(sizes.back()) ? seconds(start) : -1.0;
    };
    auto copiesFromWhole = [&] {
        const auto start = Clock::now();
        const double w = picture->size().width, h = picture->size().height;
        if (!graphics::UIImageJPEGRepresentation(picture, 1.0)) return -1.0;
        for (const auto& name : sizes) {
            const auto box = lumarc::parseSizeName(name);
            const double f = std::min({1.0, box->first / w, box->second / h});
            const graphics::CGSize fitted{std::round(w * f), std::round(h * f)};
            graphics::UIGraphicsBeginImageContextWithOptions(fitted, true, 1.0);
            graphics::CGContextSetInterpolationQuality(graphics::UIGraphicsGetCurrentContext(),
                                                       graphics::CGInterpolationQuality::Medium);
            picture->drawInRect({{0, 0}, fitted});
            const auto scaled = graphics::UIGraphicsGetImageFromCurrentImageContext();
            graphics::UIGraphicsEndImageContext();
            if (!graphics::UIImageJPEGRepresentation(scaled, 1.0)) return -1.0;
        }
        return seconds(start);
    };
    // Alternately, so that both meet the same state of the machine, and in turn first, so that neither
    // always follows the other.
    std::vector<Timing> oursAll, theirsAll, theirsFlushedAll, vipsAll, oursOne, theirsOne;
    std::vector<double> copies, copiesBefore;
    for (int r = 0; r < runs; ++r) {
        if (r % 2 == 0) {
            theirsAll.push_back(theirs(all));
            theirsFlushedAll.push_back(theirs(all, false, true));
            if (haveVips) vipsAll.push_back(theirs(all, true));
            oursAll.push_back(ours(all));
            theirsOne.push_back(theirs(1));
            oursOne.push_back(ours(1));
        } else {
            oursAll.push_back(ours(all));
            theirsAll.push_back(theirs(all));
            theirsFlushedAll.push_back(theirs(all, false, true));
            if (haveVips) vipsAll.push_back(theirs(all, true));
            oursOne.push_back(ours(1));
            theirsOne.push_back(theirs(1));
        }
        copies.push_back(copiesOurs());
        copiesBefore.push_back(copiesFromWhole());
    }
    const std::string loadAfter = loadAverages();
    // What ours wrote last: the first album's original and largest copy, as a check.
    (void)ours(all);
    auto original = graphics::UIImage::imageWithData(
        *foundation::dataWithContentsOfFile(lumarc::MusicLibraryHelper::getArtworkPath() + "/" + paths[0]));
    const auto largestBytes = readHostFile(artwork / "Caches" / sizes.back() / paths[0]);
    auto largest = graphics::UIImage::imageWithData(foundation::NSData(largestBytes.begin(), largestBytes.end()));

    // Ours against a reference: the medians of wall and processor time, the ratio of the medians of
    // each, and the median of the runs' own wall ratios (each pair of runs met the same load).
    const auto compare = [](const std::string& label, const std::vector<Timing>& us, const std::vector<Timing>& ref,
                            const std::string& refName) {
        std::vector<double> wall, processor, refWall, refProcessor, pairs;
        for (std::size_t i = 0; i < us.size() && i < ref.size(); ++i) {
            if (us[i].wall <= 0 || ref[i].wall <= 0) continue;
            wall.push_back(us[i].wall);
            processor.push_back(us[i].processor);
            refWall.push_back(ref[i].wall);
            refProcessor.push_back(ref[i].processor);
            pairs.push_back(ref[i].wall / us[i].wall);
        }
        const double w = median(wall), p = median(processor), rw = median(refWall), rp = median(refProcessor);
        std::cout << label << ": changeAlbumArtToImage " << w * 1000 << " ms (processor " << p * 1000 << " ms), "
                  << refName << " and putting in place " << rw * 1000 << " ms (processor " << rp * 1000
                  << " ms); ratio " << refName << " / ours: wall " << (w > 0 ? rw / w : 0) << " (runs' own "
                  << median(pairs) << "), processor " << (p > 0 ? rp / p : 0) << "\n";
    };
    const double c = median(copies), cb = median(copiesBefore);
    std::cout << "system 9.3: a " << size << "x" << size << " JPEG as the original and " << sizes.size()
              << " fitted copies per album, " << runs << " runs (medians; reference: " << convert << ")"
              << (oneThread ? ", on one processor" : "") << "; load averages " << loadBefore << " before, "
              << loadAfter << " after\n";
    compare(std::to_string(albums) + " albums", oursAll, theirsAll, "convert");
    compare(std::to_string(albums) + " albums", oursAll, theirsFlushedAll, "convert (files flushed as ours)");
    if (haveVips) compare(std::to_string(albums) + " albums", oursAll, vipsAll, "vips");
    compare("1 album", oursOne, theirsOne, "convert");
    std::cout << "the original and 13 copies of one image" << (oneThread ? " on one processor" : "") << ": " << c * 1000
              << " ms; with the copies each drawn from the whole picture " << cb * 1000 << " ms, ratio "
              << (c > 0 ? cb / c : 0) << " (goal: under 60 ms on one thread)\n"
              << "check: original " << (original ? original->CGImage()->width() : 0) << " px wide, " << sizes.back()
              << " copy " << (largest ? largest->CGImage()->width() : 0) << " px wide\n";
    if (rootFolder >= 0) ::close(rootFolder);
    if (keep.empty()) fs::remove_all(root, ec);
    return 0;
}
