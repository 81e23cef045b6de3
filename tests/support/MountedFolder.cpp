#include "support/MountedFolder.h"

#include <sys/mount.h>

namespace testsupport {

MountedFolder::MountedFolder(const std::filesystem::path& at, const std::string& options) : at_(at) {
    std::filesystem::create_directories(at);
    unsigned long flags = MS_NOSUID | MS_NODEV;
    if (options.rfind("ro", 0) == 0) flags |= MS_RDONLY;
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", flags, options.c_str()) == 0;
}

MountedFolder::~MountedFolder() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace testsupport
