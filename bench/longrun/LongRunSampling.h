/*
 * Measures the running process from inside and decides at the end whether it kept growing. A
 * caller builds a Sampler on a folder, checks ok(), prints the header and calls take() through the
 * run; the free functions supply the figures, with -1 for a memory figure that could not be read.
 * The gathered samples then go to verdict(), which fits a line per measure and returns an exit
 * status. Elapsed time places a sample in a quarter of the run while the operation count is the
 * fit's x axis, so take() has to be called in run order with both counted from the start.
 */
#pragma once
// The long runs' samples and verdict (bench-longrun and bench-longrun-engine). Each
// sample: the resident set as found, then, with glibc, the heap in use (mallinfo2) and the resident set
// and its anonymous part after malloc_trim, and the bytes of the device's files (each inode once).
// The verdict fits the samples after the warm-up against the operation count by least squares; a
// measure grows with use when its slope is above maxSlope bytes per operation AND the last quarter's
// mean stands more than maxGrowthMB above the second quarter's.

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace longrun {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
inline constexpr bool kHaveHeap = true;
inline std::int64_t heapInUse() {
    const struct mallinfo2 m = ::mallinfo2();
    // Large blocks are mapped outside the arenas and are missing from uordblks, so hblkhd is
    // added; without it a pile of big buffers would not show.
    return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}
#else
inline constexpr bool kHaveHeap = false;
inline std::int64_t heapInUse() { return -1; }
#endif

inline std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return -1;
    // statm counts pages, not bytes: with 4096-byte pages, 2560 resident pages give 10485760
    // bytes, or 10 MiB.
    return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

inline std::int64_t residentAnonymousBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            std::int64_t kib = -1;
            status >> kib;
            return kib < 0 ? -1 : kib * 1024;
        }
        // Drops the rest of the line, so that the next read starts at a label and not at this
        // line's value.
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

// The bytes of the regular files under root, each inode once; the files under an excluded folder
// (below root) are left out.
inline std::int64_t bytesOnDisk(const std::filesystem::path& root, const std::optional<std::filesystem::path>& excluded = std::nullopt) {
    std::int64_t total = 0;
    // Inode numbers are unique only within one device, so the key is the pair; a hard-linked file
    // adds its size once.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::error_code ec;
    // The error_code forms do not throw: a failure ends the walk and the total so far is returned,
    // which is 0 when root cannot be opened.
    for (std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Paths are compared by spelling, so excluded has to be written with the same prefix as
        // root. The continue still runs the increment, which then steps past the folder instead of
        // into it.
        if (excluded && it->path() == *excluded) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        // lstat does not follow symbolic links, so a link adds nothing itself. A file that
        // vanishes after being listed is skipped.
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && seen.emplace(st.st_dev, st.st_ino).second)
            total += static_cast<std::int64_t>(st.st_size);
    }
    return total;
}

inline double mib(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

struct Sample {
    double elapsed = 0;
    std::int64_t operations = 0;
    std::int64_t rssNow = 0;
    std::int64_t rss = 0;
    std::int64_t anon = 0;
    std::int64_t heap = 0;
    std::int64_t disk = 0;
};

// warmup is a fraction of the elapsed time, not of the samples. At 64 bytes per operation it takes
// 65536 operations to gain 4 MiB, so on a short run the growth limit is the harder one to break.
struct Limits {
    double warmup = 0.25;
    double maxSlope = 64;
    double maxGrowthMB = 4;
};

// Samples taken, printed as table rows and written to an optional CSV file.
class Sampler {
public:
    // excluded: a folder below root whose files the disk figure leaves out.
    Sampler(std::filesystem::path root, const std::optional<std::filesystem::path>& csvPath,
            std::optional<std::filesystem::path> excluded = std::nullopt)
        : root_(std::move(root)), excluded_(std::move(excluded)) {
        if (!csvPath) return;
        csv_.open(*csvPath, std::ios::trunc);
        if (!csv_) {
            std::cerr << "cannot write " << csvPath->string() << "\n";
            ok_ = false;
            return;
        }
        csv_ << "elapsed_s,operations,rss_now_bytes,rss_bytes,rss_anon_bytes,heap_bytes,disk_bytes\n";
    }
    bool ok() const { return ok_; }
    void printHeader() const {
        std::printf("%9s %10s %10s %10s %10s %10s %10s\n", "elapsed s", "operations", "RSS now", "RSS MiB", "anon MiB", "heap MiB",
                    "disk MiB");
    }
    void take(double elapsed, std::int64_t operations) {
        Sample s;
        s.elapsed = elapsed;
        s.operations = operations;
        // Has to come before the trim, which can lower the resident set; rss and anon have to come
        // after it.
        s.rssNow = residentBytes();
        s.heap = heapInUse();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        s.rss = residentBytes();
        s.anon = residentAnonymousBytes();
        // Read last, so that the memory the walk itself allocates stays out of this sample's other
        // figures.
        s.disk = bytesOnDisk(root_, excluded_);
        samples_.push_back(s);
        // The missing heap is printed as a plain -1.0, since mib(-1) would round to -0.0.
        std::printf("%9.1f %10lld %10.1f %10.1f %10.1f %10.1f %10.1f\n", s.elapsed, static_cast<long long>(s.operations), mib(s.rssNow),
                    mib(s.rss), mib(s.anon), kHaveHeap ? mib(s.heap) : -1.0, mib(s.disk));
        std::fflush(stdout);
        if (csv_) {
            csv_ << s.elapsed << "," << s.operations << "," << s.rssNow << "," << s.rss << "," << s.anon << "," << s.heap << "," << s.disk
                 << "\n";
            // Flushed per row, so the rows so far are in the file even if the run is cut short.
            csv_.flush();
        }
    }
    const std::vector<Sample>& samples() const { return samples_; }

private:
    std::filesystem::path root_;
    std::optional<std::filesystem::path> excluded_;
    std::ofstream csv_;
    bool ok_ = true;
    std::vector<Sample> samples_;
};

struct Fit {
    double slope = 0;
    double standardError = 0;
};

// Slope is sxy / sxx about the means: x 0, 1, 2 with y 0, 2, 4 gives 4 / 2 = 2 and no residual.
// Fewer than three points return zeros, because the error divides by n - 2. y needs at least as
// many values as x.
inline Fit fitLine(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    if (x.size() < 3) return {};
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / n, my += y[i] / n;
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) sxy += (x[i] - mx) * (y[i] - my), sxx += (x[i] - mx) * (x[i] - mx);
    // Equal x values leave no spread to divide by, as when no operation ran between the samples.
    if (!(sxx > 0)) return {};
    Fit fit;
    fit.slope = sxy / sxx;
    double residuals = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double e = y[i] - (my + fit.slope * (x[i] - mx));
        residuals += e * e;
    }
    fit.standardError = std::sqrt(residuals / (n - 2) / sxx);
    return fit;
}

