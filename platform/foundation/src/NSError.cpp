#include "foundation/NSError.h"

namespace foundation {

std::string NSError::userInfoDescription() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : userInfo) {
        if (!first) out += ", ";
        first = false;
        out += key;
        out += '=';
        out += value.description();
    }
    out += '}';
    return out;
}

std::string NSError::description() const {
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription +
           "\" UserInfo=" + userInfoDescription();
}

}  // namespace foundation
