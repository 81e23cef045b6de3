// The program the kill tests start and kill at random points (tests/faults/KillTest.cpp):
//
//   faults_child change DEVICE_ROOT IMAGE.png   new cover for every album with an artwork file
//   faults_child export DEVICE_ROOT             every local song of the Songs list into one zip archive
//
// It sets the list up, writes "ready\n" to its standard output once only the operation is left, runs
// it, writes "done N\n" or "failed N\n" (N: the renames the operation made) and ends with 0 when the
// operation reported success, 1 when it reported failure, 2 on bad use. With FAULTS_KILL_AT_RENAME=N
// in its environment it kills itself (SIGKILL) just before the operation's Nth rename, the step at
// which writers put files in place.

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "dispatch/Dispatch.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "graphics/UIImage.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITableView.h"
#include "ui/UIWindow.h"

namespace {
std::atomic<long> renames{-1};  // counting from "ready" on
long killAtRename = 0;
}  // namespace

// The program's own rename and renameat take the place of the C library's for all the code linked into
// it (and for the C++ library's file system calls): counted, and the kill point of FAULTS_KILL_AT_RENAME.
extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    if (renames >= 0 && ++renames == killAtRename) ::kill(::getpid(), SIGKILL);
    return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, 0));
}

extern "C" int rename(const char* from, const char* to) noexcept { return renameat(AT_FDCWD, from, AT_FDCWD, to); }

namespace {

using lumarc::MusicLibraryHelper;
using lumarc::ViewController;

int usage() {
    std::fprintf(stderr, "usage: faults_child change DEVICE_ROOT IMAGE.png | export DEVICE_ROOT\n");
    return 2;
}

// The rows the operation works on: albums with an artwork file of their own (each file once), or
// songs whose media file is on the device.
std::vector<ui::NSIndexPath> rowsFor(ViewController& vc, bool change) {
    std::vector<ui::NSIndexPath> rows;
    std::set<std::string> paths;
    auto& table = *vc.tableView();
    for (ui::NSInteger s = 0; s < table.numberOfSections(); ++s) {
        for (ui::NSInteger r = 0; r < table.numberOfRowsInSection(s); ++r) {
            const auto entry = vc.getItemAtPosition({s, r});
            if (!entry) continue;
            if (change) {
                const auto path = entry->artworkPath();
                if (path && !path->empty() && paths.insert(*path).second) rows.emplace_back(s, r);
            } else {
                const auto media = entry->mediaPath();
                std::error_code ec;
                const auto host =
                    media ? foundation::DeviceRoot::resolve("/private/var/mobile/Media/" + *media) : std::nullopt;
                if (host && std::filesystem::is_regular_file(*host, ec)) rows.emplace_back(s, r);
            }
        }
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const bool change = mode == "change";
    if ((change && argc != 4) || (!change && (mode != "export" || argc != 3))) return usage();

    dispatch::TestMainLoop loop;
    foundation::DeviceRoot::setCurrent(argv[2]);
    foundation::DeviceProfile::reload();
    std::optional<foundation::NSData> png;
    if (change) {
        // The image lies outside the device root: read from the host.
        std::FILE* f = std::fopen(argv[3], "rb");
        if (!f) return usage();
        png.emplace();
        char buf[65536];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) png->insert(png->end(), buf, buf + n);
        std::fclose(f);
    } else {
        foundation::NSBundle::setMainBundlePath("/Applications/Lumarc.app");
    }
    const auto image = png ? graphics::UIImage::imageWithData(*png) : nullptr;
    if (change && !image) return usage();

    auto vc = ViewController::initWithArtworkType(change ? MusicLibraryHelper::kAlbums : MusicLibraryHelper::kSongs);
    auto nav = ui::UINavigationController::initWithRootViewController(vc);
    auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    loop.runUntilIdle();

    const auto rows = rowsFor(*vc, change);
    vc->setMultipleSelectionMode(true);
    vc->tableView()->setEditing(true);
    for (const auto& row : rows)
        vc->tableView()->selectRowAtIndexPathAnimatedScrollPosition(row, false, ui::UITableViewScrollPosition::None);
    if (const char* at = std::getenv("FAULTS_KILL_AT_RENAME")) killAtRename = std::atol(at);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    renames = 0;

    bool ok = false;
    if (change) {
        ok = vc->changeAlbumArtToImage(image);
    } else {
        vc->activityViewForCurrentSelectionsZipped();
        dispatch::dispatch_sync(vc->backgroundThread(), [] {});
        loop.runUntilIdle();
        ok = vc->docController() != nullptr;
    }
    const long made = renames.exchange(-1);
    std::fprintf(stdout, "%s %ld\n", ok ? "done" : "failed", made);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
