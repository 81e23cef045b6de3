#pragma once
// Installs the assembled application bundle into a device root as the phone has it installed:
// kAppBundleDevicePath. The copy is replaced whole (written beside it, then swapped in), so a run that
// stops half-way leaves the earlier copy; the device's other files are never touched.

#include <filesystem>
#include <string>
#include <string_view>

namespace devicegen {

inline constexpr std::string_view kAppBundleDevicePath = "/Applications/Lumarc.app";

// The bundle that this build assembles (build/Lumarc.app).
std::filesystem::path builtAppBundle();

// Copies hostBundle into hostRoot at kAppBundleDevicePath unless the installed copy is already the same
// (same files with the same sizes and modification times). False, with the reason in *error, when
// hostBundle has no Info.plist or a file cannot be written.
[[nodiscard]] bool installAppBundle(const std::filesystem::path& hostRoot, const std::filesystem::path& hostBundle,
                                    std::string* error = nullptr);

}  // namespace devicegen
