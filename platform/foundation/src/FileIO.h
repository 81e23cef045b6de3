#pragma once
// Host-side file helpers shared by the file manager and the data operations. Paths here are host
// paths that DeviceRoot has already resolved and confined.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSError.h"

namespace foundation::fileio {

enum class Action { Read, Write, Remove };

// The NSError for a failed host call (errno value err) on devicePath.
NSError makeError(Action action, int err, std::string_view devicePath);
inline void report(std::optional<NSError>* error, Action action, int err, std::string_view devicePath) {
    if (error) *error = makeError(action, err, devicePath);
}

// Whole file; none (errno set) when missing, a folder or unreadable.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& host);
// Names in a folder, "." and ".." left out, in byte order; none (errno set) when it cannot be listed.
std::optional<std::vector<std::string>> listFolder(const std::filesystem::path& host);
// The same for a folder already open (folderFd, which it closes in every case); none (errno set) on failure.
std::optional<std::vector<std::string>> listOpenFolder(int folderFd);

// The next names of an open folder, for a walk whose memory must not grow with a folder's size: at
// most `limit` of them from where the last batch ended, in byte order, and whether more may follow.
// "." and ".." left out.
struct NameBatch {
    std::vector<std::string> names;
    bool more = false;
};
NameBatch readNameBatch(void* dir, std::size_t limit);

}  // namespace foundation::fileio
