#include "foundation/PropertyList.h"

#include "foundation/NSLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utf.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"

namespace foundation {
namespace {

// libplist 2.2 parses, copies and frees recursively, and so does PlistValue: a hostile file of a few
// hundred kilobytes could nest deep enough to overflow the stack. Real property lists nest a few levels.
constexpr int kMaxDepth = 512;
// Preference files, Info.plists and settings bundles are small; anything larger is not one of ours.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;
// libplist 2.2 writes dates from 32-bit seconds since 2001: 1932-12-13 20:45:52 to 2069-01-19 03:14:07.
constexpr double kMinDate = -2147483648.0;
constexpr double kMaxDate = 2147483647.0;

// --- nesting checks run before libplist sees the bytes ------------------------------------------

// Elements nested in an XML plist. Counts every open element, so leaf elements add one level.
// Comments, processing instructions, declarations and CDATA sections are skipped. False when too deep.
bool xmlDepthWithinLimit(std::string_view s) {
    int depth = 0;
    size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        std::string_view rest = s.substr(i);
        auto skipTo = [&](std::string_view end) {
            size_t e = s.find(end, i);
            i = e == std::string_view::npos ? s.size() : e + end.size();
        };
        if (rest.starts_with("<!--")) {
            skipTo("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipTo("]]>");
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            skipTo(">");
        } else if (rest.starts_with("</")) {
            --depth;
            skipTo(">");
        } else {
            size_t e = s.find('>', i);
            if (e == std::string_view::npos) return true;  // truncated: the parser rejects it
            if (s[e - 1] != '/' && ++depth > kMaxDepth) return false;
            i = e + 1;
        }
    }
    return true;
}

// Reads a big-endian unsigned number of n bytes (n <= 8).
std::uint64_t readBE(const std::uint8_t* p, unsigned n) {
    std::uint64_t v = 0;
    for (unsigned k = 0; k < n; ++k) v = (v << 8) | p[k];
    return v;
}