// Prints the table of trends and the verdict; the exit status (0 PASS, 1 otherwise).
inline int verdict(const std::vector<Sample>& samples, const Limits& limits, bool stillRunning) {
    if (samples.empty()) return 1;
    // The floor avoids dividing by zero when the last sample was taken at time 0.
    const double total = std::max(1e-9, samples.back().elapsed);
    bool enough = true, grows = false;
    std::printf("\n%-6s %10s %10s %10s %20s %12s\n", "", "start MiB", "end MiB", "peak MiB", "slope B/op (+-se)", "Q4-Q2 MiB");
    auto report = [&](const char* name, auto field) {
        std::vector<double> x, y, second, last;
        std::int64_t peak = 0;
        for (const auto& s : samples) {
            const double v = static_cast<double>(field(s));
            peak = std::max(peak, field(s));
            // Relative to the last sample, not to a planned duration. If that is at 400 s, the
            // second quarter is 100 s up to but not including 200 s, and the last starts at 300 s.
            // The quarters are filled before the warm-up test, so a longer warm-up shortens only
            // the fit.
            const double at = s.elapsed / total;
            if (at >= 0.25 && at < 0.5) second.push_back(v);
            if (at >= 0.75) last.push_back(v);
            if (at < limits.warmup) continue;
            x.push_back(static_cast<double>(s.operations));
            y.push_back(v);
        }
        auto mean = [](const std::vector<double>& v) {
            double m = 0;
            for (double d : v) m += d / static_cast<double>(v.size());
            return m;
        };
        const Fit fit = fitLine(x, y);
        const bool have = x.size() >= 4 && !second.empty() && !last.empty();
        const double growth = have ? mean(last) - mean(second) : 0;
        // Both limits must be broken: 100 bytes per operation with 3 MiB of growth passes under
        // the defaults.
        const bool up = have && fit.slope > limits.maxSlope && growth > limits.maxGrowthMB * 1024 * 1024;
        std::printf("%-6s %10.1f %10.1f %10.1f %11.1f (+-%5.0f) %+12.2f%s\n", name, mib(field(samples.front())), mib(field(samples.back())),
                    mib(peak), fit.slope, fit.standardError, growth / (1024.0 * 1024.0), up ? "  <- grows" : "");
        enough = enough && have;
        grows = grows || up;
    };
    report("RSS", [](const Sample& s) { return s.rss; });
    report("anon", [](const Sample& s) { return s.anon; });
    // A heap that never reads above zero is left out of the table and the verdict.
    const bool heapReported = kHaveHeap && std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return s.heap > 0; });
    if (heapReported) report("heap", [](const Sample& s) { return s.heap; });
    report("disk", [](const Sample& s) { return s.disk; });
    std::printf("slopes fitted over the samples after the first %.0f%% of the run; growth is the limit's breach of both "
                "%.0f bytes/operation and %.1f MiB between the second and the last quarter\n",
                limits.warmup * 100, limits.maxSlope, limits.maxGrowthMB);
    // Tested first, so a stopped application fails whatever the trends say; the table above is
    // printed all the same.
    if (!stillRunning) {
        std::printf("verdict: FAIL (the application stopped during the run)\n");
        return 1;
    }
    if (!enough) {
        std::printf("verdict: too few samples for a verdict (run longer or sample more often)\n");
        return 1;
    }
    if (grows) {
        std::printf("verdict: FAIL (memory grows with use)\n");
        return 1;
    }
    std::printf("verdict: PASS (no growth with use beyond the limits)\n");
    return 0;
}

}  // namespace longrun
