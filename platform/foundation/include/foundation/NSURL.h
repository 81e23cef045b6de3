#pragma once
// NSURL: an immutable URL, possibly relative to a base URL. Shared as std::shared_ptr<NSURL>; an empty
// pointer is nil (every factory answers nil where the phone does). Safe to share between threads.
//
// Parsing follows the phone's systems of the time: a text is a URL only when every character may stand
// in a URL (RFC 2396's unreserved and reserved characters, "%" with two hexadecimal digits, one "#", and
// "[" "]" in the host); so a text with a blank or a non-ASCII letter is no URL. Relative references are
// resolved as RFC 3986 says.
//
// Known differences from the phone: URLByAppendingPathComponent does not look at the file system to
// add a trailing "/" for folders; URLByDeletingLastPathComponent of a root path gives the root again.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class NSURL {
public:
    // nil for text that is no URL, and for "".
    static std::shared_ptr<NSURL> URLWithString(std::string_view string);
    // The text taken relative to base (nil base: as URLWithString). "" gives a URL that stands for base.
    static std::shared_ptr<NSURL> URLWithStringRelativeToURL(std::string_view string, std::shared_ptr<NSURL> base);
    // A file URL "file:///..." (the form of system 7 and later) for a device path, percent-escaped. A path
    // that names an existing folder in the device root gets a trailing "/". A relative path is taken from
    // "/", the phone's working folder of an application. nil for "".
    static std::shared_ptr<NSURL> fileURLWithPath(std::string_view path);
    // The same, with the folder flag given: YES adds a trailing "/"; the file system is not looked at.
    static std::shared_ptr<NSURL> fileURLWithPathIsDirectory(std::string_view path, bool isDirectory);
    // initWithScheme:host:path: "scheme://host/path", the path percent-escaped and made absolute. The
    // system makes its folder URLs this way: "file://localhost/var/mobile/...".
    static std::shared_ptr<NSURL> initWithSchemeHostPath(std::string_view scheme, std::string_view host,
                                                         std::string_view path);

    // The whole URL with the base applied, as text. Written so that it reads back as the same parts: a
    // path that begins with "//" gets an empty authority ("a:////x"), and a relative path whose first
    // segment would read as a scheme gets "./" in front ("./b:c").
    std::string absoluteString() const;
    // The text the URL was made from (without the base).
    const std::string& relativeString() const { return relative_; }
    const std::shared_ptr<NSURL>& baseURL() const { return base_; }
    // This URL with the base applied, as a URL without base.
    std::shared_ptr<NSURL> absoluteURL() const;

    std::optional<std::string> scheme() const { return resolved_.scheme; }
    // Percent-decoded, without "[" "]"; none without an authority or with an empty host ("file:///a").
    std::optional<std::string> host() const;
    // Percent-decoded, without a trailing "/" (except for "/" itself); "" when there is none or it does
    // not decode to UTF-8.
    std::string path() const;
    // As written (not decoded); none without "?".
    std::optional<std::string> query() const { return resolved_.query; }
    std::optional<std::string> fragment() const { return resolved_.fragment; }
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    bool isFileURL() const;

    std::shared_ptr<NSURL> URLByAppendingPathComponent(std::string_view component) const;
    std::shared_ptr<NSURL> URLByDeletingLastPathComponent() const;

    // What "%@" shows: the relative string, followed by " -- " and the base's absolute string when there is a base.
    std::string description() const;
    // isEqual: the same text relative to an equal base.
    bool isEqual(const NSURL& other) const;
    bool operator==(const NSURL& other) const { return isEqual(other); }

    struct Components {
        std::optional<std::string> scheme;
        std::optional<std::string> authority;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };

private:
    NSURL(std::string relative, std::shared_ptr<NSURL> base, Components resolved)
        : relative_(std::move(relative)), base_(std::move(base)), resolved_(std::move(resolved)) {}
    static std::shared_ptr<NSURL> make(std::string relative, std::shared_ptr<NSURL> base);
    std::shared_ptr<NSURL> withPath(std::string rawPath) const;

    std::string relative_;
    std::shared_ptr<NSURL> base_;
    Components resolved_;  // the parts of the absolute URL
};

}  // namespace foundation
