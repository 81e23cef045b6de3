#include "foundation/PlistValue.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace foundation {
namespace {

// NSString's numeric readers skip leading white space and read the longest leading number.
const char* skipSpace(const std::string& s) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    return p;
}

// NSString doubleValue: an optional sign, then a decimal number (no "inf", "nan" or hexadecimal), read
// the same whatever the C locale says the decimal point is; 0 when there is none.
double leadingDouble(const std::string& s) {
    const char* p = skipSpace(s);
    const char* end = s.c_str() + s.size();
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1])))))
        return 0.0;
    double d = 0;
    auto r = std::from_chars(p, end, d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small (a negative exponent) reads as 0, too large as infinity.
        const std::string_view number(p, static_cast<size_t>(r.ptr - p));
        const size_t e = number.find_first_of("eE");
        d = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-' ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -d : d;
}

std::string formatReal(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

void describe(const PlistValue& v, std::string& out, int indent) {
    auto pad = [&](int n) { out.append(static_cast<size_t>(n) * 4, ' '); };
    if (auto a = v.asArray()) {
        out += "(\n";
        for (size_t i = 0; i < a->size(); ++i) {
            pad(indent + 1);
            describe((*a)[i], out, indent + 1);
            if (i + 1 < a->size()) out += ",";
            out += "\n";
        }
        pad(indent);
        out += ")";
    } else if (auto d = v.asDictionary()) {
        out += "{\n";
        for (const auto& [k, val] : *d) {
            pad(indent + 1);
            out += k + " = ";
            describe(val, out, indent + 1);
            out += ";\n";
        }
        pad(indent);
        out += "}";
    } else {
        out += v.description();
    }
}

}  // namespace

bool PlistValue::boolValue() const {
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(v_);
    case Kind::Integer: return std::get<std::int64_t>(v_) != 0;
    case Kind::Real: return std::get<double>(v_) != 0.0;
    case Kind::String: {
        // NSString boolValue: YES on a leading "Y", "y", "T", "t" or a non-zero digit (after sign and zeros).
        const char* p = skipSpace(std::get<std::string>(v_));
        if (*p == 'Y' || *p == 'y' || *p == 'T' || *p == 't') return true;
        if (*p == '+' || *p == '-') ++p;
        while (*p == '0') ++p;
        return *p >= '1' && *p <= '9';
    }
    default: return false;
    }
}

std::int64_t PlistValue::integerValue() const {
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case Kind::Integer: return std::get<std::int64_t>(v_);
    case Kind::Real: {
        double d = std::get<double>(v_);
        if (std::isnan(d)) return 0;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    case Kind::String: return std::strtoll(skipSpace(std::get<std::string>(v_)), nullptr, 10);
    default: return 0;
    }
}

float PlistValue::floatValue() const {
    // NSString reads a double and narrows it; numbers narrow the same way.
    return static_cast<float>(doubleValue());
}

double PlistValue::doubleValue() const {
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Kind::Real: return std::get<double>(v_);
    case Kind::String: return leadingDouble(std::get<std::string>(v_));
    default: return 0.0;
    }
}

const PlistValue* PlistValue::objectForKey(std::string_view key) const {
    auto d = asDictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

std::optional<std::string> PlistValue::stringValue() const {
    switch (kind()) {
    case Kind::String: return std::get<std::string>(v_);
    case Kind::Boolean: return std::string(std::get<bool>(v_) ? "1" : "0");
    case Kind::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::Real: return formatReal(std::get<double>(v_));
    default: return std::nullopt;
    }
}

std::string PlistValue::description() const {
    switch (kind()) {
    case Kind::Null: return "<null>";
    case Kind::Data: {
        std::string out = "<";
        const auto& d = std::get<Data>(v_);
        char buf[3];
        for (size_t i = 0; i < d.size(); ++i) {
            if (i && i % 4 == 0) out += ' ';
            std::snprintf(buf, sizeof buf, "%02x", d[i]);
            out += buf;
        }
        return out + ">";
    }
    case Kind::Date: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f", std::get<Date>(v_).secondsSinceReferenceDate);
        return buf;
    }
    case Kind::Array:
    case Kind::Dictionary: {
        std::string out;
        describe(*this, out, 0);
        return out;
    }
    default: return *stringValue();
    }
}

}  // namespace foundation
