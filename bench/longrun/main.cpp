// bench-longrun: the application's memory over a long stretch of use. A demo device with 10,000 songs,
// the application started on it in the headless driver (manual clock), then a seeded mix of what a
// person does with it, for --duration seconds of wall time:
//   tab switches (Songs, Albums, Artists, About), scrolling the lists by flicks and jumps to the top,
//   an album's new cover picked from the photo library (row sheet, "Choose from Photo Library", "Yes",
//   a photo in the picker), an album's cover deleted ("Delete Artwork", "Yes"), and exports of a few
//   songs from the Songs list in multiple selection ("Export" and "Export as zip").
// Before the measured use, when the mix changes covers, every album's cover is replaced once by one of
// the photo library's images (in turn), so that the artwork store starts as full as the changes make it.
// Between operations the manual clock moves on by a short pause, so timed work (the ads, the cleanups
// after long presses) runs as it would. The photo library is the device's fixed set of photos and the
// same albums are changed again and again, so the artwork store stays bounded; the device's size on
// disk is sampled beside the memory to show that it does. Deletions stop taking covers away once half
// of the albums have none (from 8.4 on a change cannot give one back), so the mix stays the same to the
// end. Whatever an operation leaves open (an alert, a sheet, the interstitial, a presented screen, a
// list in multiple selection) is closed after it and counted; the first of each kind of failure prints
// the screen on the standard error.
//
//   bench-longrun [--duration S] [--seed N] [--songs N] [--albums N] [--version V] [--keep DIR]
//                 [--sample-seconds S] [--sample-ops N] [--warmup F] [--max-slope B] [--max-growth MB]
//                 [--ops LIST] [--csv FILE]
//
// --ops: a comma-separated subset of the mix (tab, scroll, change, delete, export), to tell which kind of
// operation a growth comes with. --keep DIR: the device is generated into DIR once and reused (the
// runs change its covers).
//
// Memory is sampled every --sample-seconds (default: the duration / 120, at least 1 s) and also every
// --sample-ops operations when given: the resident set as found ("RSS now"), then, with glibc, the heap
// in use (mallinfo2: arena bytes in use plus mmapped blocks) and the resident set (RSS) and its anonymous
// part after the allocator has given its free pages back (malloc_trim). The application's worker pool
// does that itself when it falls idle, but at most once a second, so the resident set as found swings
// by the last burst's freed images depending on when the sample falls; trimmed, what is left is memory
// in use and memory the allocator cannot give back, which is what would grow with use. Each sample is
// printed as a table row as it is taken (and written to --csv).
//
// The verdict, for the trimmed resident set, its anonymous part, the heap (glibc) and the device's files
// (the resident set as found is shown, not judged): the
// samples after the warm-up (the first --warmup fraction of the run, default 0.25) are fitted against
// the operation count by least squares. The run fails (exit 1) when one of them grows with use: the slope
// is above --max-slope bytes per operation (default 64) AND the last quarter's mean stands more than
// --max-growth MB (default 4) above the second quarter's. A cache that fills and then levels off passes:
// its last quarter is no higher than its second.

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "BenchDevice.h"
#include "DelvoEngine/QueueEditTableViewController.h"
#include "LongRunMix.h"
#include "ads/AdBannerController.h"
#include "app/LumarcAppDelegate.h"
#include "app/LumarcMain.h"
#include "app/ViewController.h"
#include "devicegen/AppBundle.h"
#include "devicegen/DeviceGenerator.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSURL.h"
#include "librarygen/DemoDevice.h"
#include "librarygen/PhotoLibrary.h"
#include "shell/HeadlessDriver.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplicationMain.h"
#include "ui/UIDocumentInteractionController.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBarController.h"
#include "ui/UITableView.h"

#include "LongRunSampling.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using ui::NSIndexPath;

// The scripted user.
class Session : public LongRunMix<Session> {
    friend class LongRunMix<Session>;

public:
    Session(shell::HeadlessDriver& driver, std::uint64_t seed, std::size_t photoCount)
        : LongRunMix(driver, seed, "bench-longrun"), photoCount_(std::max<std::size_t>(1, photoCount)) {}

