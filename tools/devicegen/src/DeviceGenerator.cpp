#include "devicegen/DeviceGenerator.h"

#include <dlfcn.h>

#include <cctype>
#include <fstream>
#include <system_error>

#include "foundation/PropertyList.h"
#include "foundation/Runtime.h"

namespace devicegen {
namespace {

namespace fs = std::filesystem;
using foundation::PlistValue;

// Device paths without the leading "/": paths inside hostRoot.
fs::path inRoot(const fs::path& hostRoot, std::string_view devicePath) {
    while (!devicePath.empty() && devicePath.front() == '/') devicePath.remove_prefix(1);
    return hostRoot / devicePath;
}

// Where a device with stashed folders keeps "/Applications" (relative to the root, as the link is).
constexpr const char* kStashedApplications = "private/var/stash/_.lumarc1/Applications";

bool validVersion(std::string_view v) {
    // Digits, then one or two ".digits" groups.
    int groups = 0;
    size_t i = 0;
    while (i <= v.size()) {
        size_t start = i;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
        if (i == start) return false;
        ++groups;
        if (i == v.size()) break;
        if (v[i] != '.') return false;
        ++i;
    }
    return groups == 2 || groups == 3;
}

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool makeLink(const fs::path& target, const fs::path& at, std::string* error) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(at, ec))) {
        if (fs::read_symlink(at, ec) == target) return true;
        fs::remove(at, ec);
    }
    fs::create_directory_symlink(target, at, ec);
    if (ec) return fail(error, "cannot make the link " + at.string() + ": " + ec.message());
    return true;
}

bool writeText(const fs::path& at, const std::string& text, std::string* error) {
    std::error_code ec;
    fs::create_directories(at.parent_path(), ec);
    std::ofstream out(at, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) return fail(error, "cannot write " + at.string());
    return true;
}

PlistValue::Dictionary profileFor(const DeviceOptions& options) {
    PlistValue::Dictionary given;
    const bool pad = options.idiom == foundation::InterfaceIdiom::Pad;
    given["Idiom"] = pad ? "pad" : "phone";
    given["Model"] = pad ? "iPad" : "iPhone";
    for (const auto& [key, value] : options.profile) given[key] = value;
    // Through the profile class, so the file holds every fact with the class's own defaults filled in.
    return foundation::DeviceProfile(nullptr, &given).profileDictionary();
}

}  // namespace

std::vector<std::string> DeviceOptions::defaultStaticLibraries() {
    return {foundation::Runtime::kAppListLibrary, foundation::Runtime::kMusicLibraryFramework,
            foundation::Runtime::kMobileCoreServicesFramework};
}

bool hasDevice(const fs::path& hostRoot) {
    std::error_code ec;
    return fs::is_regular_file(inRoot(hostRoot, foundation::DeviceProfile::kSystemVersionPath), ec);
}

