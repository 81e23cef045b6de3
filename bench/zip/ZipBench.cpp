// Zipped export against Info-ZIP's zip and against cat writing the same files into one file (the plain
// copy the export cannot beat): the same files, the same compression choice, in one run.
//
//   zip_bench [--files N] [--mb SIZE] [--rounds R] [--deflate-files N] [--zip64]
//
// Songs: N generated MP3-like files of SIZE MB (frame headers, a little noise, long quiet stretches),
// which the writer stores by their extension; zip runs with "-n .mp3" so it stores them too. Deflate:
// the same kind of data named .wav, which the writer's trial deflates, as zip does by default. Each
// timing is the median of R alternating rounds on files in the page cache, as wall time and as processor
// time (user and system; the machine's load disturbs it less), with the load average before and after.
// None of the three syncs its output: the writer renames its archive into place without fsync, as zip
// and cat leave theirs, so all three are timed up to the data in the page cache. --zip64 also writes one
// sparse 4.5 GiB file into an archive and has unzip and Python test it (not timed).

#include <sys/resource.h>
#include <sys/stat.h>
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

#include "foundation/DeviceRoot.h"
#include "kit/ZipArchive.h"
#include "BenchStats.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// MPEG-1 layer III frames at 128 kbit/s: a header, side information, then a body that is mostly quiet.
std::string mp3Like(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size + 418);
    while (out.size() < size) {
        const unsigned char header[4] = {0xFF, 0xFB, 0x90, 0x64};
        out.append(reinterpret_cast<const char*>(header), 4);
        for (int i = 0; i < 414; ++i) {
            const unsigned r = rng();
            // Side information and the first part of each frame carry entropy; the rest is near silence.
            out.push_back(i < 96 ? static_cast<char>(r) : (r % 16 == 0 ? static_cast<char>(r >> 8) : '\0'));
        }
    }
    out.resize(size);
    return out;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using benchsupport::loadAverages;
using benchsupport::processorSeconds;
using benchsupport::median;

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Set {
    std::string label;
    std::string extension;
    std::string zipOptions;
    std::vector<std::string> names;
};

// One export through the writer; the archive's device path is /out/<name>.
bool writeArchive(const Set& set, const std::string& archive) {
    kit::ZipArchive zip;
    if (!zip.createZipFile(archive)) return false;
    for (const std::string& name : set.names) {
        if (!zip.addFileToZip("/" + set.label + "/" + name, name)) return false;
    }
    return zip.closeZipFile();
}

bool compare(const fs::path& root, const Set& set, int rounds) {
    const fs::path out = root / "out";
    std::vector<double> ours, theirs, copies, oursCpu, theirsCpu, copiesCpu;
    uintmax_t oursSize = 0, theirsSize = 0;
    std::string files;
    for (const std::string& name : set.names) files += " '" + name + "'";
    for (int r = 0; r < rounds; ++r) {
        fs::remove(out / "ours.zip");
        double cpu = processorSeconds(RUSAGE_SELF);
        auto start = Clock::now();
        if (!writeArchive(set, "/out/ours.zip")) {
            std::fprintf(stderr, "zip_bench: the writer failed\n");
            return false;
        }
        ours.push_back(seconds(Clock::now() - start));
        oursCpu.push_back(processorSeconds(RUSAGE_SELF) - cpu);
        oursSize = fs::file_size(out / "ours.zip");

        fs::remove(out / "infozip.zip");  // zip would otherwise update the earlier archive
        std::string command = "cd '" + (root / set.label).string() + "' && zip -q " + set.zipOptions + " '" +
                              (out / "infozip.zip").string() + "'";
        for (const std::string& name : set.names) command += " '" + name + "'";
        cpu = processorSeconds(RUSAGE_CHILDREN);
        start = Clock::now();
        if (shell(command) != 0) {
            std::fprintf(stderr, "zip_bench: zip failed\n");
            return false;
        }
        theirs.push_back(seconds(Clock::now() - start));
        theirsCpu.push_back(processorSeconds(RUSAGE_CHILDREN) - cpu);
        theirsSize = fs::file_size(out / "infozip.zip");

        fs::remove(out / "cat.out");
        command = "cd '" + (root / set.label).string() + "' && cat" + files + " > '" + (out / "cat.out").string() + "'";
        cpu = processorSeconds(RUSAGE_CHILDREN);
        start = Clock::now();
        if (shell(command) != 0) {
            std::fprintf(stderr, "zip_bench: cat failed\n");
            return false;
        }
        copies.push_back(seconds(Clock::now() - start));
        copiesCpu.push_back(processorSeconds(RUSAGE_CHILDREN) - cpu);
    }
    if (shell("unzip -tqq '" + (out / "ours.zip").string() + "'") != 0) {
        std::fprintf(stderr, "zip_bench: unzip -t rejects the writer's archive\n");
        return false;
    }
    if (shell("python3 -c 'import zipfile,sys; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' '" +
              (out / "ours.zip").string() + "'") != 0) {
        std::fprintf(stderr, "zip_bench: Python's zipfile rejects the writer's archive\n");
        return false;
    }
    const double a = median(ours), b = median(theirs), c = median(copies);
    std::printf("%-6s %3zu files: writer %.3f s (%.1f MB), zip %.3f s (%.1f MB), cat %.3f s; writer/zip %.2f, "
                "writer's speed %.0f%% of cat's\n",
                set.label.c_str(), set.names.size(), a, oursSize / 1e6, b, theirsSize / 1e6, c, a / b, 100 * c / a);
    const double ac = median(oursCpu), bc = median(theirsCpu), cc = median(copiesCpu);
    std::printf("%-6s processor time: writer %.3f s, zip %.3f s, cat %.3f s; writer/zip %.2f, writer's speed %.0f%% of "
                "cat's\n",
                set.label.c_str(), ac, bc, cc, ac / bc, 100 * cc / ac);
    return true;
}

