// lumarc-devicegen: writes a demo device root for the program and the tests.
//   lumarc-devicegen [--system-version V] [--idiom phone|pad] [--songs N] [--albums N] [--force] [--summary] ROOT
// ROOT is generated when it holds no device yet, or again with --force (which first empties a ROOT
// that holds a device; a folder that holds something else is never emptied). --summary then prints
// what the device holds. The device's media (music library, artwork, photos) comes from the library
// generator: 300 songs in 40 albums unless --songs / --albums say otherwise.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "devicegen/AppBundle.h"
#include "devicegen/DeviceGenerator.h"
#include "librarygen/DemoDevice.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::cerr << "usage: lumarc-devicegen [--system-version V] [--idiom phone|pad] [--songs N] [--albums N] [--force] "
                 "[--summary] ROOT\n";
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
