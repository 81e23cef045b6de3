#pragma once
// Small helpers for fuzz programs: cutting one input into parts, reading typed values from bytes, and
// reporting a broken invariant so that libFuzzer keeps the input as a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// A broken promise of the code under test: printed, then abort(), which libFuzzer records as a crash
// and the replay program as a failed test.
[[noreturn]] inline void invariantBroken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                         \
    do {                                                                         \
        if (!(cond)) ::fuzzsupport::invariantBroken(#cond, __FILE__, __LINE__); \
    } while (0)

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The parts of text between separators (empty parts kept; "" gives one empty part).
inline std::vector<std::string_view> splitParts(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) {
            parts.push_back(text);
            return parts;
        }
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
}

// Whether s is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF). Written
// here on its own so that a fault in the project's decoder cannot hide itself.
inline bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (s.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// The text with every byte that does not start a well-formed sequence replaced by U+FFFD, one for
// each such byte (what a lenient decoder shows).
inline std::string lenientUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        if (i + n <= s.size() && isUtf8(s.substr(i, n))) {
            out += s.substr(i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Reads typed values from the front of a byte string; past the end every read gives zeros / "".
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    bool empty() const { return left_ == 0; }
    std::size_t remaining() const { return left_; }

    std::uint8_t byte() {
        if (left_ == 0) return 0;
        --left_;
        return *p_++;
    }
    template <class T>
    T value() {
        unsigned char raw[sizeof(T)] = {};
        const std::size_t n = left_ < sizeof(T) ? left_ : sizeof(T);
        std::memcpy(raw, p_, n);
        p_ += n;
        left_ -= n;
        T v;
        std::memcpy(&v, raw, sizeof(T));
        return v;
    }
    // A text of the length the next byte gives (cut to what is left).
    std::string text() {
        std::size_t n = byte();
        if (n > left_) n = left_;
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        return s;
    }
    // Everything not read yet.
    std::string_view rest() {
        std::string_view s(reinterpret_cast<const char*>(p_), left_);
        p_ += left_;
        left_ = 0;
        return s;
    }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

}  // namespace fuzzsupport