std::optional<fs::path> hostLibmagicPath() {
    void* h = ::dlopen("libmagic.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!h) return std::nullopt;
    std::optional<fs::path> path;
    Dl_info info{};
    if (void* sym = ::dlsym(h, "magic_open"); sym && ::dladdr(sym, &info) && info.dli_fname) {
        std::error_code ec;
        auto p = fs::canonical(info.dli_fname, ec);
        if (!ec) path = p;
    }
    ::dlclose(h);
    return path;
}

namespace {

enum class Build { Fresh, CompleteCopy };

bool buildDevice(const fs::path& hostRoot, const DeviceOptions& options, Build build, std::string* error) {
    const bool fresh = build == Build::Fresh;
    if (fresh && !validVersion(options.systemVersion)) {
        return fail(error, "not a system version: \"" + options.systemVersion + "\" (expected e.g. 9.3 or 8.4.1)");
    }
    std::error_code ec;
    // A copy keeps what came from the phone; only what is missing is added.
    auto missing = [&](const fs::path& at) { return fresh || !fs::exists(fs::symlink_status(at, ec)); };
    static const char* const kFolders[] = {
        "private/var/mobile/Media",
        "private/var/mobile/Library/Preferences",
        "private/var/mobile/Library/Caches",
        "private/var/mobile/tmp",  // NSTemporaryDirectory()
        "private/var/tmp",
        "private/var/log",  // the system log (NSLog.h)
        "System/Library/CoreServices",
        "usr/lib",
    };
    for (const char* f : kFolders) {
        fs::create_directories(hostRoot / f, ec);
        if (ec) return fail(error, "cannot create " + (hostRoot / f).string() + ": " + ec.message());
    }
    // Relative links, so the root works wherever it is moved or copied to.
    if (!makeLink("private/var", hostRoot / "var", error)) return false;
    if (!makeLink("var/mobile", hostRoot / "User", error)) return false;
    if (!makeLink("private/var/tmp", hostRoot / "tmp", error)) return false;
    if (fresh && options.stashedFolders) {
        // The phone's stash: the folder moved to /var/stash and a link left in its place.
        fs::create_directories(hostRoot / kStashedApplications, ec);
        if (ec) return fail(error, "cannot create " + (hostRoot / kStashedApplications).string() + ": " + ec.message());
        if (!makeLink(kStashedApplications, hostRoot / "Applications", error)) return false;
    } else if (missing(hostRoot / "Applications")) {
        // A copy's own "/Applications" stays as it came, also a link into its stash.
        fs::create_directories(hostRoot / "Applications", ec);
        if (ec) return fail(error, "cannot create " + (hostRoot / "Applications").string() + ": " + ec.message());
    }

    if (fresh) {
        const PlistValue::Dictionary systemVersion{
            {"ProductName", "iPhone OS"},
            {"ProductVersion", options.systemVersion},
        };
        if (!foundation::writePropertyListAtHostPath(
                systemVersion, inRoot(hostRoot, foundation::DeviceProfile::kSystemVersionPath))) {
            return fail(error, "cannot write SystemVersion.plist");
        }
    }
    if (missing(inRoot(hostRoot, foundation::DeviceProfile::kProfilePath)) &&
        !foundation::writePropertyListAtHostPath(profileFor(options),
                                                 inRoot(hostRoot, foundation::DeviceProfile::kProfilePath))) {
        return fail(error, "cannot write DeviceProfile.plist");
    }

    for (const auto& lib : options.staticLibraries) {
        const auto name = fs::path(lib).filename().string();
        if (!missing(inRoot(hostRoot, lib))) continue;
        if (!writeText(inRoot(hostRoot, lib), foundation::Runtime::staticLibraryMarker() + "\n" + name + "\n", error)) {
            return false;
        }
    }
    if (options.libmagic) {
        if (auto magic = hostLibmagicPath(); magic && missing(inRoot(hostRoot, foundation::Runtime::kLibmagicLibrary))) {
            const auto at = inRoot(hostRoot, foundation::Runtime::kLibmagicLibrary);
            fs::remove(at, ec);
            fs::copy_file(*magic, at, ec);
            if (ec) return fail(error, "cannot copy " + magic->string() + ": " + ec.message());
        }
    }

    if (options.apps.any() && !installApps(hostRoot, options, error)) return false;

    for (const auto& step : options.steps) {
        std::string why;
        if (!step.run || !step.run(hostRoot, options, &why)) {
            return fail(error, step.name + ": " + (why.empty() ? "failed" : why));
        }
    }
    return true;
}

}  // namespace

bool createDevice(const fs::path& hostRoot, const DeviceOptions& options, std::string* error) {
    return buildDevice(hostRoot, options, Build::Fresh, error);
}

bool completeCopiedDevice(const fs::path& hostRoot, const DeviceOptions& options, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(hostRoot, ec)) return fail(error, hostRoot.string() + " is not a folder");
    const std::string version(foundation::DeviceProfile::kSystemVersionPath);
    if (!hasDevice(hostRoot)) {
        return fail(error, hostRoot.string() + " lacks " + version.substr(1) + ": copy it from the phone first");
    }
    for (const char* link : {"var", "User", "tmp"}) {
        const auto status = fs::symlink_status(hostRoot / link, ec);
        if (fs::exists(status) && !fs::is_symlink(status)) {
            return fail(error, (hostRoot / link).string() +
                                   " is a folder of its own; the phone's files belong below private/var (\"/" + link +
                                   "\" is a link there)");
        }
    }
    DeviceOptions complete = options;
    complete.steps.clear();
    // The copy keeps the phone's own apps.
    complete.apps = AppsOptions{};
    complete.stashedFolders = false;
    return buildDevice(hostRoot, complete, Build::CompleteCopy, error);
}

}  // namespace devicegen
