// The stored-path rule and the one place for file operations, against random stored paths and link
// layouts. The input's first byte lays out the store (each of its four steps a real folder, a link to
// another folder of the root, a link out of the root or a link to a file), the second picks the
// operation (replace or remove) and the alias the store is named by; the rest is the stored path.
// Checked: only the named file inside its store changes (and only when every step to it is a real
// folder); nothing else in the root or in the canary folder beside it changes, appears or vanishes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "FuzzDevice.h"
#include "FuzzInput.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"
#include "foundation/StoredPath.h"

namespace fs = std::filesystem;

namespace {

const fs::path& container() {
    static const fs::path c = [] {
        fs::path p = fuzzsupport::deviceRoot() / "container";
        fs::create_directories(p / "device");
        foundation::DeviceRoot::setCurrent(p / "device");
        return p;
    }();
    return c;
}

void put(const fs::path& at, const std::string& text) {
    std::error_code ec;
    fs::create_directories(at.parent_path(), ec);
    std::ofstream(at, std::ios::binary) << text;
}

// The store's steps below the media folder, outermost first.
constexpr const char* kSteps[] = {"Media", "Media/Store", "Media/Store/a", "Media/Store/a/b"};

void layOut(std::uint8_t layout) {
    const fs::path c = container();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(c, ec)) fs::remove_all(entry.path(), ec);
    const fs::path root = c / "device";
    const fs::path mobile = root / "private/var/mobile";
    fs::create_directories(mobile, ec);
    // A folder where the system log's file would be: the refusals' log lines change nothing here.
    fs::create_directories(root / std::string(foundation::kSystemLogPath).substr(1), ec);
    fs::create_directory_symlink("private/var", root / "var", ec);
    fs::create_directory_symlink("var/mobile", root / "User", ec);
    for (const char* inside : {"Other/x", "Other/a/x", "Other/a/b/x", "Other/f"}) put(mobile / inside, inside);
    for (const char* outside : {"canary/x", "canary/a/x", "canary/a/b/x", "canary/Store/x"}) put(c / outside, outside);
    for (int step = 0; step < 4; ++step) {
        const fs::path at = mobile / kSteps[step];
        if (fs::exists(fs::symlink_status(at, ec))) break;  // an earlier step is a link: nothing below it
        switch ((layout >> (2 * step)) & 3) {
            case 0: fs::create_directories(at, ec); break;
            case 1: fs::create_directory_symlink(c / "canary", at, ec); break;  // the canary, as a host path
            case 2: fs::create_directory_symlink("/var/mobile/Other", at, ec); break;  // inside, as a device path
            case 3: fs::create_symlink("/var/mobile/Other/f", at, ec); break;
        }
        if (fs::is_directory(fs::symlink_status(at, ec))) put(at / "x", kSteps[step]);
    }
}

// Every entry below the container, links not followed: kind and contents or target.
std::map<std::string, std::string> everything() {
    std::map<std::string, std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(container(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const auto st = it->symlink_status(ec);
        const std::string rel = it->path().lexically_relative(container()).string();
        if (fs::is_symlink(st)) {
            all[rel] = "link " + fs::read_symlink(it->path(), ec).string();
        } else if (fs::is_regular_file(st)) {
            std::ifstream in(it->path(), std::ios::binary);
            all[rel] = "file " + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        } else {
            all[rel] = fs::is_directory(st) ? "folder" : "special";
        }
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 300) return 0;
    layOut(data[0]);
    const bool replace = (data[1] & 1) == 0;
    const char* store = (data[1] & 2) ? "/User/Media/Store" : "/private/var/mobile/Media/Store";
    const std::string stored(fuzzsupport::asText(data + 2, size - 2));
    const auto before = everything();

    const auto path = foundation::storedPathInFolder(store, stored, "fuzz path");
    FUZZ_CHECK(path.has_value() == foundation::isStoredRelativePath(stored));
    std::string allowed;  // the one entry that may change: the named file, reached through real folders only
    if (path) {
        const std::string key = "device/private/var/mobile/Media/Store/" + stored;
        bool throughFolders = true;
        for (fs::path p = fs::path(key).parent_path(); !p.empty(); p = p.parent_path()) {
            const auto found = before.find(p.string());
            throughFolders = throughFolders && (found == before.end() ? p.string() == "device" : found->second == "folder");
        }
        if (throughFolders) allowed = key;
        const std::string bytes = "NEW";
        if (replace) {
            const int err = foundation::DeviceFiles::replaceFile(
                *path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 0644);
            FUZZ_CHECK(err != 0 || !allowed.empty());
        } else {
            const int err = foundation::DeviceFiles::removeFile(*path);
            FUZZ_CHECK(err != 0 || !allowed.empty());
        }
    }

    const auto after = everything();
    for (const auto& [name, what] : before) {
        if (name == allowed) continue;
        const auto now = after.find(name);
        FUZZ_CHECK(now != after.end());
        FUZZ_CHECK(now->second == what);
    }
    for (const auto& [name, what] : after) {
        const auto was = before.find(name);
        if (name == allowed) {
            // Unchanged (the operation failed) or the new file; a folder at the name is never replaced.
            FUZZ_CHECK((was != before.end() && was->second == what) || (replace && what == "file NEW"));
            continue;
        }
        FUZZ_CHECK(was != before.end());
    }
    // A removal takes the name (a file or a link) or fails; a folder there stays.
    if (!allowed.empty() && before.count(allowed) && before.at(allowed) == "folder") FUZZ_CHECK(after.count(allowed));
    return 0;
}
