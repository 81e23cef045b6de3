#include "devicegen/AppBundle.h"

#include <map>
#include <system_error>

namespace devicegen {
namespace {

namespace fs = std::filesystem;

struct FileStamp {
    std::uintmax_t size;
    fs::file_time_type time;
    bool operator==(const FileStamp&) const = default;
};

// Relative path -> size and time of every regular file below folder; empty when it doesn't exist.
std::map<std::string, FileStamp> stamps(const fs::path& folder) {
    std::map<std::string, FileStamp> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        out[fs::relative(it->path(), folder, ec).string()] = {it->file_size(ec), it->last_write_time(ec)};
    }
    return out;
}

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

}  // namespace

fs::path builtAppBundle() { return LUMARC_APP_BUNDLE_DIR; }

bool installAppBundle(const fs::path& hostRoot, const fs::path& hostBundle, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(hostBundle / "Info.plist", ec)) {
        return fail(error, "no application bundle at " + hostBundle.string());
    }
    const fs::path target = hostRoot / fs::path(kAppBundleDevicePath).relative_path();
    if (stamps(target) == stamps(hostBundle)) return true;

    const fs::path fresh = target.parent_path() / ".Lumarc.app.new";
    const fs::path old = target.parent_path() / ".Lumarc.app.old";
    fs::remove_all(fresh, ec);
    fs::remove_all(old, ec);
    fs::create_directories(target.parent_path(), ec);
    fs::copy(hostBundle, fresh,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove_all(fresh, ec);
        return fail(error, "cannot copy the application bundle: " + ec.message());
    }
    // Keep the copy's times equal to the build's, so the next start sees nothing to do.
    for (const auto& [rel, stamp] : stamps(hostBundle)) fs::last_write_time(fresh / rel, stamp.time, ec);
    if (fs::exists(target, ec)) fs::rename(target, old, ec);
    fs::rename(fresh, target, ec);
    if (ec) return fail(error, "cannot install the application bundle: " + ec.message());
    fs::remove_all(old, ec);
    return true;
}

}  // namespace devicegen
