#include "musiclibrary/LibraryLayout.h"

#include <openssl/evp.h>

#include "foundation/SystemVersion.h"

namespace musiclibrary {

LibraryEra libraryEraForSystemVersion(float systemVersion) {
    const foundation::SystemVersion v(systemVersion);
    if (!v.isAtLeast7_0()) return LibraryEra::Below7;
    if (!v.isAtLeast8_0()) return LibraryEra::Seven;
    if (!v.isAtLeast8_4()) return LibraryEra::EightZero;
    if (!v.isAtLeast9_0()) return LibraryEra::EightFour;
    return LibraryEra::Nine;
}

float currentSystemVersion() { return foundation::SystemVersion::current().floatValue(); }

const char* libraryEraName(LibraryEra era) {
    switch (era) {
        case LibraryEra::Below7: return "6";
        case LibraryEra::Seven: return "7";
        case LibraryEra::EightZero: return "8.0";
        case LibraryEra::EightFour: return "8.4";
        case LibraryEra::Nine: return "9";
    }
    return "?";
}

int libraryUserVersion(LibraryEra era) {
    switch (era) {
        case LibraryEra::Below7: return 1138219;
        case LibraryEra::Seven: return 1150090;
        case LibraryEra::EightZero: return 1260000;
        case LibraryEra::EightFour: return 1290010;
        case LibraryEra::Nine: return 1360010;
    }
    return 0;
}

std::string artworkRelativePathForToken(std::string_view token, std::string_view extension) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(token.data(), token.size(), digest, &length, EVP_sha1(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string path;
    path.reserve(2 * length + 1 + extension.size());
    for (unsigned int i = 0; i < length; ++i) {
        if (i == 1) path.push_back('/');
        path.push_back(kHex[digest[i] >> 4]);
        path.push_back(kHex[digest[i] & 0xF]);
    }
    path.append(extension);
    return path;
}

}  // namespace musiclibrary