bool zip64Check(const fs::path& root) {
    const fs::path big = root / "big" / "big.mp3";
    fs::create_directories(big.parent_path());
    {
        std::ofstream(big, std::ios::binary) << mp3Like(1 << 20, 99);
    }
    fs::resize_file(big, (std::uintmax_t{9} << 29));  // 4.5 GiB, sparse after the first MiB
    kit::ZipArchive zip;
    const auto start = Clock::now();
    bool ok = zip.createZipFile("/out/big.zip") && zip.addFileToZip("/big/big.mp3", "big.mp3") &&
              zip.addFileToZip("/songs/" + std::string("Track 001.mp3"), "after.mp3") && zip.closeZipFile();
    fs::remove(big);
    if (!ok) {
        std::fprintf(stderr, "zip_bench: the 4.5 GiB archive failed\n");
        return false;
    }
    const std::string archive = (root / "out" / "big.zip").string();
    ok = shell("unzip -tqq '" + archive + "'") == 0 &&
         shell("python3 -c 'import zipfile,sys; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' '" +
               archive + "'") == 0;
    std::printf("zip64: 4.5 GiB entry written in %.1f s, %s\n", seconds(Clock::now() - start),
                ok ? "unzip -t and Python's zipfile accept it" : "REJECTED");
    fs::remove(archive);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int files = 200, deflateFiles = 40, rounds = 3;
    double mb = 5;
    bool zip64 = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--files") files = std::stoi(next());
        else if (a == "--mb") mb = std::stod(next());
        else if (a == "--rounds") rounds = std::max(1, std::stoi(next()));
        else if (a == "--deflate-files") deflateFiles = std::stoi(next());
        else if (a == "--zip64") zip64 = true;
        else {
            std::fprintf(stderr, "usage: zip_bench [--files N] [--mb SIZE] [--rounds R] [--deflate-files N] [--zip64]\n");
            return 2;
        }
    }
    if (shell("command -v zip >/dev/null") != 0) {
        std::fprintf(stderr, "zip_bench: Info-ZIP's zip is not installed\n");
        return 1;
    }
    char scratch[] = "/tmp/zip_bench.XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    const fs::path root = scratch;
    foundation::DeviceRoot::setCurrent(root);
    fs::create_directories(root / "out");

    const size_t size = static_cast<size_t>(mb * 1e6);
    std::vector<Set> sets = {{"songs", ".mp3", "-n .mp3", {}}, {"wav", ".wav", "", {}}};
    for (Set& set : sets) {
        const int count = set.label == "songs" ? files : deflateFiles;
        fs::create_directories(root / set.label);
        for (int i = 1; i <= count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Track %03d%s", i, set.extension.c_str());
            std::ofstream(root / set.label / name, std::ios::binary) << mp3Like(size, static_cast<unsigned>(i));
            set.names.push_back(name);
        }
    }
    bool ok = true;
    std::printf("load average before: %s\n", loadAverages().c_str());
    for (const Set& set : sets) {
        if (!set.names.empty()) ok = compare(root, set, rounds) && ok;
    }
    std::printf("load average after: %s\n", loadAverages().c_str());
    if (zip64) ok = zip64Check(root) && ok;
    fs::remove_all(root);
    return ok ? 0 : 1;
}
