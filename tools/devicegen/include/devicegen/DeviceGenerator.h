#pragma once
// Builds a device root: a host folder laid out as a phone's file system (DeviceRoot.h), with the files
// from which the platform reads the device's facts.
//
// The base device holds the folder skeleton (the mobile user's Media, Library/Preferences,
// Library/Caches and temporary folder, Applications, System/Library/CoreServices, usr/lib), the phone's
// relative links "/var" -> "private/var", "/User" -> "var/mobile" and "/tmp" -> "private/var/tmp",
// SystemVersion.plist, the device profile plist (DeviceProfile.h), a copy of the host's libmagic at
// "/usr/lib/libmagic.dylib", and marker files for the libraries the project compiles in (Runtime.h).
// Installed apps come from DeviceOptions::apps (AppsGenerator.h); further content (music library,
// photos) comes from generator steps that other tools supply through DeviceOptions::steps; they run
// after the base and the apps, in order.
//
// The generator works on host paths only and leaves DeviceRoot::current() alone.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devicegen/AppsGenerator.h"
#include "foundation/DeviceProfile.h"
#include "foundation/PlistValue.h"

namespace devicegen {

struct DeviceOptions;

// One further part of a device, written into the root after the base. A step reports failure by
// answering false and may say why in *error.
struct DeviceStep {
    std::string name;  // for messages ("music library")
    std::function<bool(const std::filesystem::path& hostRoot, const DeviceOptions& options, std::string* error)> run;
};

struct DeviceOptions {
    // ProductVersion: "M.m" or "M.m.p".
    std::string systemVersion = "9.3";
    foundation::InterfaceIdiom idiom = foundation::InterfaceIdiom::Phone;
    // Profile keys (DeviceProfile.h) written over the idiom's defaults, e.g. {"Orientation", "landscapeLeft"}.
    foundation::PlistValue::Dictionary profile;
    // Copy the host's libmagic to "/usr/lib/libmagic.dylib" (skipped without a word when the host has none).
    bool libmagic = true;
    // Device paths that get a marker file: the compiled-in libraries this device "has installed".
    std::vector<std::string> staticLibraries = defaultStaticLibraries();
    // "/Applications" a link into "/var/stash/", as a device with stashed folders has it.
    bool stashedFolders = false;
    // Installed apps with media files (AppsGenerator.h), written after the base and before the steps.
    AppsOptions apps;
    std::vector<DeviceStep> steps;

    static std::vector<std::string> defaultStaticLibraries();
};

// Whether hostRoot already holds a device (its SystemVersion.plist exists).
bool hasDevice(const std::filesystem::path& hostRoot);

// Creates hostRoot (and its parents) if needed and writes the device into it; existing files that the
// device needs are replaced, others are left alone. False, with a reason in *error when error is not
// null, when the version text is malformed, a file cannot be written or a step fails.
[[nodiscard]] bool createDevice(const std::filesystem::path& hostRoot, const DeviceOptions& options,
                                std::string* error = nullptr);

// Completes a device root copied from a phone (its library and artwork store, photo library, system
// version file and preferences) with what the phone's system partition provides here: the folder
// skeleton and links, the device profile, the marker files of the compiled-in libraries and libmagic,
// each only where the copy holds nothing at that path. The system version file is read, never
// written; nothing of the copy is changed, and options.steps are not run. False, with a reason, when
// hostRoot is no folder, lacks the system version file, or holds "/var", "/User" or "/tmp" as folders
// of their own.
[[nodiscard]] bool completeCopiedDevice(const std::filesystem::path& hostRoot, const DeviceOptions& options,
                                        std::string* error = nullptr);

// The host's libmagic shared object (the file behind libmagic.so.1); none when the host has none.
std::optional<std::filesystem::path> hostLibmagicPath();

// A few lines describing the device in hostRoot: system version, idiom and screen, language, and what
// is installed (libraries, music library, apps, photos). Each line ends with "\n".
std::string deviceSummary(const std::filesystem::path& hostRoot);

}  // namespace devicegen
