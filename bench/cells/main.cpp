// bench-cells: the list cells' artwork and the frames of the lists on big covers, in one run: one
// cell's picture against the whole decoding of the same cover (what a cell kept before), and the
// application's screens in the headless driver against the 60 Hz frame (16.7 ms) and the 8 ms goal.
//   bench-cells [--songs N] [--albums N] [--cover WxH] [--pages N] [--runs N] [--keep DIR]
//
// The device: system 9.3 with N songs in the albums, every original of the artwork store replaced by
// a photo-like JPEG of WxH pixels (default 1632x1224), one file per album. Printed, medians over the
// runs (worst where named):
// - cell picture: a fresh CellArtworkCache's picture of one cover file, against imageWithContentsOfFile
//   (the whole cover decoded, as each cell did before); time and the bytes the cell keeps;
// - launch: start of the application to its first frame (the Songs tab);
// - Albums screen: switching to the Albums tab until its first frame is drawn;
// - scrolled page: scrolling the Songs list by a page (the new rows' cells made), then drawing the
//   frame; median and worst of the pages;
// - reload: the Albums list reloaded as after an artwork change (refreshTableKeepSelection), then the
//   frame drawn.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "app/ArtworkRenditions.h"
#include "app/CellArtworkCache.h"
#include "app/MusicLibraryHelper.h"
#include "app/LumarcAppDelegate.h"
#include "app/LumarcMain.h"
#include "app/ViewController.h"
#include "devicegen/DeviceGenerator.h"
#include "foundation/DeviceRoot.h"
#include "graphics/CGImage.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "librarygen/DemoDevice.h"
#include "shell/HeadlessDriver.h"
#include "ui/UITableView.h"
#include "BenchImages.h"
#include "BenchStats.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using benchsupport::median;

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
constexpr const char* kOriginals = "/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals/";

double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// This thread's processor time in ms: on a shared machine the wall time also holds the time other
// programs had the processor.
double threadMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int usage() {
    std::cerr << "usage: bench-cells [--songs N] [--albums N] [--cover WxH] [--pages N] [--runs N] [--keep DIR]\n";
    return 2;
}

std::unique_ptr<shell::HeadlessDriver> launch(const fs::path& root, double* firstFrameMs) {
    lumarc::resetProcessState();
    shell::DriverOptions options;
    options.deviceRoot = root;
    options.delegateClassName = lumarc::kLumarcAppDelegateClassName;
    options.clock = shell::DriverClock::Real;
    std::string error;
    const auto start = Clock::now();
    auto driver = shell::HeadlessDriver::launch(options, &error);
    if (!driver || !driver->renderWindow()) {
        std::cerr << "bench-cells: no first frame: " << error << "\n";
        return nullptr;
    }
    *firstFrameMs = ms(start);
    return driver;
}

}  // namespace

