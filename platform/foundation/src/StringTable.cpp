#include "foundation/StringTable.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "Utf.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"
#include "foundation/PropertyList.h"

namespace foundation {
namespace {

// String tables are a few hundred kilobytes at most.
constexpr std::uintmax_t kMaxFileSize = 16u << 20;

// The file's text as UTF-8, whatever encoding it came in.
std::string decode(std::span<const std::uint8_t> b) {
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return utf::utf16BytesToUtf8(b.subspan(2), false);
    if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf::utf16BytesToUtf8(b.subspan(2), true);
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) b = b.subspan(3);
    // UTF-16 without a mark: a table starts with an ASCII character (a quote, a comment, a space),
    // whose other byte is zero.
    else if (b.size() >= 2 && b.size() % 2 == 0) {
        if (b[0] != 0 && b[0] < 0x80 && b[1] == 0) return utf::utf16BytesToUtf8(b, false);
        if (b[0] == 0 && b[1] != 0 && b[1] < 0x80) return utf::utf16BytesToUtf8(b, true);
    }
    return utf::validUtf8({reinterpret_cast<const char*>(b.data()), b.size()});
}

bool isUnquoted(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class TextParser {
public:
    explicit TextParser(std::string_view s) : s_(s) {}

    std::optional<StringTable::Entries> parse() {
        StringTable::Entries entries;
        if (!skip()) return std::nullopt;
        const bool braced = peek('{');
        if (braced) ++i_;
        for (;;) {
            if (!skip()) return std::nullopt;
            if (atEnd()) {
                if (braced) return std::nullopt;
                break;
            }
            if (braced && peek('}')) {
                ++i_;
                if (!skip() || !atEnd()) return std::nullopt;
                break;
            }
            auto key = string();
            if (!key || !skip()) return std::nullopt;
            std::optional<std::string> value;
            if (peek('=')) {
                ++i_;
                if (!skip()) return std::nullopt;
                value = string();
                if (!value || !skip()) return std::nullopt;
            } else {
                value = *key;
            }
            if (peek(';')) ++i_;
            else if (!atEnd() && !(braced && peek('}'))) return std::nullopt;
            entries.insert_or_assign(std::move(*key), std::move(*value));
        }
        return entries;
    }

private:
    bool atEnd() const { return i_ >= s_.size(); }
    bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }

    // Skips white space and comments; false on a comment that never ends.
    bool skip() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (s_.substr(i_).starts_with("//")) {
                const size_t e = s_.find('\n', i_);
                i_ = e == std::string_view::npos ? s_.size() : e + 1;
            } else if (s_.substr(i_).starts_with("/*")) {
                const size_t e = s_.find("*/", i_ + 2);
                if (e == std::string_view::npos) return false;
                i_ = e + 2;
            } else {
                break;
            }
        }
        return true;
    }

    std::optional<std::string> string() {
        if (atEnd()) return std::nullopt;
        const char open = s_[i_];
        if (open != '"' && open != '\'') {
            const size_t start = i_;
            while (i_ < s_.size() && isUnquoted(s_[i_])) ++i_;
            if (i_ == start) return std::nullopt;
            return std::string(s_.substr(start, i_ - start));
        }
        ++i_;
        std::string out;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == open) return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) return std::nullopt;
            escape(out);
        }
        return std::nullopt;  // no closing quote
    }

    // Up to four hex digits after \U or \u; none when there are none.
    std::optional<char32_t> hex4() {
        char32_t v = 0;
        int n = 0;
        while (n < 4 && i_ < s_.size() && hexValue(s_[i_]) >= 0) {
            v = v * 16 + static_cast<char32_t>(hexValue(s_[i_++]));
            ++n;
        }
        if (n == 0) return std::nullopt;
        return v;
    }

    void escape(std::string& out) {
        const char c = s_[i_++];
        switch (c) {
        case 'n': out += '\n'; return;
        case 't': out += '\t'; return;
        case 'r': out += '\r'; return;
        case 'a': out += '\a'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'v': out += '\v'; return;
        case 'U':
        case 'u': {
            auto cp = hex4();
            if (!cp) {
                out += c;
                return;
            }
            // A high surrogate followed by an escaped low one is one character.
            if (*cp >= 0xD800 && *cp <= 0xDBFF && s_.substr(i_).size() >= 3 && s_[i_] == '\\' &&
                (s_[i_ + 1] == 'U' || s_[i_ + 1] == 'u')) {
                const size_t back = i_;
                i_ += 2;
                auto low = hex4();
                if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    utf::appendUtf8(out, 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00));
                    return;
                }
                i_ = back;
            }
            utf::appendUtf8(out, *cp);
            return;
        }
        default:
            if (c >= '0' && c <= '7') {
                char32_t v = static_cast<char32_t>(c - '0');
                for (int n = 1; n < 3 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++n)
                    v = v * 8 + static_cast<char32_t>(s_[i_++] - '0');
                utf::appendUtf8(out, v);
                return;
            }
            out += c;  // \" \' \\ and any other character stand for themselves
        }
    }

    std::string_view s_;
    size_t i_ = 0;
};

std::optional<StringTable> fromPlist(std::span<const std::uint8_t> bytes) {
    auto v = parsePropertyList(bytes);
    if (!v || !v->isDictionary()) return std::nullopt;
    StringTable::Entries entries;
    for (const auto& [key, value] : *v->asDictionary())
        if (value.isString()) entries.emplace(key, *value.asString());
    return StringTable(std::move(entries));
}

}  // namespace

std::optional<StringTable> StringTable::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxFileSize) return std::nullopt;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) return fromPlist(bytes);
    const std::string utf8 = decode(bytes);
    const size_t first = utf8.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && utf8.compare(first, 1, "<") == 0)
        return fromPlist({reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()});
    auto entries = TextParser(utf8).parse();
    if (!entries) return std::nullopt;
    return StringTable(std::move(*entries));
}

std::optional<StringTable> StringTable::tableAtHostPath(const std::filesystem::path& hostPath) {
    FileDescriptor fd = DeviceFiles::openHostForReading(hostPath.string());
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > kMaxFileSize) return std::nullopt;
    auto bytes = DeviceFiles::readAll(fd.get());
    if (!bytes || bytes->size() > kMaxFileSize) return std::nullopt;
    return parse(*bytes);
}

std::optional<StringTable> StringTable::tableWithContentsOfFile(std::string_view devicePath) {
    auto host = DeviceRoot::resolve(devicePath);
    if (!host) return std::nullopt;
    return tableAtHostPath(*host);
}

std::optional<std::string> StringTable::lookup(std::string_view key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

}  // namespace foundation
