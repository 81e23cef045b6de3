#include "librarygen/SystemVersion.h"

#include <charconv>
#include <cstdlib>

namespace librarygen {

namespace {
bool parseNumber(std::string_view& rest, int& out) {
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), out);
    if (ec != std::errc() || end == rest.data()) return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    return true;
}
}  // namespace

std::optional<SystemVersion> SystemVersion::parse(std::string_view text) {
    SystemVersion v;
    std::string_view rest = text;
    if (!parseNumber(rest, v.major) || rest.empty() || rest.front() != '.') return std::nullopt;
    rest.remove_prefix(1);
    if (!parseNumber(rest, v.minor)) return std::nullopt;
    if (!rest.empty()) {
        if (rest.front() != '.') return std::nullopt;
        rest.remove_prefix(1);
        if (!parseNumber(rest, v.patch) || !rest.empty()) return std::nullopt;
    }
    if (v.major < 6 || v.major > 9 || v.minor < 0 || v.minor > 9 || v.patch < 0) return std::nullopt;
    return v;
}

std::string SystemVersion::text() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor);
    if (patch != 0) s += "." + std::to_string(patch);
    return s;
}

float SystemVersion::floatValue() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor);
    return std::strtof(s.c_str(), nullptr);
}

}  // namespace librarygen
