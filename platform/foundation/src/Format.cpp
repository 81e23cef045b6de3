#include "foundation/Format.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Utf.h"

namespace foundation {

namespace {

constexpr int kMaxWidth = 4096;
constexpr std::string_view kMissing = "(missing)";
constexpr std::string_view kNotANumber = "(not a number)";
constexpr std::string_view kNull = "(null)";

enum class Length { Default, Char, Short, Long, LongLong, LongDouble };

struct Spec {
    std::string flags;  // only characters from "-+ #0"
    std::optional<int> width;
    std::optional<int> precision;
    Length length = Length::Default;
    char conversion = 0;
    bool leftJustify() const { return flags.find('-') != std::string::npos; }
};

std::size_t codePointCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The first `count` code points of s.
std::string_view codePointPrefix(std::string_view s, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == count) return s.substr(0, i);
            ++seen;
        }
    }
    return s;
}

void appendPadded(std::string& out, std::string_view text, const Spec& spec) {
    std::size_t len = codePointCount(text);
    std::size_t width = spec.width ? static_cast<std::size_t>(*spec.width) : 0;
    std::size_t pad = width > len ? width - len : 0;
    if (!spec.leftJustify()) out.append(pad, ' ');
    out += text;
    if (spec.leftJustify()) out.append(pad, ' ');
}

std::int64_t truncateReal(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::optional<std::int64_t> signedValue(const FormatArg& a, Length length) {
    std::int64_t v;
    if (auto p = a.asSigned()) {
        v = *p;
    } else if (auto u = a.asUnsigned()) {
        v = static_cast<std::int64_t>(*u);
    } else if (auto r = a.asReal()) {
        v = truncateReal(*r);
    } else {
        return std::nullopt;
    }
    switch (length) {
    case Length::Char: return static_cast<std::int8_t>(v);
    case Length::Short: return static_cast<std::int16_t>(v);
    case Length::Default: return static_cast<std::int32_t>(v);
    default: return v;
    }
}

std::optional<std::uint64_t> unsignedValue(const FormatArg& a, Length length) {
    std::uint64_t v;
    if (auto p = a.asSigned()) {
        v = static_cast<std::uint64_t>(*p);
    } else if (auto u = a.asUnsigned()) {
        v = *u;
    } else if (auto r = a.asReal()) {
        v = static_cast<std::uint64_t>(truncateReal(*r));
    } else {
        return std::nullopt;
    }
    switch (length) {
    case Length::Char: return static_cast<std::uint8_t>(v);
    case Length::Short: return static_cast<std::uint16_t>(v);
    case Length::Default: return static_cast<std::uint32_t>(v);
    default: return v;
    }
}

std::optional<double> realValue(const FormatArg& a) {
    if (auto r = a.asReal()) return *r;
    if (auto p = a.asSigned()) return static_cast<double>(*p);
    if (auto u = a.asUnsigned()) return static_cast<double>(*u);
    return std::nullopt;
}

// The C format for one numeric conversion, built only from parsed, checked parts, never copied from the
// caller's text, so snprintf sees nothing it would read an argument for beyond the one we pass.
std::string cSpec(const Spec& spec, std::string_view lengthPrefix) {
    std::string s = "%" + spec.flags;
    if (spec.width) s += std::to_string(*spec.width);
    if (spec.precision) s += "." + std::to_string(*spec.precision);
    s += lengthPrefix;
    s += spec.conversion;
    return s;
}

template <class T>
void appendC(std::string& out, const std::string& cFormat, T value) {
    int n = std::snprintf(nullptr, 0, cFormat.c_str(), value);
    if (n <= 0) return;
    std::string buf(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), cFormat.c_str(), value);
    buf.resize(static_cast<std::size_t>(n));
    out += buf;
}

// The text %@ or %s shows for an argument.
std::string objectText(const FormatArg& a) {
    if (auto t = a.text()) return std::string(*t);
    if (a.isNone()) return std::string(kNull);
    if (auto p = a.asSigned()) return std::to_string(*p);
    if (auto u = a.asUnsigned()) return std::to_string(*u);
    if (auto r = a.asReal()) return PlistValue(*r).description();
    return std::string(kNull);
}