    std::shared_ptr<lumarc::ViewController> listOfTab(int tab) const {
        auto bar = tabs();
        if (!bar || tab < 0 || static_cast<std::size_t>(tab) >= bar->viewControllers().size()) return nullptr;
        auto nav = std::dynamic_pointer_cast<ui::UINavigationController>(bar->viewControllers()[static_cast<std::size_t>(tab)]);
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<lumarc::ViewController>(nav->viewControllers().front());
    }

    // The weights are out of 100 for the whole mix.
    static const std::vector<Operation>& mix() {
        static const std::vector<Operation> operations = {
            {"tab", 18, &Session::switchTab},       {"scroll", 42, &Session::scroll},
            {"change", 18, &Session::changeArtwork}, {"delete", 6, &Session::deleteArtwork},
            {"export", 16, &Session::exportSongs},
        };
        return operations;
    }

private:
    static constexpr const char* kTabs[] = {"Songs", "Albums", "Artists", "About"};
    static constexpr int kSongsTab = 0, kAlbumsTab = 1;

    std::shared_ptr<ui::UITabBarController> tabs() const {
        return std::dynamic_pointer_cast<ui::UITabBarController>(ads::AdBannerController::sharedManager()->contentViewController());
    }
    // The tab on screen, as the tab bar controller has it (a tap can miss when something covers the bar).
    int currentTab() const {
        auto t = tabs();
        return t ? static_cast<int>(t->selectedIndex()) : -1;
    }
    bool showTab(int tab) {
        if (currentTab() != tab) driver_.switchTab(kTabs[tab]);
        return currentTab() == tab;
    }

    void switchTab() {
        count(showTab((currentTab() + uniform(1, 3)) % 4) ? "tab switch" : "tab switch failed");
    }

    void scroll() {
        if (currentTab() == 3 && !showTab(uniform(0, 2))) return count("scroll failed");
        if (uniform(0, 9) == 0) {
            driver_.scrollFrontTable(-1e7);  // back to the top
        } else if (!driver_.scrollFrontTable(static_cast<ui::CGFloat>(uniform(-1500, 4000)))) {
            driver_.scrollFrontTable(-1e7);  // at an end: back to the top
        }
        count("scroll");
    }

public:
    // Every album's cover replaced once before the measured use, the photos taken in turn as the changes
    // take them: the generated covers are smaller than the photo library's images and lack the copies
    // of the larger sizes, so otherwise the artwork store grows for hours as the changes reach albums
    // far down the list (the store filling once, not growing with use). The changes are the list's own,
    // on rows selected as the tests select them. The number of covers replaced; -1 when one failed.
    long fillArtworkStore(const std::vector<librarygen::PhotoAsset>& photos) {
        auto albums = showTab(kAlbumsTab) ? listOfTab(kAlbumsTab) : nullptr;
        auto table = driver_.frontTable();
        if (!albums || !table || photos.empty()) return -1;
        long replaced = 0;
        for (std::size_t photo = 0; photo < photos.size(); ++photo) {
            std::vector<NSIndexPath> rows;
            std::size_t covered = 0;
            for (ui::NSInteger section = 0; section < table->numberOfSections(); ++section) {
                for (ui::NSInteger row = 0; row < table->numberOfRowsInSection(section); ++row) {
                    const NSIndexPath ip = NSIndexPath::indexPathForRowInSection(row, section);
                    const auto e = albums->getItemAtPosition(ip);
                    if (!e || !e->artworkPath() || e->artworkPath()->empty()) continue;
                    if (covered++ % photos.size() == photo) rows.push_back(ip);
                }
            }
            if (rows.empty()) continue;
            const auto image = delvo::QueueEditTableViewController::imageFromAssetUrl(
                foundation::NSURL::URLWithString(photos[photo].assetURL()));
            albums->setMultipleSelectionMode(true);
            table->setEditing(true);
            for (const auto& ip : rows) table->selectRowAtIndexPathAnimatedScrollPosition(ip, false, ui::UITableViewScrollPosition::None);
            const bool ok = image && albums->changeAlbumArtToImage(image);
            albums->setMultipleSelectionMode(false);
            table->setEditing(false);
            table->selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false, ui::UITableViewScrollPosition::None);
            driver_.settle();
            if (!ok) return -1;
            replaced += static_cast<long>(rows.size());
        }
        return replaced;
    }

