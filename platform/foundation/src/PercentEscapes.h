#pragma once
// Percent escapes shared by NSString's escape operations and NSURL.

#include <optional>
#include <string>
#include <string_view>

namespace foundation::percent {

// Characters that may stand anywhere in a URL (see PercentEscapes.cpp).
bool isLegalURLCharacter(unsigned char c);

// Escapes every byte that is not legal; with forPath, also ";" and "?", which would end a path.
std::string escape(std::string_view bytes, bool forPath = false);

// Decodes every "%HH"; none when a "%" is not followed by two hexadecimal digits. The result is bytes:
// the caller checks UTF-8 where it needs text.
std::optional<std::string> unescape(std::string_view s);

}  // namespace foundation::percent
