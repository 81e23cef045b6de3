#pragma once
// A fresh host folder under the system's temporary folder, removed with everything in it when the
// object goes. Tests use it for device roots and any host-side scratch files.

#include <filesystem>

namespace testsupport {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