private:
    // A visible row of the list whose entry has (or lacks) a cover file; any visible row when none does.
    std::optional<NSIndexPath> pickRow(const lumarc::ViewController& list, bool withArtwork) {
        auto table = driver_.frontTable();
        if (!table) return std::nullopt;
        auto visible = table->indexPathsForVisibleRows();
        if (visible.empty()) return std::nullopt;
        std::shuffle(visible.begin(), visible.end(), rng_);
        for (const auto& ip : visible) {
            auto e = list.getItemAtPosition(ip);
            const bool has = e && e->artworkPath() && !e->artworkPath()->empty();
            if (e && has == withArtwork) return ip;
        }
        return visible.front();
    }

    // Albums in single selection, scrolled somewhere; the list, or none.
    std::shared_ptr<lumarc::ViewController> albumsList() {
        if (!showTab(kAlbumsTab)) return nullptr;
        auto albums = listOfTab(kAlbumsTab);
        if (!albums) return nullptr;
        if (uniform(0, 2) == 0) driver_.scrollFrontTable(static_cast<ui::CGFloat>(uniform(-2000, 6000)));
        return albums;
    }

    void changeArtwork() {
        auto albums = albumsList();
        auto row = albums ? pickRow(*albums, true) : std::nullopt;
        const bool ok = row && driver_.tapRow(*row) && driver_.tapText("Choose from Photo Library") &&
                        driver_.pressAlertButton("Yes") &&
                        driver_.pickPhoto(static_cast<ui::NSInteger>(nextPhoto_++ % photoCount_));
        count(ok ? "artwork change" : "artwork change failed");
    }

    // On 8.4 and later a deleted cover cannot be given back (a change needs the row's artwork
    // identifier), so deletions keep at least half of the albums' covers for the changes to work on:
    // below that they go to rows without a cover (the same commands, nothing left to delete).
    void deleteArtwork() {
        auto albums = albumsList();
        std::size_t withCover = 0;
        if (albums) {
            for (const auto& e : albums->mediaLibraryDatabaseItems()) withCover += e->artworkPath() && !e->artworkPath()->empty();
        }
        const bool keep = albums && 2 * withCover <= albums->mediaLibraryDatabaseItems().size();
        auto row = albums ? pickRow(*albums, !keep) : std::nullopt;
        const bool ok = row && driver_.tapRow(*row) && driver_.tapText("Delete Artwork") && driver_.pressAlertButton("Yes");
        count(ok ? (keep ? "artwork deletion (row without a cover)" : "artwork deletion") : "artwork deletion failed");
    }

    void exportSongs() {
        if (!showTab(kSongsTab)) return count("export failed");
        auto songs = listOfTab(kSongsTab);
        auto table = driver_.frontTable();
        if (!songs || !table) return count("export failed");
        if (uniform(0, 1) == 0) driver_.scrollFrontTable(static_cast<ui::CGFloat>(uniform(-2000, 6000)));
        auto visible = table->indexPathsForVisibleRows();
        if (visible.empty()) return count("export failed");
        std::shuffle(visible.begin(), visible.end(), rng_);
        // Into multiple selection with the pressed row selected, then a few more rows.
        if (!songs->multipleSelectionMode()) {
            driver_.longPressRow(visible[0]);
            driver_.advanceClock(0.5);
        }
        const std::size_t more = static_cast<std::size_t>(uniform(0, 3));
        for (std::size_t i = 1; i <= more && i < visible.size(); ++i) driver_.tapRow(visible[i]);
        bool ok = !table->indexPathsForSelectedRows().empty();
        const bool zipped = uniform(0, 2) != 0;
        if (ok) {
            ok = driver_.tapText(zipped ? "Export as zip" : "Export");
            if (zipped && ok) {
                dispatch::dispatch_sync(songs->backgroundThread(), [] {});
                driver_.settle();
            }
            ok = ok && (songs->presentedViewController() || (songs->docController() && songs->docController()->visibleMenu()));
        }
        // Whatever the export offered, closed again; then back to single selection.
        if (auto doc = songs->docController(); doc && doc->visibleMenu()) doc->dismissMenuAnimated(false);
        if (songs->presentedViewController()) songs->dismissViewControllerAnimatedCompletion(false, nullptr);
        driver_.settle();
        if (songs->multipleSelectionMode()) {
            auto rows = table->indexPathsForVisibleRows();
            if (!rows.empty()) driver_.longPressRow(rows.front());
            driver_.advanceClock(0.5);
        }
        count(ok ? (zipped ? "export zip" : "export") : "export failed");
    }

    // Anything an operation left open (an alert, a sheet, the picker) is closed, and counted: a
    // finished operation leaves nothing open.
    void recover() {
        // The interstitial offered after a change, shown when it has loaded, is closed as a person would.
        if (driver_.isShowing("Close") && driver_.tapText("Close")) count("interstitial closed");
        for (int i = 0; i < 5; ++i) {
            auto front = driver_.frontAlert();
            if (!front) break;
            if (auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(front)) {
                count("left open: alert \"" + alert->message().value_or("") + "\"");
                driver_.pressAlertButton(alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0);
            } else if (auto sheet = std::dynamic_pointer_cast<ui::UIActionSheet>(front)) {
                count("left open: sheet");
                driver_.pressAlertButton(sheet->cancelButtonIndex() >= 0 ? sheet->cancelButtonIndex() : 0);
            } else {
                break;
            }
        }
        for (int tab = 0; tab < 3; ++tab) {
            auto list = listOfTab(tab);
            if (list && list->multipleSelectionMode() && showTab(tab)) {
                // Only the export works in multiple selection, and it leaves it again.
                count("left open: multiple selection");
                auto table = driver_.frontTable();
                auto rows = table ? table->indexPathsForVisibleRows() : std::vector<NSIndexPath>{};
                if (!rows.empty()) driver_.longPressRow(rows.front());
                driver_.advanceClock(0.5);
            }
            if (list && list->presentedViewController()) {
                count("left open: presented screen");
                list->dismissViewControllerAnimatedCompletion(false, nullptr);
                driver_.settle();
            }
        }
    }

    std::size_t photoCount_;
    std::size_t nextPhoto_ = 0;
};

