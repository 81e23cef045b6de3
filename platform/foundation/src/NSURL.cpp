#include "foundation/NSURL.h"

#include <filesystem>
#include <optional>

#include "PercentEscapes.h"
#include "Utf.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSString.h"

namespace foundation {

namespace {

using Components = NSURL::Components;

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length of the text's scheme (without its ":"); none when it has none. A would-be scheme that is
// not letter-first and made of letters, digits, "+", "-" and "." leaves the text a relative reference.
std::optional<std::size_t> schemeLength(std::string_view s) {
    std::size_t colon = s.find_first_of(":/?#");
    if (colon == std::string_view::npos || s[colon] != ':' || colon == 0 || !isAlpha(s[0])) return std::nullopt;
    for (char ch : s.substr(0, colon)) {
        if (!(isAlpha(ch) || (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.')) return std::nullopt;
    }
    return colon;
}

// Splits a URL reference into its five parts (RFC 3986, appendix B).
Components split(std::string_view s) {
    Components c;
    if (auto n = schemeLength(s)) {
        c.scheme = std::string(s.substr(0, *n));
        s.remove_prefix(*n + 1);
    }
    if (s.starts_with("//")) {
        s.remove_prefix(2);
        std::size_t end = s.find_first_of("/?#");
        if (end == std::string_view::npos) end = s.size();
        c.authority = std::string(s.substr(0, end));
        s.remove_prefix(end);
    }
    std::size_t hash = s.find('#');
    if (hash != std::string_view::npos) {
        c.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    std::size_t question = s.find('?');
    if (question != std::string_view::npos) {
        c.query = std::string(s.substr(question + 1));
        s = s.substr(0, question);
    }
    c.path = std::string(s);
    return c;
}

// Whether the phone would take the text as a URL (see NSURL.h).
bool isValidURLText(std::string_view s) {
    std::size_t authorityStart = std::string_view::npos;
    std::size_t authorityEnd = std::string_view::npos;
    // The authority (where a bracketed IPv6 host may stand) is where split() finds it: right after the
    // scheme, or at the start of a reference without one; a later "//" is part of the path.
    Components parts = split(s);
    const std::size_t afterScheme = parts.scheme ? parts.scheme->size() + 1 : 0;
    if (parts.authority) {
        authorityStart = afterScheme + 2;
        authorityEnd = s.find_first_of("/?#", authorityStart);
        if (authorityEnd == std::string_view::npos) authorityEnd = s.size();
    }
    bool sawHash = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (percent::isLegalURLCharacter(c)) continue;
        if (c == '%') {
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
            continue;
        }
        if (c == '#' && !sawHash) {
            sawHash = true;
            continue;
        }
        if ((c == '[' || c == ']') && authorityStart != std::string_view::npos && i >= authorityStart &&
            i < authorityEnd && !sawHash) {
            continue;
        }
        return false;
    }
    return true;
}

void removeLastSegment(std::string& out) {
    std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string in) {
    std::string out;
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.erase(0, 3);
        } else if (in.starts_with("./")) {
            in.erase(0, 2);
        } else if (in.starts_with("/./")) {
            in.replace(0, 3, "/");
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../")) {
            in.replace(0, 4, "/");
            removeLastSegment(out);
        } else if (in == "/..") {
            in = "/";
            removeLastSegment(out);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            if (next == std::string::npos) next = in.size();
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

// RFC 3986, 5.2.2 (strict: a reference with a scheme stands alone).
Components resolve(const Components& r, const Components& b) {
    Components t;
    if (r.scheme) {
        t = r;
        t.path = removeDotSegments(r.path);
        return t;
    }
    if (r.authority) {
        t.authority = r.authority;
        t.path = removeDotSegments(r.path);
        t.query = r.query;
    } else {
        if (r.path.empty()) {
            t.path = b.path;
            t.query = r.query ? r.query : b.query;
        } else {
            if (r.path.front() == '/') {
                t.path = removeDotSegments(r.path);
            } else {
                std::string merged;
                if (b.authority && b.path.empty()) {
                    merged = "/" + r.path;
                } else {
                    std::size_t slash = b.path.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
                }
                t.path = removeDotSegments(merged);
            }
            t.query = r.query;
        }
        t.authority = b.authority;
    }
    t.scheme = b.scheme;
    t.fragment = r.fragment;
    return t;
}

std::string recompose(const Components& c) {
    std::string s;
    if (c.scheme) s += *c.scheme + ":";
    if (c.authority) s += "//" + *c.authority;
    // The components must read back as they are. A path resolved to begin with "//" ("..//x" against "a:b/c")
    // would read as an authority: an empty one in front keeps it a path, with no host. A relative path
    // whose first segment reads as a scheme ("x:y" appended to an empty path) gets "./" in front.
    else if (c.path.starts_with("//")) s += "//";
    else if (!c.scheme && schemeLength(c.path)) s += "./";
    s += c.path;
    if (c.query) s += "?" + *c.query;
    if (c.fragment) s += "#" + *c.fragment;
    return s;
}

std::string fileURLText(std::string_view path, bool isDirectory) {
    std::string p = path.front() == '/' ? std::string(path) : "/" + std::string(path);
    if (isDirectory && p.back() != '/') p += '/';
    return "file://" + percent::escape(p, true);
}

}  // namespace

std::shared_ptr<NSURL> NSURL::make(std::string relative, std::shared_ptr<NSURL> base) {
    Components parsed = split(relative);
    Components resolved = base ? resolve(parsed, base->resolved_) : std::move(parsed);
    return std::shared_ptr<NSURL>(new NSURL(std::move(relative), std::move(base), std::move(resolved)));
}

std::shared_ptr<NSURL> NSURL::URLWithString(std::string_view string) {
    return URLWithStringRelativeToURL(string, nullptr);
}

std::shared_ptr<NSURL> NSURL::URLWithStringRelativeToURL(std::string_view string, std::shared_ptr<NSURL> base) {
    if ((string.empty() && !base) || !isValidURLText(string)) return nullptr;
    return make(std::string(string), std::move(base));
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(std::string_view path) {
    if (path.empty()) return nullptr;
    bool isDirectory = false;
    std::string absolute = path.front() == '/' ? std::string(path) : "/" + std::string(path);
    if (auto host = DeviceRoot::resolve(absolute)) {
        std::error_code ec;
        isDirectory = std::filesystem::is_directory(*host, ec);
    }
    return make(fileURLText(path, isDirectory), nullptr);
}

std::shared_ptr<NSURL> NSURL::fileURLWithPathIsDirectory(std::string_view path, bool isDirectory) {
    if (path.empty()) return nullptr;
    return make(fileURLText(path, isDirectory), nullptr);
}

std::shared_ptr<NSURL> NSURL::initWithSchemeHostPath(std::string_view scheme, std::string_view host,
                                                     std::string_view path) {
    std::string p = !path.empty() && path.front() == '/' ? std::string(path) : "/" + std::string(path);
    return URLWithString(std::string(scheme) + "://" + std::string(host) + percent::escape(p, true));
}

std::string NSURL::absoluteString() const { return base_ ? recompose(resolved_) : relative_; }

std::shared_ptr<NSURL> NSURL::absoluteURL() const { return make(absoluteString(), nullptr); }

std::optional<std::string> NSURL::host() const {
    if (!resolved_.authority) return std::nullopt;
    std::string_view a = *resolved_.authority;
    std::size_t at = a.rfind('@');
    if (at != std::string_view::npos) a.remove_prefix(at + 1);
    std::string_view host;
    if (a.starts_with("[")) {
        std::size_t close = a.find(']');
        host = a.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    } else {
        host = a.substr(0, a.find(':'));
    }
    if (host.empty()) return std::nullopt;
    auto decoded = percent::unescape(host);
    if (!decoded || !utf::isValid(*decoded)) return std::string(host);
    return decoded;
}

std::string NSURL::path() const {
    auto decoded = percent::unescape(resolved_.path);
    if (!decoded || !utf::isValid(*decoded)) return {};
    if (decoded->size() > 1 && decoded->back() == '/') decoded->pop_back();
    return *decoded;
}

std::string NSURL::lastPathComponent() const { return NSString::lastPathComponent(path()); }

std::string NSURL::pathExtension() const { return NSString::pathExtension(path()); }

bool NSURL::isFileURL() const {
    return resolved_.scheme && NSString::caseInsensitiveCompare(*resolved_.scheme, "file") == NSComparisonResult::Same;
}

std::shared_ptr<NSURL> NSURL::withPath(std::string rawPath) const {
    Components c = resolved_;
    c.path = std::move(rawPath);
    return make(recompose(c), nullptr);
}

std::shared_ptr<NSURL> NSURL::URLByAppendingPathComponent(std::string_view component) const {
    std::string p = resolved_.path;
    std::string escaped = percent::escape(component, true);
    if (!p.empty() && p.back() == '/' && escaped.starts_with("/")) escaped.erase(0, 1);
    if ((p.empty() && resolved_.authority) || (!p.empty() && p.back() != '/' && !escaped.starts_with("/"))) p += '/';
    return withPath(p + escaped);
}

std::shared_ptr<NSURL> NSURL::URLByDeletingLastPathComponent() const {
    std::string p = resolved_.path;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    std::size_t slash = p.rfind('/');
    p = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    return withPath(p);
}

std::string NSURL::description() const {
    return base_ ? relative_ + " -- " + base_->absoluteString() : relative_;
}

bool NSURL::isEqual(const NSURL& other) const {
    if (relative_ != other.relative_) return false;
    if (!base_ || !other.base_) return !base_ && !other.base_;
    return base_->isEqual(*other.base_);
}

}  // namespace foundation
