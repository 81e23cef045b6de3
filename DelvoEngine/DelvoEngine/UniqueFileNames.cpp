#include "DelvoEngine/UniqueFileNames.h"

#include "foundation/NSString.h"

namespace delvo {

std::string UniqueFileNames::claim(const std::string& base, const std::optional<std::string>& extension) {
    const auto named = [&](const std::string& stem) { return extension ? stem + "." + *extension : stem; };
    std::string name = named(base);
    for (int n = 2; taken_.count(name) != 0; ++n) name = named(base + " (" + std::to_string(n) + ")");
    taken_.insert(name);
    return name;
}

std::string UniqueFileNames::claim(const std::string& fileName) {
    const std::string extension = foundation::NSString::pathExtension(fileName);
    if (extension.empty()) return claim(fileName, std::nullopt);
    return claim(fileName.substr(0, fileName.size() - extension.size() - 1), extension);
}

}  // namespace delvo
