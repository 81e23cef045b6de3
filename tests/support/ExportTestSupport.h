#pragma once
// Helpers for the media file export's tests: song files in the device's media folder, an application
// bundle to name the export folders, a small file system of its own for a folder, and the check that
// an archive passes both `unzip -t` and Python's zipfile and holds exactly the expected files.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"
#include "support/MountedFolder.h"
#include "support/TempFolder.h"

namespace exporttest {

namespace fs = std::filesystem;

inline constexpr const char* kBundleIdentifier = "com.example.lumarc";
inline constexpr const char* kLinkFolder = "/private/var/mobile/tmp/com.example.lumarc/files/";
inline constexpr const char* kArchivePath = "/private/var/mobile/tmp/com.example.lumarc/zip/LumarcFiles.zip";

inline std::string readHost(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string b(n, '\0');
    for (auto& c : b) c = static_cast<char>(rng());
    return b;
}

// The main bundle at /Applications/Lumarc.app with the identifier and display name above.
inline void installMainBundle(const fs::path& hostRoot) {
    const fs::path bundle = hostRoot / "Applications/Lumarc.app";
    fs::create_directories(bundle);
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(
        foundation::PlistValue::Dictionary{{"CFBundleIdentifier", kBundleIdentifier}, {"CFBundleDisplayName", "Lumarc"}},
        bundle / "Info.plist"));
    foundation::NSBundle::setMainBundlePath("/Applications/Lumarc.app");
}

inline std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    *status = ::pclose(p);
    return out;
}

// (entry name, bytes) in archive order.
using Entries = std::vector<std::pair<std::string, std::string>>;

// Both checkers must accept the archive; answers its entries with their bytes.
inline Entries archiveEntries(const fs::path& archive) {
    int status = 0;
    const std::string unzip = run("unzip -tqq '" + archive.string() + "' 2>&1", &status);
    // unzip warns (exit code 1) about an archive without entries; that is a complete archive too.
    const bool emptyArchive = WEXITSTATUS(status) == 1 && unzip.find("zipfile is empty") != std::string::npos;
    EXPECT_TRUE(status == 0 || emptyArchive) << "unzip -t rejects " << archive << ": " << unzip;
    testsupport::TempFolder out;
    const fs::path script = out.path() / "entries.py";
    std::ofstream(script) << R"PY(
import sys, zipfile
sys.stdout.reconfigure(encoding='utf-8')
z = zipfile.ZipFile(sys.argv[1])
if z.testzip() is not None:
    sys.exit(3)
for i, info in enumerate(z.infolist()):
    open('%s/%d' % (sys.argv[2], i), 'wb').write(z.read(info))
    print(info.filename)
)PY";
    const std::string listing = run("python3 '" + script.string() + "' '" + archive.string() + "' '" + out.path().string() + "'", &status);
    EXPECT_EQ(status, 0) << "Python's zipfile rejects " << archive;
    Entries entries;
    std::size_t start = 0;
    for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
        entries.emplace_back(listing.substr(start, end - start), readHost(out.path() / std::to_string(entries.size())));
    }
    return entries;
}

using testsupport::MountedFolder;

// The names in a host folder, sorted; empty when it is missing.
inline std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace exporttest
