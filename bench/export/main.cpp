// bench-export: the Songs list's zipped export against Info-ZIP's zip and against cat writing the same
// song files into one file (the plain copy the export cannot beat), in one run: the same song files, the
// same compression choice (songs are stored: the export's writer stores audio by its extension, zip runs
// with "-n .mp3"), the same entry names.
//
//   bench-export [--songs N] [--mb SIZE] [--rounds R]
//
// A generated device and music library with N local songs, each song file then replaced by SIZE MB of
// MPEG-like frames. The export's time is ViewController::activityViewForCurrentSelectionsZipped with
// every song selected, from the call until the options menu for the archive is up (the overlay, the
// archive written on the screen's queue and renamed into place, the hand-back to the main queue). zip's
// time is one zip command over a folder of links with the archive's entry names (made once, not
// timed); cat's is one cat command over the same links into one file, which it truncates as the export
// replaces its archive of the round before. None of them syncs. Each figure is the median of R
// alternating rounds on files in the page cache, as wall and as processor time (user and system: the
// export's process, the commands' children), with the load average before and after; the last lines are
// the ratios.

#include <sys/resource.h>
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
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "devicegen/DeviceGenerator.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "librarygen/LibraryGenerator.h"
#include "ui/UIActionSheet.h"
#include "ui/UIApplication.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"
#include "BenchStats.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ui::NSIndexPath;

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

