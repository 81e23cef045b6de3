#include "foundation/NSString.h"

#include <algorithm>

#include "Utf.h"

namespace foundation {

namespace {

// One "/" for every run of them, and no trailing "/" unless the whole path is "/".
std::string cleanSlashes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::vector<std::string> nonEmptyComponents(std::string_view s) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t slash = s.find('/', i);
        if (slash == std::string_view::npos) slash = s.size();
        if (slash > i) parts.emplace_back(s.substr(i, slash - i));
        i = slash + 1;
    }
    return parts;
}

// The mobile user's home: the system runs outside the app sandbox, as that user.
constexpr std::string_view kHome = "/var/mobile";

}  // namespace

// ---- UTF-16 view ----

std::size_t NSString::length(std::string_view s) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) n += utf::decodeOne(s, i) >= 0x10000 ? 2 : 1;
    return n;
}

char16_t NSString::characterAtIndex(std::string_view s, std::size_t index) {
    std::u16string u = utf::toUtf16(s);
    return index < u.size() ? u[index] : u'\0';
}

std::string NSString::substringFromIndex(std::string_view s, std::size_t index) {
    std::u16string u = utf::toUtf16(s);
    return utf::fromUtf16(std::u16string_view(u).substr(std::min(index, u.size())));
}

std::string NSString::substringToIndex(std::string_view s, std::size_t index) {
    std::u16string u = utf::toUtf16(s);
    return utf::fromUtf16(std::u16string_view(u).substr(0, std::min(index, u.size())));
}

std::string NSString::substringWithRange(std::string_view s, NSRange range) {
    std::u16string u = utf::toUtf16(s);
    std::size_t start = std::min(range.location, u.size());
    return utf::fromUtf16(std::u16string_view(u).substr(start, std::min(range.length, u.size() - start)));
}

// ---- Searching and replacing ----

bool NSString::hasPrefix(std::string_view s, std::string_view prefix) {
    return !prefix.empty() && s.starts_with(prefix);
}

bool NSString::hasSuffix(std::string_view s, std::string_view suffix) {
    return !suffix.empty() && s.ends_with(suffix);
}

NSRange NSString::rangeOfString(std::string_view s, std::string_view search) {
    return rangeOfStringOptions(s, search, NSStringCompareOptions::None);
}

std::string NSString::stringByReplacingOccurrencesOfStringWithString(std::string_view s, std::string_view target,
                                                                      std::string_view replacement) {
    if (target.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (true) {
        std::size_t hit = s.find(target, i);
        if (hit == std::string_view::npos) break;
        out += s.substr(i, hit - i);
        out += replacement;
        i = hit + target.size();
    }
    out += s.substr(i);
    return out;
}

std::vector<std::string> NSString::componentsSeparatedByString(std::string_view s, std::string_view separator) {
    std::vector<std::string> parts;
    if (separator.empty()) return {std::string(s)};
    std::size_t i = 0;
    while (true) {
        std::size_t hit = s.find(separator, i);
        if (hit == std::string_view::npos) break;
        parts.emplace_back(s.substr(i, hit - i));
        i = hit + separator.size();
    }
    parts.emplace_back(s.substr(i));
    return parts;
}

std::string NSString::componentsJoinedByString(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += separator;
        out += parts[k];
    }
    return out;
}

std::string NSString::stringByTrimmingCharactersInSet(std::string_view s, const NSCharacterSet& set) {
    std::size_t first = std::string_view::npos;  // byte offset of the first character kept
    std::size_t end = 0;                          // byte offset just past the last character kept
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t at = i;
        char32_t cp = utf::decodeOne(s, i);
        if (!set.characterIsMember(cp)) {
            if (first == std::string_view::npos) first = at;
            end = i;
        }
    }
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, end - first));
}

// ---- Numeric readings ----

int NSString::intValue(std::string_view s) { return PlistValue(s).intValue(); }
std::int64_t NSString::integerValue(std::string_view s) { return PlistValue(s).integerValue(); }
float NSString::floatValue(std::string_view s) { return PlistValue(s).floatValue(); }
double NSString::doubleValue(std::string_view s) { return PlistValue(s).doubleValue(); }
bool NSString::boolValue(std::string_view s) { return PlistValue(s).boolValue(); }

// ---- Paths ----

std::string NSString::stringByAppendingPathComponent(std::string_view s, std::string_view component) {
    if (s.empty()) return cleanSlashes(component);
    if (component.empty()) return cleanSlashes(s);
    std::string joined(s);
    joined += '/';
    joined += component;
    return cleanSlashes(joined);
}

std::string NSString::lastPathComponent(std::string_view s) {
    std::string t = cleanSlashes(s);
    if (t == "/") return t;
    std::size_t slash = t.rfind('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

std::string NSString::pathExtension(std::string_view s) {
    std::string last = lastPathComponent(s);
    if (last == "/") return {};
    std::size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

std::string NSString::stringByDeletingLastPathComponent(std::string_view s) {
    std::string t = cleanSlashes(s);
    if (t == "/") return t;
    std::size_t slash = t.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return t.substr(0, slash);
}

std::string NSString::stringByDeletingPathExtension(std::string_view s) {
    std::string t = cleanSlashes(s);
    if (t == "/") return t;
    std::size_t slash = t.rfind('/');
    std::size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = t.rfind('.');
    if (dot == std::string::npos || dot <= lastStart) return t;
    return t.substr(0, dot);
}

std::optional<std::string> NSString::stringByAppendingPathExtension(std::string_view s, std::string_view extension) {
    if (extension.find('/') != std::string_view::npos) return std::nullopt;
    std::string t = cleanSlashes(s);
    if (t.empty() || t == "/") return std::nullopt;
    t += '.';
    t += extension;
    return t;
}

std::vector<std::string> NSString::pathComponents(std::string_view s) {
    if (s.empty()) return {};
    std::vector<std::string> out;
    if (s.front() == '/') out.emplace_back("/");
    std::vector<std::string> parts = nonEmptyComponents(s);
    out.insert(out.end(), parts.begin(), parts.end());
    if (!parts.empty() && s.back() == '/') out.emplace_back("/");
    return out;
}

std::string NSString::pathWithComponents(const std::vector<std::string>& components) {
    std::string joined;
    for (std::size_t k = 0; k < components.size(); ++k) {
        if (k) joined += '/';
        joined += components[k];
    }
    std::string out;
    for (char c : joined) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

std::string NSString::stringByStandardizingPath(std::string_view s) {
    std::string path(s);
    if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
        path = std::string(kHome) + path.substr(1);
    }
    if (path.empty()) return path;
    bool absolute = path[0] == '/';
    std::vector<std::string> kept;
    for (std::string& part : nonEmptyComponents(path)) {
        if (part == ".") continue;
        if (part == ".." && absolute) {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    if (absolute && kept.size() >= 2 && kept[0] == "private" &&
        (kept[1] == "var" || kept[1] == "tmp" || kept[1] == "etc")) {
        kept.erase(kept.begin());
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k) out += '/';
        out += kept[k];
    }
    return out;
}

bool NSString::isAbsolutePath(std::string_view s) { return !s.empty() && (s[0] == '/' || s[0] == '~'); }

}  // namespace foundation