// Walks a binary plist's object graph without recursion: false when it is malformed, cyclic or nested
// deeper than kMaxDepth. Shared objects are visited once, so the walk is linear in the file's size.
bool binaryStructureWithinLimit(std::span<const std::uint8_t> b) {
    if (b.size() < 8 + 32) return false;
    const std::uint8_t* t = b.data() + b.size() - 32;
    const unsigned offsetSize = t[6], refSize = t[7];
    const std::uint64_t count = readBE(t + 8, 8), top = readBE(t + 16, 8), tableAt = readBE(t + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    const std::uint64_t end = b.size() - 32;
    if (count == 0 || top >= count || tableAt >= end || count > (end - tableAt) / offsetSize) return false;

    // An object's type nibble, element count and where its contents begin; false when the header
    // does not lie inside the object area.
    struct Header { unsigned type; std::uint64_t n; std::uint64_t at; };
    auto header = [&](std::uint64_t obj, Header& h) {
        std::uint64_t at = readBE(b.data() + tableAt + obj * offsetSize, offsetSize);
        if (at < 8 || at >= tableAt) return false;
        h.type = b[at] >> 4;
        h.n = b[at] & 0x0F;
        ++at;
        if (h.n == 0x0F && (h.type == 0xA || h.type == 0xC || h.type == 0xD || h.type == 0x5 || h.type == 0x6)) {
            if (at >= tableAt || (b[at] >> 4) != 0x1) return false;
            const unsigned w = 1u << (b[at] & 0x0F);
            if (w > 8 || at + 1 + w > tableAt) return false;
            h.n = readBE(b.data() + at + 1, w);
            at += 1 + w;
        }
        h.at = at;
        return true;
    };
    // libplist aborts on a dictionary key with a NUL inside, so such keys are refused here.
    auto keyIsClean = [&](std::uint64_t obj) {
        Header h;
        if (!header(obj, h)) return false;
        if (h.type == 0x5) {
            if (h.n > tableAt - h.at) return false;
            return std::memchr(b.data() + h.at, 0, static_cast<size_t>(h.n)) == nullptr;
        }
        if (h.type == 0x6) {
            if (h.n > (tableAt - h.at) / 2) return false;
            for (std::uint64_t k = 0; k < h.n; ++k)
                if (b[h.at + 2 * k] == 0 && b[h.at + 2 * k + 1] == 0) return false;
            return true;
        }
        return false;
    };
    // The references of a container object; false when the object is not a container (ok tells
    // whether it is well-formed all the same).
    auto children = [&](std::uint64_t obj, std::vector<std::uint64_t>& out, bool& ok) {
        out.clear();
        Header h;
        ok = header(obj, h);
        if (!ok || (h.type != 0xA && h.type != 0xC && h.type != 0xD)) return false;
        const std::uint64_t refs = h.type == 0xD ? h.n * 2 : h.n;
        if (h.n > tableAt || refs > (tableAt - h.at) / refSize) { ok = false; return false; }
        out.reserve(static_cast<size_t>(refs));
        for (std::uint64_t k = 0; k < refs; ++k) {
            std::uint64_t r = readBE(b.data() + h.at + k * refSize, refSize);
            if (r >= count || (h.type == 0xD && k < h.n && !keyIsClean(r))) { ok = false; return false; }
            out.push_back(r);
        }
        return true;
    };

    enum : std::uint8_t { Unseen, OnPath, Done };
    std::vector<std::uint8_t> state(static_cast<size_t>(count), Unseen);
    struct Frame { std::uint64_t obj; std::vector<std::uint64_t> kids; size_t next = 0; };
    std::vector<Frame> path;
    std::vector<std::uint64_t> kids;
    bool ok = true;
    auto enter = [&](std::uint64_t obj) {
        if (state[obj] == OnPath) return false;  // a cycle
        if (state[obj] == Done) return true;
        if (!children(obj, kids, ok)) {
            state[obj] = Done;
            return ok;
        }
        if (static_cast<int>(path.size()) >= kMaxDepth) return false;
        state[obj] = OnPath;
        path.push_back({obj, kids});
        return true;
    };
    if (!enter(top)) return false;
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.next == f.kids.size()) {
            state[f.obj] = Done;
            path.pop_back();
            continue;
        }
        if (!enter(f.kids[f.next++])) return false;
    }
    return true;
}

// --- libplist <-> PlistValue ---------------------------------------------------------------------

