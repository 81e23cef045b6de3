// bench-lists: times ViewController::executeSearchQuery of the Songs list on a large generated library
// (100,000 songs by default) against the sqlite3 command-line tool running the same query text on the
// same file, in one run, and measures the loading's peak memory above the process's base per row.
//   bench-lists [--songs N] [--version V] [--runs N] [--type T] [--keep DIR] [--sqlite3 PATH]
// With --keep the device is written into DIR once and reused by later runs with the same DIR.
//
// Times are medians of --runs runs with warm file caches; the tool's time is its whole run (start-up
// and printing the rows into /dev/null included), as a user of the tool would see it. Beside each, the
// processor time in user and system mode (the system part is mostly SQLite's temporary files for the
// DISTINCT and ORDER BY of a big list). Peak memory is the resident set's high-water mark, reset just
// before one loading (Linux /proc/self/clear_refs).

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "devicegen/DeviceGenerator.h"
#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSUserDefaults.h"
#include "librarygen/LibraryGenerator.h"
#include "BenchStats.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using benchsupport::median;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when unreadable.
long long statusBytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream s(line.substr(field.size() + 1));
            long long kb = 0;
            s >> kb;
            return kb * 1024;
        }
    }
    return -1;
}

bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// Processor time in seconds, user and system.
struct Processor {
    double user = 0;
    double system = 0;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

Processor processorOf(const rusage& u) { return {seconds(u.ru_utime), seconds(u.ru_stime)}; }

Processor selfProcessor() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return processorOf(u);
}

// Runs the tool on the file with the query on its standard input, printing into /dev/null; the wall
// time in seconds, or a negative value when it failed. *processor: the tool's processor time.
double runTool(const std::string& tool, const fs::path& database, const fs::path& queryFile,
               Processor* processor = nullptr) {
    std::cout.flush();  // the child must not print the parent's pending output again
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen(queryFile.c_str(), "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        execlp(tool.c_str(), tool.c_str(), "-bail", database.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    if (processor) *processor = processorOf(usage);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int usage() {
    std::cerr << "usage: bench-lists [--songs N] [--version V] [--runs N] [--type T] [--keep DIR] [--sqlite3 PATH]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int songs = 100000, runs = 5, type = lumarc::MusicLibraryHelper::kSongs;
    std::string version = "9.3", keep, tool = "sqlite3";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--songs") songs = std::atoi(next().c_str());
        else if (arg == "--version") version = next();
        else if (arg == "--runs") runs = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--type") type = std::atoi(next().c_str());
        else if (arg == "--keep") keep = next();
        else if (arg == "--sqlite3") tool = next();
        else return usage();
    }
    const auto parsed = librarygen::SystemVersion::parse(version);
    if (!parsed || songs < 0) return usage();

    const fs::path root =
        keep.empty() ? fs::temp_directory_path() / ("bench-lists-" + std::to_string(::getpid())) : fs::path(keep);
    const fs::path database =
        librarygen::hostPathInRoot(root, "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb");
    std::error_code ec;
    if (keep.empty() || !fs::exists(database)) {
        fs::remove_all(root, ec);
        devicegen::DeviceOptions device;
        device.systemVersion = parsed->text();
        std::string error;
        librarygen::LibraryOptions options = librarygen::demoLibraryOptions(*parsed);
        options.songCount = songs;
        options.albumCount = std::max(1, songs / 10);
        // The query reads only the database: small plain covers and no media files keep the set-up short.
        options.coverPixels = 8;
        options.coverText = false;
        options.cacheSizes = std::vector<std::string>{};
        options.mediaFiles = false;
        const auto start = Clock::now();
        if (!devicegen::createDevice(root, device, &error) || !librarygen::generateLibrary(root, options, &error)) {
            std::cerr << "bench-lists: " << error << "\n";
            return 1;
        }
        std::cout << "generated " << songs << " songs for system " << parsed->text() << " in "
                  << std::chrono::duration<double>(Clock::now() - start).count() << " s\n";
    }
    foundation::DeviceRoot::setCurrent(root);
    foundation::DeviceProfile::reload();
    // Every row kept: the most the list ever holds.
    foundation::NSUserDefaults::standardUserDefaults()->setBoolForKey(true, "switchMissingArtwork");

    const std::string query = lumarc::MusicLibraryHelper::getAllEntriesQueryWithType(type);
    const fs::path queryFile = root / "bench-query.sql";
    std::ofstream(queryFile) << query << ";\n";

    // Warm the file cache and the code, then time both alternately.
    if (runTool(tool, database, queryFile) < 0) {
        std::cerr << "bench-lists: cannot run '" << tool << "' on " << database << "\n";
        return 1;
    }
    std::size_t rows = 0;
    {
        auto warm = lumarc::ViewController::initWithArtworkType(type);
        warm->executeSearchQuery();
        rows = warm->mediaLibraryDatabaseItems().size();
    }
    std::vector<double> ours, theirs, oursUser, oursSystem, theirsUser, theirsSystem;
    for (int r = 0; r < runs; ++r) {
        Processor toolTime{};
        theirs.push_back(runTool(tool, database, queryFile, &toolTime));
        theirsUser.push_back(toolTime.user);
        theirsSystem.push_back(toolTime.system);
        auto vc = lumarc::ViewController::initWithArtworkType(type);
        const Processor before = selfProcessor();
        const auto start = Clock::now();
        vc->executeSearchQuery();
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        const Processor after = selfProcessor();
        oursUser.push_back(after.user - before.user);
        oursSystem.push_back(after.system - before.system);
    }

    // Peak memory of one loading above what the process holds without any rows.
    malloc_trim(0);
    const long long base = statusBytes("VmRSS");
    const bool peakReset = resetPeak();
    long long peak = -1, held = -1;
    {
        auto vc = lumarc::ViewController::initWithArtworkType(type);
        vc->executeSearchQuery();
        peak = statusBytes("VmHWM");
        held = statusBytes("VmRSS");
    }

    const double oursMedian = median(ours), theirsMedian = median(theirs);
    std::cout << "system " << parsed->text() << ", list type " << type << ": " << rows << " rows, " << runs
              << " runs\n"
              << "executeSearchQuery  " << oursMedian * 1000 << " ms (median; processor: user "
              << median(oursUser) * 1000 << " ms, system " << median(oursSystem) * 1000 << " ms)\n"
              << "sqlite3 tool        " << theirsMedian * 1000 << " ms (median, whole run; processor: user "
              << median(theirsUser) * 1000 << " ms, system " << median(theirsSystem) * 1000 << " ms)\n"
              << "ratio               " << (theirsMedian > 0 ? oursMedian / theirsMedian : 0) << " (target <= 1.3)\n";
    if (peakReset && base > 0 && peak > 0 && rows > 0) {
        std::cout << "peak memory above base  " << (peak - base) / 1024 << " KiB, "
                  << static_cast<double>(peak - base) / static_cast<double>(rows) << " bytes/row (target < 600)\n"
                  << "held by the rows        " << static_cast<double>(held - base) / static_cast<double>(rows)
                  << " bytes/row\n";
    } else {
        std::cout << "peak memory: not measurable here (needs /proc/self/clear_refs)\n";
    }
    if (keep.empty()) fs::remove_all(root, ec);
    return 0;
}
