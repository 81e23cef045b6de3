#include "sample/SampleProductBundle.h"

#include <system_error>

namespace delvosample {

namespace fs = std::filesystem;

fs::path builtSampleBundle() { return SAMPLE_PRODUCT_BUNDLE_DIR; }

bool installSampleBundle(const fs::path& hostRoot, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const fs::path built = builtSampleBundle();
    std::error_code ec;
    if (!fs::is_regular_file(built / "Info.plist", ec)) return fail("no application bundle at " + built.string());
    const fs::path target = hostRoot / fs::path(kSampleBundleDevicePath).relative_path();
    const fs::path fresh = target.parent_path() / ("." + target.filename().string() + ".new");
    const fs::path old = target.parent_path() / ("." + target.filename().string() + ".old");
    fs::remove_all(fresh, ec);
    fs::remove_all(old, ec);
    fs::create_directories(target.parent_path(), ec);
    fs::copy(built, fresh, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        fs::remove_all(fresh, ec);
        return fail("cannot copy the application bundle: " + ec.message());
    }
    if (fs::exists(fs::symlink_status(target, ec))) fs::rename(target, old, ec);
    fs::rename(fresh, target, ec);
    if (ec) return fail("cannot install the application bundle: " + ec.message());
    fs::remove_all(old, ec);
    return true;
}

}  // namespace delvosample
