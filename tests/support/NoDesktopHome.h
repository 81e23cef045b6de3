#pragma once
// For its life: HOME is a fresh folder (with an empty Downloads) and no display or download folder is
// set, so a finished export or a file hand-off starts nothing on the machine's desktop. The previous
// variables come back afterwards. Child processes started meanwhile inherit the same.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/TempFolder.h"

namespace testsupport {

class NoDesktopHome {
public:
    NoDesktopHome();
    ~NoDesktopHome();
    NoDesktopHome(const NoDesktopHome&) = delete;
    NoDesktopHome& operator=(const NoDesktopHome&) = delete;

    const std::filesystem::path& path() const { return home_.path(); }

private:
    TempFolder home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testsupport
