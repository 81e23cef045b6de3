// URLs and percent escapes from outside text. Input: up to three lines, a URL text, a second text
// taken relative to the first, and a path or path component. Checked: the promises of NSURL.h and
// NSString's percent escapes (escaping then unescaping gives the text back, an escaped text is a
// URL, a URL's absolute form names the same parts, a file URL's path is the path it was made from).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "FuzzInput.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"

using foundation::NSString;
using foundation::NSURL;

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A relative path written out may get "./" in front, so that its first segment does not read as a
// scheme (NSURL.h); the two forms name the same path.
std::string plainPath(std::string path) { return path.starts_with("./") ? path.substr(2) : path; }

bool sameParts(const NSURL& a, const NSURL& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && plainPath(a.path()) == plainPath(b.path()) &&
           a.query() == b.query() && a.fragment() == b.fragment();
}

// The absolute form of a URL must itself be a URL with the same parts.
void checkAbsolute(const NSURL& url) {
    const std::string text = url.absoluteString();
    auto again = NSURL::URLWithString(text);
    FUZZ_CHECK(again || text.empty());
    if (again) FUZZ_CHECK(sameParts(*again, url));
    auto absolute = url.absoluteURL();
    FUZZ_CHECK(absolute && !absolute->baseURL());
    FUZZ_CHECK(sameParts(*absolute, url));
    FUZZ_CHECK(fuzzsupport::isUtf8(url.path()));
}

void checkEscapes(std::string_view s) {
    auto escaped = NSString::stringByAddingPercentEscapesUsingEncoding(s);
    FUZZ_CHECK(escaped.has_value() == fuzzsupport::isUtf8(s));
    if (escaped) {
        for (size_t i = 0; i < escaped->size(); ++i) {
            const auto c = static_cast<unsigned char>((*escaped)[i]);
            FUZZ_CHECK(c > 0x20 && c < 0x7F && c != '#' && c != '[' && c != ']');
            if (c == '%') FUZZ_CHECK(i + 2 < escaped->size() && isHex((*escaped)[i + 1]) && isHex((*escaped)[i + 2]));
        }
        FUZZ_CHECK(NSString::stringByReplacingPercentEscapesUsingEncoding(*escaped) == std::string(s));
        FUZZ_CHECK(NSURL::URLWithString(*escaped) || escaped->empty());
    }
    auto decoded = NSString::stringByReplacingPercentEscapesUsingEncoding(s);
    if (decoded) {
        FUZZ_CHECK(fuzzsupport::isUtf8(*decoded));
        auto reescaped = NSString::stringByAddingPercentEscapesUsingEncoding(*decoded);
        FUZZ_CHECK(reescaped && NSString::stringByReplacingPercentEscapesUsingEncoding(*reescaped) == decoded);
    }
}

// What a file URL's path() gives for the path it was made from.
std::string expectedFilePath(std::string_view path) {
    std::string p = path.front() == '/' ? std::string(path) : "/" + std::string(path);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

void checkURL(std::string_view text, std::string_view component) {
    auto url = NSURL::URLWithString(text);
    if (!url) return;
    for (char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
    FUZZ_CHECK(url->relativeString() == text && url->absoluteString() == text && url->description() == text);
    checkAbsolute(*url);
    (void)url->lastPathComponent();
    (void)url->pathExtension();
    (void)url->isFileURL();

    auto appended = url->URLByAppendingPathComponent(component);
    FUZZ_CHECK(appended);
    checkAbsolute(*appended);
    if (!component.empty() && component.find('/') == std::string_view::npos && fuzzsupport::isUtf8(component) &&
        !appended->path().empty()) {
        FUZZ_CHECK(appended->lastPathComponent() == component);
    }
    auto parent = url->URLByDeletingLastPathComponent();
    FUZZ_CHECK(parent);
    checkAbsolute(*parent);
}

void checkRelative(std::string_view baseText, std::string_view text) {
    auto base = NSURL::URLWithString(baseText);
    auto url = NSURL::URLWithStringRelativeToURL(text, base);
    if (!url) return;
    FUZZ_CHECK(url->relativeString() == text);
    FUZZ_CHECK(url->description() == (base ? std::string(text) + " -- " + base->absoluteString() : std::string(text)));
    checkAbsolute(*url);
    auto same = NSURL::URLWithStringRelativeToURL(text, base);
    FUZZ_CHECK(same && same->isEqual(*url));
}

void checkFileURL(std::string_view path) {
    if (path.empty()) {
        FUZZ_CHECK(!NSURL::fileURLWithPathIsDirectory(path, false));
        return;
    }
    for (bool isDirectory : {false, true}) {
        auto url = NSURL::fileURLWithPathIsDirectory(path, isDirectory);
        FUZZ_CHECK(url && url->isFileURL() && !url->host());
        FUZZ_CHECK(url->path() == (fuzzsupport::isUtf8(path) ? expectedFilePath(path) : std::string()));
        checkAbsolute(*url);
    }
    auto web = NSURL::initWithSchemeHostPath("http", "example.com", path);
    FUZZ_CHECK(web && web->host() == std::optional<std::string>("example.com"));
    FUZZ_CHECK(web->path() == (fuzzsupport::isUtf8(path) ? expectedFilePath(path) : std::string()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view input = fuzzsupport::asText(data, size);
    auto lines = fuzzsupport::splitParts(input, "\n");
    lines.resize(3);
    checkEscapes(input);
    checkURL(lines[0], lines[2]);
    checkURL(lines[1], lines[2]);
    checkRelative(lines[0], lines[1]);
    checkFileURL(lines[2]);
    return 0;
}
