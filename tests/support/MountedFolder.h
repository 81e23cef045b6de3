#pragma once
// A small tmpfs over a host folder for the life of the object, for tests of a full or read-only disk.

#include <filesystem>
#include <string>

namespace testsupport {

class MountedFolder {
public:
    // Creates the folder and mounts a tmpfs with the mount options (e.g. "size=256k,mode=0755"; options
    // that start with "ro" mount it read-only). mounted() is false where the test may not mount one (no
    // CAP_SYS_ADMIN), and the test then skips.
    MountedFolder(const std::filesystem::path& at, const std::string& options);
    // Detaches the mount (lazily, so that a file still open does not keep it).
    ~MountedFolder();
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

}  // namespace testsupport