void render(std::string& out, const Spec& spec, const FormatArg* a) {
    if (!a) {
        out += kMissing;
        return;
    }
    switch (spec.conversion) {
    case '@': appendPadded(out, objectText(*a), spec); return;
    case 's': {
        std::string text = objectText(*a);
        std::string_view view = text;
        if (spec.precision) view = codePointPrefix(view, static_cast<std::size_t>(*spec.precision));
        appendPadded(out, view, spec);
        return;
    }
    case 'c': {
        auto v = unsignedValue(*a, Length::Default);
        if (!v) {
            out += kNotANumber;
            return;
        }
        std::string ch;
        utf::appendUtf8(ch, static_cast<char32_t>(*v));
        appendPadded(out, ch, spec);
        return;
    }
    case 'd':
    case 'i': {
        auto v = signedValue(*a, spec.length);
        if (!v) {
            out += kNotANumber;
            return;
        }
        appendC(out, cSpec(spec, "ll"), static_cast<long long>(*v));
        return;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        auto v = unsignedValue(*a, spec.length);
        if (!v) {
            out += kNotANumber;
            return;
        }
        appendC(out, cSpec(spec, "ll"), static_cast<unsigned long long>(*v));
        return;
    }
    default: {  // the real conversions
        auto v = realValue(*a);
        if (!v) {
            out += kNotANumber;
            return;
        }
        appendC(out, cSpec(spec, ""), *v);
        return;
    }
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at fmt[i...]; none when there is no digit. Large values saturate.
std::optional<int> readNumber(std::string_view fmt, std::size_t& i) {
    if (i >= fmt.size() || !isDigit(fmt[i])) return std::nullopt;
    long v = 0;
    while (i < fmt.size() && isDigit(fmt[i])) {
        if (v < 1'000'000) v = v * 10 + (fmt[i] - '0');
        ++i;
    }
    return static_cast<int>(v);
}

}  // namespace

FormatArg::FormatArg(const PlistValue& v) {
    v_ = v.description();
}

std::optional<std::string_view> FormatArg::text() const {
    if (auto s = std::get_if<std::string>(&v_)) return std::string_view(*s);
    return std::nullopt;
}

std::string formatWithArguments(std::string_view fmt, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(fmt.size() + 16 * args.size());
    std::size_t next = 0;
    auto argAt = [&](std::size_t index) -> const FormatArg* { return index < args.size() ? &args[index] : nullptr; };
    auto intArg = [&](std::size_t index) -> int {
        const FormatArg* a = argAt(index);
        if (!a) return 0;
        auto v = signedValue(*a, Length::Default);
        return v ? static_cast<int>(*v) : 0;
    };

    std::size_t i = 0;
    while (i < fmt.size()) {
        std::size_t percent = fmt.find('%', i);
        if (percent == std::string_view::npos) {
            out += fmt.substr(i);
            break;
        }
        out += fmt.substr(i, percent - i);
        std::size_t start = percent;
        i = percent + 1;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }

        Spec spec;
        std::optional<std::size_t> position;
        {
            std::size_t j = i;
            auto n = readNumber(fmt, j);
            if (n && *n >= 1 && j < fmt.size() && fmt[j] == '$') {
                position = static_cast<std::size_t>(*n - 1);
                i = j + 1;
            }
        }
        while (i < fmt.size() && std::string_view("-+ #0'").find(fmt[i]) != std::string_view::npos) {
            // The thousands-grouping flag depends on the host's locale; the phone's C locale ignores it.
            if (fmt[i] != '\'' && spec.flags.find(fmt[i]) == std::string::npos) spec.flags += fmt[i];
            ++i;
        }
        if (i < fmt.size() && fmt[i] == '*') {
            int w = intArg(next++);
            if (w < 0) {
                if (spec.flags.find('-') == std::string::npos) spec.flags += '-';
                w = w == std::numeric_limits<int>::min() ? kMaxWidth : -w;
            }
            spec.width = w;
            ++i;
        } else {
            spec.width = readNumber(fmt, i);
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (i < fmt.size() && fmt[i] == '*') {
                int p = intArg(next++);
                if (p >= 0) spec.precision = p;
                ++i;
            } else {
                spec.precision = readNumber(fmt, i).value_or(0);
            }
        }
        if (spec.width && *spec.width > kMaxWidth) spec.width = kMaxWidth;
        if (spec.precision && *spec.precision > kMaxWidth) spec.precision = kMaxWidth;

        if (i < fmt.size()) {
            switch (fmt[i]) {
            case 'h':
                spec.length = Length::Short;
                if (++i < fmt.size() && fmt[i] == 'h') {
                    spec.length = Length::Char;
                    ++i;
                }
                break;
            case 'l':
                spec.length = Length::Long;
                if (++i < fmt.size() && fmt[i] == 'l') {
                    spec.length = Length::LongLong;
                    ++i;
                }
                break;
            case 'q':
            case 'j':
            case 'z':
            case 't':
                spec.length = Length::LongLong;
                ++i;
                break;
            case 'L':
                spec.length = Length::LongDouble;
                ++i;
                break;
            default: break;
            }
        }
        if (i >= fmt.size()) {
            out += fmt.substr(start);
            break;
        }
        spec.conversion = fmt[i++];
        if (std::string_view("@sdiuoxXcfFeEgGaA").find(spec.conversion) == std::string_view::npos) {
            out += fmt.substr(start, i - start);
            continue;
        }
        std::size_t index = position ? *position : next++;
        render(out, spec, argAt(index));
    }
    return out;
}

}  // namespace foundation
