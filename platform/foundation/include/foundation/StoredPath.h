#pragma once
// The one rule for a path that a device's own files store (a library row's artwork path, base and media
// locations, a token that becomes a file name, a photo index entry): such a path is input. It must be a
// relative path of plain names, with no absolute start and no "", "." or ".." component, and the file
// it names must lie inside the folder its rule names. A path that breaks the rule names no file: the
// caller treats the row as having none, and the refusal is logged once per call.
//
// Thread-safety: all functions may be called from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// True when relativePath keeps the rule (see above).
bool isStoredRelativePath(std::string_view relativePath);

// folder + "/" + relativePath when relativePath keeps the rule; none otherwise, with a log line that
// names what the path is ("artwork path") and the path itself.
std::optional<std::string> storedPathInFolder(std::string_view folder, std::string_view relativePath,
                                              std::string_view what);

// For reading: the host path of folder/relativePath with links inside the root followed, and only when
// it still lies inside the folder (itself resolved); none otherwise (logged as above).
std::optional<std::filesystem::path> resolveStoredPath(std::string_view folder, std::string_view relativePath,
                                                       std::string_view what);

}  // namespace foundation
