#pragma once
// Artwork files under Artwork/Originals and Artwork/Caches (8.0 on), always reached through device
// paths so that a relative_path from the database cannot lead outside the device root.

#include <filesystem>
#include <optional>
#include <string>

#include "foundation/DeviceFiles.h"
#include "foundation/NSData.h"

namespace musiclibrary::detail {

// The device path of Originals/<relativePath>; none (logged) when relativePath breaks the stored-path
// rule (foundation/StoredPath.h).
std::optional<std::string> originalDevicePath(const std::string& relativePath);

// Replaces one file in steps a database transaction can undo: prepare() writes the new bytes beside the
// target, install() moves them into place keeping the old file aside, and either undo() restores the
// old state or finish() drops the old file. Without either, the object undoes when it goes.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The target's folder is reached without following links (foundation/DeviceFiles.h); missing
    // folders are made.
    [[nodiscard]] bool prepare(const std::string& targetDevicePath, const foundation::NSData& bytes);
    [[nodiscard]] bool install();
    void undo();
    void finish();

private:
    std::optional<foundation::DeviceFolder> folder_;
    std::string name_, temporary_, backup_;  // names in folder_
    unsigned backups_ = 0;
    bool hadOld_ = false;
    bool movedAside_ = false;  // the old file left its name (no hard links here)
    bool installed_ = false;
};

// Removes the original and its copies (musiclibrary::removeArtworkCacheCopies).
void removeArtworkFiles(const std::string& relativePath);

}  // namespace musiclibrary::detail
