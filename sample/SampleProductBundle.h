#pragma once
// The sample product's application bundle: its Info.plist (sample/resources) with the engine's
// resources and data model, assembled by the build and installed into a device root where the phone
// keeps an installed application.

#include <filesystem>
#include <string>

namespace delvosample {

inline constexpr const char* kSampleBundleDevicePath = "/Applications/DelvoSample.app";

// The bundle that this build assembles (build/DelvoSample.app).
std::filesystem::path builtSampleBundle();

// Copies the built bundle into hostRoot at kSampleBundleDevicePath, replacing an earlier copy whole
// (written beside it, then swapped in). False, with the reason in *error, when the built bundle has no
// Info.plist or the copy fails; the earlier copy then stays.
[[nodiscard]] bool installSampleBundle(const std::filesystem::path& hostRoot, std::string* error = nullptr);

}  // namespace delvosample
