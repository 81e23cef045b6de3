// lumarc-devicegen: writes a demo device root for the program and the tests.
//   lumarc-devicegen [--system-version V] [--idiom phone|pad] [--songs N] [--albums N] [--apps N]
//                    [--app-files N] [--file-manager S]... [--no-file-managers] [--no-showcase-apps]
//                    [--stash] [--no-applist] [--no-libmagic]
//                    [--force] [--summary] ROOT
//   lumarc-devicegen --complete [--idiom phone|pad] [--summary] ROOT
// ROOT is generated when it holds no device yet, or again with --force (which first empties a ROOT
// that holds a device; a folder that holds something else is never emptied). --summary then prints
// what the device holds. The device's media (music library, artwork, photos) comes from the library
// generator: 300 songs in 40 albums unless --songs / --albums say otherwise. --complete instead adds to
// a copy of a phone's folders what the phone's system partition provides (completeCopiedDevice).
// The installed apps are the showcase set (devicegen/AppsGenerator.h) unless --no-showcase-apps, plus
// --apps bulk apps holding --app-files files in all (the search benchmark's device: --apps 200
// --app-files 100000); --stash makes "/Applications" a link into "/var/stash/"; --no-applist and
// --no-libmagic leave those libraries out.

#include <algorithm>
#include <cstdio>
#include <iterator>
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

const char* kUsage =
    "usage: lumarc-devicegen [--system-version V] [--idiom phone|pad] [--songs N] [--albums N] [--apps N]\n"
    "                        [--app-files N] [--file-manager S]... [--no-file-managers] [--no-showcase-apps]\n"
    "                        [--stash] [--no-applist] [--no-libmagic]\n"
    "                        [--force] [--summary] ROOT\n"
    "       lumarc-devicegen --complete [--idiom phone|pad] [--summary] ROOT\n"
    "Writes a generated device into ROOT (a missing or empty folder), for lumarc --device ROOT.\n"
    "  --system-version V  the system version (default 9.3): 6.0 6.1 7.0 7.1 8.0 8.1 8.2 8.3 8.4 9.0 9.1\n"
    "                      9.2 9.3; a point release (8.4.1) is made with its minor release's library\n"
    "  --idiom phone|pad   the device's kind (default phone): screen size, scale and popovers\n"
    "  --songs N           songs in the music library (default 300)\n"
    "  --albums N          albums they are spread over (default 40)\n"
    "  --apps N            bulk user apps with media files, besides the showcase apps (default 0)\n"
    "  --app-files N       media files in the bulk apps together, spread evenly (default 0)\n"
    "  --file-manager S    install the file manager of URL scheme S (ifile, filza or myfile; may be given\n"
    "                      more than once; default: filza)\n"
    "  --no-file-managers  install no file manager\n"
    "  --no-showcase-apps  leave out the handful of apps that hold every case of a file search\n"
    "  --stash             \"/Applications\" a link into \"/var/stash/\", as on a device with stashed folders\n"
    "  --no-applist        no AppList (\"/usr/lib/libapplist.dylib\")\n"
    "  --no-libmagic       no libmagic (\"/usr/lib/libmagic.dylib\")\n"
    "  --force             empty a ROOT that holds a device and generate it again (a folder that holds\n"
    "                      anything else is never emptied)\n"
    "  --summary           print what the device holds afterwards\n"
    "  --complete          ROOT is a copy of a phone's folders (see the README): add what the phone's\n"
    "                      system partition provides (folders, links, device profile, the libraries'\n"
    "                      presence), leaving its library, artwork, photos and system version file alone\n"
    "The application bundle is installed (again) into ROOT on every run.\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

bool emptyFolder(const fs::path& folder) {
    std::error_code ec;
    return !fs::exists(folder, ec) || (fs::is_directory(folder, ec) && fs::is_empty(folder, ec));
}

}  // namespace

int main(int argc, char** argv) {
    devicegen::DeviceOptions options;
    bool force = false, summary = false, fileManagersGiven = false, versionGiven = false, complete = false, sizeGiven = false;
    int songs = 300, albums = 40;
    options.apps = devicegen::AppsOptions::demoDevice();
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
            sizeGiven = true;
        } else if ((arg == "--apps" || arg == "--app-files") && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            if (n < 0) return usage();
            (arg == "--apps" ? options.apps.bulkApps : options.apps.bulkFiles) = n;
            sizeGiven = true;
        } else if (arg == "--file-manager" && i + 1 < argc) {
            const std::string scheme = argv[++i];
            if (std::find(std::begin(devicegen::AppsOptions::kFileManagerSchemes),
                          std::end(devicegen::AppsOptions::kFileManagerSchemes), scheme) ==
                std::end(devicegen::AppsOptions::kFileManagerSchemes)) {
                return usage();
            }
            if (!fileManagersGiven) options.apps.fileManagers.clear();
            fileManagersGiven = true;
            if (std::find(options.apps.fileManagers.begin(), options.apps.fileManagers.end(), scheme) ==
                options.apps.fileManagers.end()) {
                options.apps.fileManagers.push_back(scheme);
            }
            sizeGiven = true;
        } else if (arg == "--no-file-managers") {
            options.apps.fileManagers.clear();
            fileManagersGiven = true;
            sizeGiven = true;
        } else if (arg == "--no-showcase-apps") {
            options.apps.showcase = false;
            sizeGiven = true;
        } else if (arg == "--stash") {
            options.stashedFolders = true;
            sizeGiven = true;
        } else if (arg == "--no-applist") {
            std::erase(options.staticLibraries, std::string(foundation::Runtime::kAppListLibrary));
        } else if (arg == "--no-libmagic") {
            options.libmagic = false;
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--summary") {
            summary = true;
        } else if (arg == "--complete") {
            complete = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && root.empty()) {
            root = arg;
        } else {
            return usage();
        }
    }
    if (root.empty()) return usage();
    const fs::path hostRoot = fs::absolute(root);
    if (complete) {
        if (versionGiven || sizeGiven || force) {
            std::cerr << "lumarc-devicegen: --complete keeps the copy's own system version and library\n";
            return 2;
        }
        std::string error;
        if (!devicegen::completeCopiedDevice(hostRoot, options, &error)) {
            std::cerr << "lumarc-devicegen: " << error << "\n";
            return 1;
        }
        if (summary) std::cout << devicegen::deviceSummary(hostRoot);
        return 0;
    }
    options.steps.push_back(librarygen::musicLibraryDeviceStep(songs, albums));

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
