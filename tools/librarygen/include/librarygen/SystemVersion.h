#pragma once
// A phone system version ("9.3", "8.4.1") as the library generator uses it: the era of the database
// layout and the few point releases inside an era that change a column.

#include <optional>
#include <string>
#include <string_view>

#include "musiclibrary/LibraryLayout.h"

namespace librarygen {

struct SystemVersion {
    int major = 9;
    int minor = 3;
    int patch = 0;

    // "M.m" or "M.m.p" with M in 6..9; none for anything else (the generator knows no other layouts).
    static std::optional<SystemVersion> parse(std::string_view text);

    std::string text() const;  // "9.3", "8.4.1"
    // ProductVersion as the phone reads it (floatValue, single precision).
    float floatValue() const;
    musiclibrary::LibraryEra era() const { return musiclibrary::libraryEraForSystemVersion(floatValue()); }
    bool atLeast(int maj, int min) const { return major > maj || (major == maj && minor >= min); }
};

}  // namespace librarygen