struct PlistDeleter {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist 2.2 keeps a date as a double but hands it out only as 32-bit seconds and the fraction's
// magnitude: a date in the second before 2001 loses its sign, and one outside the 32-bit range comes
// out as the conversion's overflow value (2100 as 1932). Its binary writer keeps the double exactly, so
// the date is taken from there, then held to the range that can be written again (kMinDate..kMaxDate).
double dateSeconds(plist_t node) {
    // libplist's own answer stands if the writer's form cannot be read.
    std::int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    double seconds = sec < 0 ? sec - usec / 1e6 : sec + usec / 1e6;
    PlistPtr copy(plist_copy(node));
    char* out = nullptr;  // must be null or libplist writes nothing
    std::uint32_t length = 0;
    if (copy) plist_to_bin(copy.get(), &out, &length);
    // "bplist00", the date (0x33 and a big-endian double), the offset table and the 32-byte trailer.
    const auto* b = reinterpret_cast<const std::uint8_t*>(out);
    if (out && length >= 8 + 9 + 32) {
        const std::uint8_t* t = b + length - 32;
        const unsigned offsetSize = t[6];
        const std::uint64_t tableAt = readBE(t + 24, 8);
        if (offsetSize >= 1 && offsetSize <= 8 && tableAt + offsetSize <= length - 32) {
            const std::uint64_t at = readBE(b + tableAt, offsetSize);
            if (at + 9 <= tableAt && b[at] == 0x33) {
                const std::uint64_t bits = readBE(b + at + 1, 8);
                std::memcpy(&seconds, &bits, sizeof seconds);
            }
        }
    }
    if (out) plist_to_bin_free(out);
    if (!(seconds >= kMinDate)) return kMinDate;  // NaN too
    return std::min(seconds, kMaxDate);
}

std::optional<PlistValue> fromNode(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // libplist keeps signed integers in their two's-complement form.
        return PlistValue(static_cast<long long>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return PlistValue(d);
    }
    case PLIST_STRING: {
        std::uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        return PlistValue(std::string(p ? p : "", p ? static_cast<size_t>(len) : 0));
    }
    case PLIST_DATA: {
        std::uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        const auto* u = reinterpret_cast<const std::uint8_t*>(p);
        return PlistValue(p ? PlistValue::Data(u, u + len) : PlistValue::Data{});
    }
    case PLIST_DATE: return PlistValue(PlistValue::Date{dateSeconds(node)});
    case PLIST_UID: {
        // Keyed archives' references, in the form an XML plist spells them.
        std::uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return PlistValue(PlistValue::Dictionary{{"CF$UID", PlistValue(static_cast<long long>(u))}});
    }
    case PLIST_ARRAY: {
        PlistValue::Array out;
        const std::uint32_t n = plist_array_get_size(node);
        out.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item) return std::nullopt;
            out.push_back(std::move(*item));
        }
        return PlistValue(std::move(out));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary out;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return std::nullopt;
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            if (!val) {
                std::free(key);
                break;
            }
            auto item = key ? fromNode(val, depth + 1) : std::nullopt;
            if (item) out.insert_or_assign(std::string(key), std::move(*item));
            std::free(key);
            if (!item) {
                ok = false;
                break;
            }
        }
        std::free(it);
        if (!ok) return std::nullopt;
        return PlistValue(std::move(out));
    }
    default:
        return std::nullopt;
    }
}

// Text that is not valid UTF-8 cannot be a property-list string; libplist would mangle it on its way to
// UTF-16. Each invalid byte becomes U+FFFD, as a lenient decoder shows it.
using utf::validUtf8;

PlistPtr toNode(const PlistValue& v, int depth) {
    if (depth > kMaxDepth) return nullptr;
    switch (v.kind()) {
    case PlistValue::Kind::Null: return nullptr;
    case PlistValue::Kind::Boolean: return PlistPtr(plist_new_bool(v.boolValue() ? 1 : 0));
    case PlistValue::Kind::Integer:
        return PlistPtr(plist_new_uint(static_cast<std::uint64_t>(v.integerValue())));
    case PlistValue::Kind::Real: return PlistPtr(plist_new_real(v.doubleValue()));
    case PlistValue::Kind::String: return PlistPtr(plist_new_string(validUtf8(*v.asString()).c_str()));
    case PlistValue::Kind::Data: {
        const auto& d = *v.asData();
        return PlistPtr(plist_new_data(reinterpret_cast<const char*>(d.data()), d.size()));
    }
    case PlistValue::Kind::Date: {
        double s = v.asDate()->secondsSinceReferenceDate;
        if (std::isnan(s)) return nullptr;
        s = std::clamp(s, kMinDate, kMaxDate);
        const double whole = std::trunc(s);
        return PlistPtr(plist_new_date(static_cast<std::int32_t>(whole),
                                       static_cast<std::int32_t>(std::lround((s - whole) * 1e6))));
    }
    case PlistValue::Kind::Array: {
        PlistPtr out(plist_new_array());
        for (const auto& item : *v.asArray()) {
            PlistPtr child = toNode(item, depth + 1);
            if (!child) return nullptr;
            plist_array_append_item(out.get(), child.release());
        }
        return out;
    }
    case PlistValue::Kind::Dictionary: {
        PlistPtr out(plist_new_dict());
        for (const auto& [key, item] : *v.asDictionary()) {
            PlistPtr child = toNode(item, depth + 1);
            if (!child) return nullptr;
            plist_dict_set_item(out.get(), validUtf8(key).c_str(), child.release());
        }
        return out;
    }
    }
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& hostPath) {
    FileDescriptor fd = DeviceFiles::openHostForReading(hostPath.string());
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > kMaxFileSize) return std::nullopt;
    auto bytes = DeviceFiles::readAll(fd.get());
    if (!bytes || bytes->size() > kMaxFileSize) return std::nullopt;
    return bytes;
}