using benchsupport::loadAverages;
using benchsupport::processorSeconds;
using benchsupport::median;

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int usage() {
    std::fprintf(stderr, "usage: bench-export [--songs N] [--mb SIZE] [--rounds R]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int songs = 200, rounds = 3;
    double mb = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--songs") songs = std::max(1, std::atoi(next().c_str()));
        else if (a == "--mb") mb = std::atof(next().c_str());
        else if (a == "--rounds") rounds = std::max(1, std::atoi(next().c_str()));
        else return usage();
    }
    if (mb <= 0) return usage();
    if (shell("command -v zip >/dev/null && command -v unzip >/dev/null") != 0) {
        std::fprintf(stderr, "bench-export: Info-ZIP's zip and unzip are needed\n");
        return 1;
    }
    char scratch[] = "/tmp/bench-export.XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    const fs::path root = scratch;
    int status = 1;
    {
        // The device, its library of local songs, and the application bundle that names the folders.
        devicegen::DeviceOptions device;
        librarygen::LibraryOptions library;
        // The generator leaves some songs in the cloud (no file): half again as many give enough local ones.
        library.songCount = songs + songs / 2 + 10;
        library.albumCount = std::max(1, songs / 10);
        library.edgeCases = false;
        library.coverPixels = 8;
        library.coverText = false;
        library.cacheSizes = std::vector<std::string>{};
        library.mp3Frames = 1;
        std::string error;
        if (!devicegen::createDevice(root, device, &error) || !librarygen::generateLibrary(root, library, &error)) {
            std::fprintf(stderr, "bench-export: %s\n", error.c_str());
            return 1;
        }
        fs::create_directories(root / "Applications/Lumarc.app");
        if (!foundation::writePropertyListAtHostPath(
                foundation::PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.lumarc"}, {"CFBundleDisplayName", "Lumarc"}},
                root / "Applications/Lumarc.app/Info.plist")) {
            return 1;
        }
        foundation::DeviceRoot::setCurrent(root);
        foundation::DeviceProfile::reload();
        foundation::NSBundle::setMainBundlePath("/Applications/Lumarc.app");
        foundation::NSUserDefaults::standardUserDefaults()->setBoolForKey(true, "switchMissingArtwork");

        dispatch::TestMainLoop loop;
        auto vc = lumarc::ViewController::initWithArtworkType(lumarc::MusicLibraryHelper::kSongs);
        auto nav = ui::UINavigationController::initWithRootViewController(vc);
        auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        loop.runUntilIdle();

        // Every song with a file on the device, selected; its file grown to the size asked for.
        auto table = vc->tableView();
        vc->setMultipleSelectionMode(true);
        table->setEditing(true);
        std::vector<std::shared_ptr<lumarc::MediaLibraryDatabaseEntry>> rows;
        unsigned seed = 1;
        for (ui::NSInteger s = 0; s < table->numberOfSections(); ++s) {
            for (ui::NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
                auto entry = vc->getItemAtPosition({s, r});
                const auto media = entry ? entry->mediaPath() : std::nullopt;
                const fs::path file = root / ("private/var/mobile/Media/" + media.value_or(""));
                if (!media || media->empty() || !fs::is_regular_file(file) || static_cast<int>(rows.size()) == songs) continue;
                std::ofstream(file, std::ios::binary | std::ios::trunc) << mp3Like(static_cast<std::size_t>(mb * 1e6), seed++);
                table->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath(s, r), false, ui::UITableViewScrollPosition::None);
                rows.push_back(entry);
            }
        }
        // zip's input: the archive's entry names, as links in a folder of their own.
        const fs::path staged = root / "staged";
        fs::create_directories(staged);
        std::string names;
        for (const auto& item : lumarc::mediaFileExportItems(rows)) {
            fs::create_hard_link(*foundation::DeviceRoot::resolve(item.sourcePath), staged / item.fileName);
            names += " " + quoted(item.fileName);
        }
        const fs::path infozip = root / "infozip.zip";
        const fs::path copy = root / "cat.out";
        const fs::path ours = *foundation::DeviceRoot::resolve(lumarc::mediaFileExportArchivePath());

        std::vector<double> oursTimes, zipTimes, catTimes, oursCpu, zipCpu, catCpu;
        std::printf("load average before: %s\n", loadAverages().c_str());
        bool ok = static_cast<int>(rows.size()) == songs;
        if (!ok) std::fprintf(stderr, "bench-export: only %zu local songs were generated\n", rows.size());
        for (int r = 0; r < rounds && ok; ++r) {
            double cpu = processorSeconds(RUSAGE_SELF);
            auto start = Clock::now();
            vc->activityViewForCurrentSelectionsZipped();
            dispatch::dispatch_sync(vc->backgroundThread(), [] {});
            loop.runUntilIdle();
            oursTimes.push_back(seconds(Clock::now() - start));
            oursCpu.push_back(processorSeconds(RUSAGE_SELF) - cpu);
            auto menu = vc->docController() ? vc->docController()->visibleMenu() : nullptr;
            ok = menu != nullptr;
            if (menu) menu->dismissWithClickedButtonIndexAnimated(menu->cancelButtonIndex(), false);

            fs::remove(infozip);  // zip would otherwise update the earlier archive
            cpu = processorSeconds(RUSAGE_CHILDREN);
            start = Clock::now();
            ok = ok && shell("cd " + quoted(staged.string()) + " && zip -q -n .mp3 " + quoted(infozip.string()) + names) == 0;
            zipTimes.push_back(seconds(Clock::now() - start));
            zipCpu.push_back(processorSeconds(RUSAGE_CHILDREN) - cpu);

            cpu = processorSeconds(RUSAGE_CHILDREN);
            start = Clock::now();
            ok = ok && shell("cd " + quoted(staged.string()) + " && cat" + names + " > " + quoted(copy.string())) == 0;
            catTimes.push_back(seconds(Clock::now() - start));
            catCpu.push_back(processorSeconds(RUSAGE_CHILDREN) - cpu);
        }
        ok = ok && shell("unzip -tqq " + quoted(ours.string())) == 0;
        if (ok) {
            const double a = median(oursTimes), b = median(zipTimes), c = median(catTimes);
            const double ac = median(oursCpu), bc = median(zipCpu), cc = median(catCpu);
            std::printf("%zu songs of %.1f MB, stored: export %.3f s (%.1f MB), zip %.3f s (%.1f MB), cat %.3f s\n",
                        rows.size(), mb, a, fs::file_size(ours) / 1e6, b, fs::file_size(infozip) / 1e6, c);
            std::printf("processor time: export %.3f s, zip %.3f s, cat %.3f s\n", ac, bc, cc);
            std::printf("load average after: %s\n", loadAverages().c_str());
            std::printf("export/zip time ratio: %.2f (target <= 1: at least as fast as zip)\n", a / b);
            std::printf("export's speed: %.0f%% of cat's (processor time: %.0f%%; target >= 80%%)\n", 100 * c / a,
                        100 * cc / ac);
            status = 0;
        } else {
            std::fprintf(stderr, "bench-export: an export failed\n");
        }
        window.reset();
        nav.reset();
        vc.reset();
        ui::UIApplication::resetSharedApplication();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
