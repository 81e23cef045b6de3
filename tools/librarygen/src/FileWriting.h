#pragma once
// Host-side file writing for the generators (they build a device root from outside it).

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace librarygen {

// Writes the bytes to the file (replacing it), creating no folders. False on any error.
[[nodiscard]] bool writeHostFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Creates folders once each; safe from several threads.
class FolderMaker {
public:
    [[nodiscard]] bool make(const std::filesystem::path& folder);

private:
    std::mutex mutex_;
    std::set<std::filesystem::path> made_;
};

// The phone's standard links in a device root: "var" -> "private/var" and "User" -> "var/mobile", and
// the folders they point to. Existing entries of those names are left as they are.
[[nodiscard]] bool ensureStandardLinks(const std::filesystem::path& deviceRoot);

}  // namespace librarygen
