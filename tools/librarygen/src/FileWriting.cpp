#include "FileWriting.h"

#include <cstdio>

namespace librarygen {

namespace fs = std::filesystem;

bool writeHostFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

bool FolderMaker::make(const fs::path& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (made_.count(folder)) return true;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;
    made_.insert(folder);
    return true;
}

bool ensureStandardLinks(const fs::path& root) {
    std::error_code ec;
    fs::create_directories(root / "private/var/mobile", ec);
    if (ec) return false;
    const std::pair<const char*, const char*> links[] = {{"var", "private/var"}, {"User", "var/mobile"}};
    for (const auto& [name, target] : links) {
        const fs::path link = root / name;
        if (fs::symlink_status(link, ec).type() != fs::file_type::not_found) continue;
        fs::create_directory_symlink(target, link, ec);
        if (ec) return false;
    }
    return true;
}

}  // namespace librarygen
