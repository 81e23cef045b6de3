#pragma once
// Key paths of the object store's requests ("id3tag.album"), split at their dots.

#include <string>
#include <vector>

namespace coredata {

inline std::vector<std::string> splitKeyPath(const std::string& keyPath) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto dot = keyPath.find('.', start);
        out.push_back(keyPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

}  // namespace coredata
