// The property-list reader on arbitrary bytes (XML or binary), and the round trip of what it reads:
// whatever parses must serialize in both formats and parse back to the same value, up to what
// PropertyList.h says a format keeps (invalid UTF-8 becomes U+FFFD, XML keeps dates to the second).
// A string is written up to its first NUL. A second trip must then change nothing at all.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "FuzzInput.h"
#include "foundation/PropertyList.h"

using foundation::PlistFormat;
using foundation::PlistValue;

namespace {

// A string as it comes back from a trip.
std::string written(const std::string& s) { return fuzzsupport::lenientUtf8(s.substr(0, s.find('\0'))); }

bool sameReal(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Exact equality, except that NaN equals NaN (a real NaN does survive a trip).
bool same(const PlistValue& a, const PlistValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case PlistValue::Kind::Real: return sameReal(a.doubleValue(), b.doubleValue());
    case PlistValue::Kind::Array: {
        const auto &x = *a.asArray(), &y = *b.asArray();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i])) return false;
        return true;
    }
    case PlistValue::Kind::Dictionary: {
        const auto &x = *a.asDictionary(), &y = *b.asDictionary();
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !same(i->second, j->second)) return false;
        return true;
    }
    default: return a == b;
    }
}

// Whether back is what original becomes after one trip through format.
bool keptBy(const PlistValue& original, const PlistValue& back, PlistFormat format) {
    if (original.kind() != back.kind()) return false;
    switch (original.kind()) {
    case PlistValue::Kind::String:
        return *back.asString() == written(*original.asString());
    case PlistValue::Kind::Real: return sameReal(original.doubleValue(), back.doubleValue());
    case PlistValue::Kind::Date: {
        const double a = original.asDate()->secondsSinceReferenceDate, b = back.asDate()->secondsSinceReferenceDate;
        if (format == PlistFormat::Xml) return std::fabs(a - b) < 1 && b == std::trunc(b);
        return std::fabs(a - b) <= 2e-6;  // binary: to the microsecond
    }
    case PlistValue::Kind::Array: {
        const auto &x = *original.asArray(), &y = *back.asArray();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!keptBy(x[i], y[i], format)) return false;
        return true;
    }
    case PlistValue::Kind::Dictionary: {
        // Keys are repaired like strings; two keys that become the same keep the later value.
        PlistValue::Dictionary repaired;
        for (const auto& [key, item] : *original.asDictionary()) repaired.insert_or_assign(written(key), item);
        const auto& y = *back.asDictionary();
        if (repaired.size() != y.size()) return false;
        auto j = y.begin();
        for (auto i = repaired.cbegin(); i != repaired.cend(); ++i, ++j)
            if (i->first != j->first || !keptBy(i->second, j->second, format)) return false;
        return true;
    }
    default: return original == back;
    }
}

PlistValue trip(const PlistValue& v, PlistFormat format) {
    auto bytes = foundation::serializePropertyList(v, format);
    FUZZ_CHECK(bytes);  // every value the reader gives can be written
    auto back = foundation::parsePropertyList(*bytes);
    FUZZ_CHECK(back);  // and what is written can be read
    return std::move(*back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    auto value = foundation::parsePropertyList(std::span(data, size));
    if (!value) return 0;
    FUZZ_CHECK(!value->isNull());
    for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        const PlistValue once = trip(*value, format);
        FUZZ_CHECK(keptBy(*value, once, format));
        FUZZ_CHECK(same(trip(once, format), once));
    }
    return 0;
}
