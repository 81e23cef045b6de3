#include "support/NoDesktopHome.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {

NoDesktopHome::NoDesktopHome() {
    for (const char* var : {"HOME", "DISPLAY", "WAYLAND_DISPLAY", "XDG_DOWNLOAD_DIR"}) {
        const char* value = std::getenv(var);
        saved_.emplace_back(var, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(var);
    }
    ::setenv("HOME", home_.path().c_str(), 1);
    std::filesystem::create_directories(home_.path() / "Downloads");
}

NoDesktopHome::~NoDesktopHome() {
    for (const auto& [var, value] : saved_) {
        if (value) {
            ::setenv(var.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(var.c_str());
        }
    }
}

}  // namespace testsupport