// A temporary file beside the target, then a rename: readers see the old file or the new one.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) return false;
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::string tmp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0644) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

std::optional<PlistValue> parsePropertyList(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxFileSize) return std::nullopt;
    static constexpr char kMagic[] = "bplist00";
    const bool binary = bytes.size() >= 8 && std::memcmp(bytes.data(), kMagic, 8) == 0;
    if (binary ? !binaryStructureWithinLimit(bytes)
               : !xmlDepthWithinLimit({reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
        return std::nullopt;
    // libplist's XML reader may look one byte past the end; give it a terminated copy.
    std::vector<char> copy(bytes.begin(), bytes.end());
    copy.push_back('\0');
    plist_t root = nullptr;  // must be null or libplist leaves it alone
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (binary) plist_from_bin(copy.data(), length, &root);
    else plist_from_xml(copy.data(), length, &root);
    PlistPtr owner(root);
    return fromNode(root, 0);
}

std::optional<std::vector<std::uint8_t>> serializePropertyList(const PlistValue& value, PlistFormat format) {
    PlistPtr root = toNode(value, 0);
    if (!root) return std::nullopt;
    char* out = nullptr;  // must be null or libplist writes nothing
    std::uint32_t length = 0;
    if (format == PlistFormat::Binary) plist_to_bin(root.get(), &out, &length);
    else plist_to_xml(root.get(), &out, &length);
    if (!out) return std::nullopt;
    std::vector<std::uint8_t> bytes(out, out + length);
    if (format == PlistFormat::Binary) plist_to_bin_free(out);
    else plist_to_xml_free(out);
    return bytes;
}

std::optional<PlistValue> readPropertyListAtHostPath(const std::filesystem::path& hostPath) {
    auto bytes = readFileBytes(hostPath);
    if (!bytes) return std::nullopt;
    auto value = parsePropertyList(*bytes);
    // A missing file is ordinary; a present but unreadable one is worth a line in the log.
    if (!value) {
        auto shown = DeviceRoot::devicePathOf(hostPath).value_or(hostPath.filename().string());
        NSLog("Malformed property list at %@", shown);
    }
    return value;
}

bool writePropertyListAtHostPath(const PlistValue& value, const std::filesystem::path& hostPath, PlistFormat format) {
    auto bytes = serializePropertyList(value, format);
    return bytes && writeFileAtomically(hostPath, *bytes);
}

std::optional<PlistValue> readPropertyList(std::string_view devicePath) {
    auto host = DeviceRoot::resolve(devicePath);
    if (!host) return std::nullopt;
    return readPropertyListAtHostPath(*host);
}

bool writePropertyList(const PlistValue& value, std::string_view devicePath, PlistFormat format) {
    auto bytes = serializePropertyList(value, format);
    return bytes && DeviceFiles::replaceFile(devicePath, *bytes, 0644) == 0;
}

std::optional<PlistValue::Dictionary> dictionaryWithContentsOfFile(std::string_view devicePath) {
    auto v = readPropertyList(devicePath);
    if (!v || !v->isDictionary()) return std::nullopt;
    return std::move(*v->asDictionary());
}

std::optional<PlistValue::Array> arrayWithContentsOfFile(std::string_view devicePath) {
    auto v = readPropertyList(devicePath);
    if (!v || !v->isArray()) return std::nullopt;
    return std::move(*v->asArray());
}

}  // namespace foundation