int usage() {
    std::cerr << "usage: bench-longrun [--duration S] [--seed N] [--songs N] [--albums N] [--version V] [--keep DIR]\n"
                 "                     [--sample-seconds S] [--sample-ops N] [--warmup F] [--max-slope B]\n"
                 "                     [--max-growth MB] [--ops tab,scroll,change,delete,export] [--csv FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Before the device generator's threads, so that the process is set up as the program's is.
    ui::UIApplicationPrepareProcess();
    double duration = 3600, sampleSeconds = 0, warmup = 0.25, maxSlope = 64, maxGrowthMB = 4;
    std::int64_t sampleOps = 0;
    std::uint64_t seed = 1;
    int songCount = 10000, albumCount = 1000;
    std::string version = "9.3";
    std::optional<fs::path> keep, csvPath;
    std::vector<std::string> opNames;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        const bool numeric = end && *end == '\0' && !value.empty();
        if (arg == "--keep") keep = value;
        else if (arg == "--ops") {
            for (std::size_t from = 0; from <= value.size();) {
                const auto comma = std::min(value.find(',', from), value.size());
                if (comma > from) opNames.push_back(value.substr(from, comma - from));
                from = comma + 1;
            }
        }
        else if (arg == "--csv") csvPath = value;
        else if (arg == "--version") version = value;
        else if (!numeric || number < 0) return usage();
        else if (arg == "--duration") duration = number;
        else if (arg == "--seed") seed = static_cast<std::uint64_t>(number);
        else if (arg == "--songs") songCount = std::max(1, static_cast<int>(number));
        else if (arg == "--albums") albumCount = std::max(1, static_cast<int>(number));
        else if (arg == "--sample-seconds") sampleSeconds = number;
        else if (arg == "--sample-ops") sampleOps = static_cast<std::int64_t>(number);
        else if (arg == "--warmup" && number < 1) warmup = number;
        else if (arg == "--max-slope") maxSlope = number;
        else if (arg == "--max-growth") maxGrowthMB = number;
        else return usage();
    }
    if (sampleSeconds <= 0) sampleSeconds = std::max(1.0, duration / 120);
    for (const auto& name : opNames) {
        const auto& mix = Session::mix();
        if (std::none_of(mix.begin(), mix.end(), [&](const auto& m) { return name == m.name; })) {
            std::cerr << "bench-longrun: no operation \"" << name << "\" (tab, scroll, change, delete, export)\n";
            return 2;
        }
    }

    // A CSV file that cannot be written fails the run before the device is made.
    if (csvPath && !std::ofstream(*csvPath, std::ios::trunc)) {
        std::cerr << "bench-longrun: cannot write " << csvPath->string() << "\n";
        return 1;
    }

    // The device: generated once (with --keep, into DIR and reused by later runs with the same DIR).
    const auto generationStart = Clock::now();
    devicegen::DeviceOptions deviceOptions;
    deviceOptions.systemVersion = version;
    deviceOptions.steps.push_back(librarygen::musicLibraryDeviceStep(songCount, albumCount));
    const benchsupport::BenchDevice device("bench-longrun", keep, deviceOptions);
    if (!device.ok()) return 1;
    const fs::path& root = device.root();
    std::string error;
    const auto photos = librarygen::readPhotoIndex(root);
    std::printf("device %s (%s, %d songs in %d albums, %zu photos): ready in %.1f s\n", root.c_str(), version.c_str(),
                songCount, albumCount, photos ? photos->size() : 0,
                std::chrono::duration<double>(Clock::now() - generationStart).count());

    lumarc::registerLumarcAppDelegate();
    lumarc::resetProcessState();
    shell::DriverOptions options;
    options.deviceRoot = root;
    options.delegateClassName = lumarc::kLumarcAppDelegateClassName;
    auto driver = shell::HeadlessDriver::launch(options, &error);
    if (!driver) {
        std::cerr << "bench-longrun: the application does not start: " << error << "\n";
        return 1;
    }
    driver->settle();

    Session session(*driver, seed, photos ? photos->size() : 1);
    session.setEnabled(opNames);
    if (std::find(opNames.begin(), opNames.end(), "change") != opNames.end() || opNames.empty()) {
        const auto fillStart = Clock::now();
        const long replaced = photos ? session.fillArtworkStore(*photos) : -1;
        if (replaced < 0) {
            std::cerr << "bench-longrun: the covers could not be replaced by the photo library's images first\n";
            return 1;
        }
        std::printf("covers replaced by the photo library's images first: %ld, in %.1f s\n", replaced,
                    std::chrono::duration<double>(Clock::now() - fillStart).count());
    }

    longrun::Sampler sampler(root, csvPath);
    if (!sampler.ok()) return 1;
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::int64_t operations = 0;
    auto takeSample = [&] { sampler.take(elapsed(), operations); };

    std::printf("seed %llu, %.0f s, a sample every %.1f s%s\n", static_cast<unsigned long long>(seed), duration,
                sampleSeconds, sampleOps > 0 ? (" or " + std::to_string(sampleOps) + " operations").c_str() : "");
    sampler.printHeader();
    takeSample();
    double nextSampleAt = sampleSeconds;
    std::int64_t lastSampleOps = 0;
    while (elapsed() < duration && driver->isRunning()) {
        session.step();
        ++operations;
        if (elapsed() >= nextSampleAt || (sampleOps > 0 && operations - lastSampleOps >= sampleOps)) {
            takeSample();
            lastSampleOps = operations;
            while (nextSampleAt <= elapsed()) nextSampleAt += sampleSeconds;
        }
    }
    takeSample();
    const bool stillRunning = driver->isRunning();

    std::int64_t albumsWithArtwork = 0;
    if (auto albums = session.listOfTab(1)) {
        for (const auto& e : albums->mediaLibraryDatabaseItems()) albumsWithArtwork += e->artworkPath() && !e->artworkPath()->empty();
    }
    std::printf("\noperations (%lld in %.0f s, %.1f per second):\n", static_cast<long long>(operations), elapsed(),
                static_cast<double>(operations) / std::max(1e-9, elapsed()));
    for (const auto& [what, n] : session.counts()) std::printf("  %-40s %lld\n", what.c_str(), static_cast<long long>(n));
    std::printf("albums with a cover file at the end: %lld\n", static_cast<long long>(albumsWithArtwork));

    driver.reset();
    lumarc::resetProcessState();

    // The verdict: the samples after the warm-up, fitted against the operation count, for the resident
    // set and (with glibc) the heap in use; either growing with use fails the run.
    return longrun::verdict(sampler.samples(), longrun::Limits{warmup, maxSlope, maxGrowthMB}, stillRunning);
}