int main(int argc, char** argv) {
    int songs = 100000, albums = 400, pages = 30, runs = 5, coverWidth = 1632, coverHeight = 1224;
    std::optional<fs::path> keep;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--songs") songs = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--albums") albums = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--pages") pages = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--runs") runs = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--keep") keep = next();
        else if (arg == "--cover") {
            if (std::sscanf(next().c_str(), "%dx%d", &coverWidth, &coverHeight) != 2) return usage();
        } else return usage();
    }

    devicegen::DeviceOptions deviceOptions;
    deviceOptions.systemVersion = "9.3";
    deviceOptions.steps.push_back(librarygen::musicLibraryDeviceStep(songs, albums));
    const benchsupport::BenchDevice device("bench-cells", keep, deviceOptions);
    if (!device.ok()) return 1;
    const fs::path& root = device.root();
    foundation::DeviceRoot::setCurrent(root);

    // Every original becomes a big photo (one encoding), with the store's 13 fitted copies of it as the
    // artwork writer makes them.
    const auto photo = benchsupport::photoLike(coverWidth, coverHeight, 7);
    const auto cover = graphics::UIImageJPEGRepresentation(photo, 0.9);
    const lumarc::ArtworkRenditions renditions(photo, lumarc::MusicLibraryHelper::thumbnailSizes());
    const fs::path originals = foundation::DeviceRoot::resolve("/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals").value();
    auto put = [](const fs::path& path, const foundation::NSData& data) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    };
    std::vector<std::string> coverFiles;
    for (const auto& item : fs::recursive_directory_iterator(originals)) {
        if (!item.is_regular_file()) continue;
        if (item.file_size() != cover->size()) {  // a kept device has them already
            put(item.path(), *cover);
            for (const std::string& size : lumarc::MusicLibraryHelper::thumbnailSizes()) {
                const auto& copy = renditions.forSizeName(size);
                if (copy) put(originals.parent_path() / "Caches" / size / fs::relative(item.path(), originals), *copy);
            }
        }
        coverFiles.push_back(std::string(kOriginals) + fs::relative(item.path(), originals).string());
    }
    if (coverFiles.empty()) {
        std::cerr << "bench-cells: the device has no artwork originals\n";
        return 1;
    }
    std::printf("device: 9.3, %d songs, %d albums, %zu cover files of %dx%d (%.0f KB each)\n", songs, albums,
                coverFiles.size(), coverWidth, coverHeight, cover->size() / 1024.0);

    // One cell's picture against the whole decoding.
    {
        graphics::setMainScreenScaleProvider([] { return 2.0; });
        std::vector<double> ours, oursFromOriginal, whole;
        auto copiesOf = [&](const std::string& file) {
            const std::string relative = file.substr(std::string_view(kOriginals).size());
            lumarc::CellArtworkCache::FittedCopies copies;
            for (const std::string& size : lumarc::MusicLibraryHelper::thumbnailSizes()) {
                copies.emplace_back(size, "/var/mobile/Media/iTunes_Control/iTunes/Artwork/Caches/" + size + "/" + relative);
            }
            return copies;
        };
        std::size_t oursBytes = 0, wholeBytes = 0;
        for (int run = 0; run < std::max(runs, 9); ++run) {
            const std::string& file = coverFiles[static_cast<std::size_t>(run) % coverFiles.size()];
            lumarc::CellArtworkCache cache, fromOriginal;
            auto start = Clock::now();
            const auto picture = cache.imageForFile(file, 44, 2, copiesOf(file));
            ours.push_back(ms(start));
            start = Clock::now();
            const auto reduced = fromOriginal.imageForFile(file, 44, 2);
            oursFromOriginal.push_back(ms(start));
            start = Clock::now();
            const auto full = graphics::UIImage::imageWithContentsOfFile(file);
            whole.push_back(ms(start));
            if (!picture || !full || !reduced) {
                std::cerr << "bench-cells: a cover did not decode\n";
                return 1;
            }
            oursBytes = picture->CGImage()->bytesPerRow() * picture->CGImage()->height();
            wholeBytes = full->CGImage()->bytesPerRow() * full->CGImage()->height();
        }
        graphics::setMainScreenScaleProvider(nullptr);
        std::printf("cell picture of one %dx%d cover: %.2f ms (%.2f ms from the original alone) and %.1f KB kept; "
                    "whole decoding %.2f ms and %.1f KB; ratio %.3f in time, %.3f in memory (goals: under 3 ms and "
                    "100 KB)\n",
                    coverWidth, coverHeight, median(ours), median(oursFromOriginal), oursBytes / 1024.0, median(whole),
                    wholeBytes / 1024.0, median(ours) / median(whole), static_cast<double>(oursBytes) / wholeBytes);
    }

    lumarc::registerLumarcAppDelegate();
    std::vector<double> launches, albumScreens, scrolls, frames, frameProcessor, reloads;
    for (int run = 0; run < runs; ++run) {
        double firstFrame = 0;
        auto driver = launch(root, &firstFrame);
        if (!driver) return 1;
        launches.push_back(firstFrame);

        // Scrolling the Songs list page by page.
        const auto table = driver->frontTable();
        const double page = table ? table->bounds().size.height : 400;
        for (int p = 0; p < pages; ++p) {
            auto start = Clock::now();
            driver->scrollFrontTable(page);
            scrolls.push_back(ms(start));
            start = Clock::now();
            const double processorStart = threadMs();
            driver->renderWindow();
            frames.push_back(ms(start));
            frameProcessor.push_back(threadMs() - processorStart);
        }

        auto start = Clock::now();
        driver->switchTab("Albums");
        driver->renderWindow();
        albumScreens.push_back(ms(start));

        const auto albumsTable = driver->frontTable();
        auto albumsList = std::dynamic_pointer_cast<lumarc::ViewController>(albumsTable ? albumsTable->dataSource() : nullptr);
        if (albumsList) {
            start = Clock::now();
            albumsList->refreshTableKeepSelection();
            driver->renderWindow();
            reloads.push_back(ms(start));
        }
        driver.reset();
    }
    lumarc::resetProcessState();

    std::printf("launch to the first frame: %.1f ms\n", median(launches));
    std::printf("Albums screen (switch and first frame): %.1f ms\n", median(albumScreens));
    std::printf("scrolled page of Songs: scroll %.1f ms, frame %.1f ms (worst %.1f ms; processor time %.1f ms, worst "
                "%.1f ms); frame/16.7 ms %.2f, frame/8 ms goal %.2f\n",
                median(scrolls), median(frames), worst(frames), median(frameProcessor), worst(frameProcessor),
                median(frames) / 16.7, median(frames) / 8);
    if (!reloads.empty()) std::printf("Albums reload after a change, with its frame: %.1f ms\n", median(reloads));
    return 0;
}
