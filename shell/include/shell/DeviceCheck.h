#pragma once
// What the program checks of a device root before it starts on it, with the messages a user reads.
// Each check answers none when the root passes, else one sentence that names what is missing and how
// to get it (generate a device, or copy the named folder from a phone). Host paths; nothing is written.

#include <filesystem>
#include <optional>
#include <string>

namespace shell {

// A device root given by the user: it must exist, be a folder, not be empty and hold the system
// version file.
std::optional<std::string> deviceRootProblem(const std::filesystem::path& hostRoot);

// The product's need: the music library database. REQUIRES: deviceRootProblem(hostRoot) answered none.
// Resolves the database's device path by the device's own links, and leaves no device root current.
std::optional<std::string> musicLibraryProblem(const std::filesystem::path& hostRoot);

}  // namespace shell
