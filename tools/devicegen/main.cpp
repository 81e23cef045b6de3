// lumarc-devicegen: writes a demo device root for the program and the tests.
//   lumarc-devicegen [--system-version V] [--idiom phone|pad] [--songs N] [--albums N] [--apps N]
//                    [--app-files N] [--no-showcase-apps] [--stash] [--no-applist] [--no-libmagic]
//                    [--force] [--summary] ROOT
// ROOT is generated when it holds no device yet, or again with --force (which first empties a ROOT
// that holds a device; a folder that holds something else is never emptied). --summary then prints
// what the device holds. The device's media (music library, artwork, photos) comes from the library
// generator: 300 songs in 40 albums unless --songs / --albums say otherwise. The installed apps are the
// showcase set (devicegen/AppsGenerator.h) unless --no-showcase-apps, plus --apps bulk apps holding
// --app-files files in all (for the search benchmark: --apps 200 --app-files 100000). --stash makes
// "/Applications" a link into "/var/stash/"; --no-applist and --no-libmagic leave those libraries out.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "devicegen/AppBundle.h"
#include "devicegen/DeviceGenerator.h"
#include "foundation/Runtime.h"
#include "librarygen/DemoDevice.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::cerr << "usage: lumarc-devicegen [--system-version V] [--idiom phone|pad] [--songs N] [--albums N] [--apps N]\n"
                 "                        [--app-files N] [--no-showcase-apps] [--stash] [--no-applist] [--no-libmagic]\n"
                 "                        [--force] [--summary] ROOT\n";
    return 2;
}

bool emptyFolder(const fs::path& folder) {
    std::error_code ec;
    return !fs::exists(folder, ec) || (fs::is_directory(folder, ec) && fs::is_empty(folder, ec));
}

}  // namespace

int main(int argc, char** argv) {
    devicegen::DeviceOptions options;
    bool force = false, summary = false, versionGiven = false;
    int songs = 300, albums = 40;
    options.apps = devicegen::AppsOptions::demo();
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--system-version" && i + 1 < argc) {
            options.systemVersion = argv[++i];
            versionGiven = true;
        } else if (arg == "--idiom" && i + 1 < argc) {
            const std::string idiom = argv[++i];
            if (idiom == "phone") options.idiom = foundation::InterfaceIdiom::Phone;
            else if (idiom == "pad") options.idiom = foundation::InterfaceIdiom::Pad;
            else return usage();
        } else if ((arg == "--songs" || arg == "--albums") && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            if (n < 0) return usage();
            (arg == "--songs" ? songs : albums) = n;
        } else if ((arg == "--apps" || arg == "--app-files") && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            if (n < 0) return usage();
            (arg == "--apps" ? options.apps.bulkApps : options.apps.bulkFiles) = n;
        } else if (arg == "--no-showcase-apps") {
            options.apps.showcase = false;
        } else if (arg == "--stash") {
            options.stashedFolders = true;
        } else if (arg == "--no-applist") {
            std::erase(options.staticLibraries, std::string(foundation::Runtime::kAppListLibrary));
        } else if (arg == "--no-libmagic") {
            options.libmagic = false;
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--summary") {
            summary = true;
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && root.empty()) {
            root = arg;
        } else {
            return usage();
        }
    }
    if (root.empty()) return usage();
    options.steps.push_back(librarygen::musicLibraryDeviceStep(songs, albums));
    const fs::path hostRoot = fs::absolute(root);

    const bool existing = devicegen::hasDevice(hostRoot);
    if (existing && !force) {
        if (versionGiven) {
            std::cerr << "lumarc-devicegen: " << hostRoot.string()
                      << " already holds a device; it is kept (use --force to generate it again)\n";
        }
    } else {
        if (!existing && !emptyFolder(hostRoot)) {
            std::cerr << "lumarc-devicegen: " << hostRoot.string()
                      << " is not empty and holds no device; refusing to write into it\n";
            return 1;
        }
        std::error_code ec;
        if (existing) {
            for (const auto& entry : fs::directory_iterator(hostRoot, ec)) fs::remove_all(entry.path(), ec);
            if (ec) {
                std::cerr << "lumarc-devicegen: cannot empty " << hostRoot.string() << ": " << ec.message() << "\n";
                return 1;
            }
        }
        std::string error;
        if (!devicegen::createDevice(hostRoot, options, &error)) {
            std::cerr << "lumarc-devicegen: " << error << "\n";
            return 1;
        }
    }
    // The application bundle follows the build on every run, also into a device that is kept.
    std::string bundleError;
    if (!devicegen::installAppBundle(hostRoot, devicegen::builtAppBundle(), &bundleError)) {
        std::cerr << "lumarc-devicegen: " << bundleError << "\n";
        return 1;
    }
    if (summary) std::cout << devicegen::deviceSummary(hostRoot);
    return 0;
}
