// The string-table parser on arbitrary bytes: the text form in UTF-8 or UTF-16 and the plist form.
// A table read from text holds UTF-8 only; written back as text (UTF-8, UTF-16 with either byte
// order, with or without braces) or as a property list, it must read back as the same table.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "foundation/PropertyList.h"
#include "foundation/StringTable.h"

using foundation::StringTable;

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string asText(const StringTable::Entries& entries, bool braced) {
    std::string out = braced ? "{\n" : "/* written back */\n";
    for (const auto& [key, value] : entries) out += quoted(key) + " = " + quoted(value) + ";\n";
    return braced ? out + "}\n" : out;
}

// UTF-8 text as UTF-16 bytes with a byte-order mark.
std::vector<std::uint8_t> utf16(const std::string& s, bool bigEndian) {
    std::vector<std::uint8_t> out = bigEndian ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
    auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(bigEndian ? u >> 8 : u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(bigEndian ? u & 0xFF : u >> 8));
    };
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// Whether parse() took the bytes for a property list: binary, or text whose first character after
// blanks is "<" (in UTF-8 or UTF-16, whose zero bytes are passed over here).
bool isPlistForm(std::string_view s) {
    if (s.starts_with("bplist00")) return true;
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    else if (s.starts_with("\xFF\xFE") || s.starts_with("\xFE\xFF")) s.remove_prefix(2);
    const size_t first = s.find_first_not_of(std::string_view(" \t\r\n\0", 5));
    return first != std::string_view::npos && s[first] == '<';
}

void readsBackAs(std::span<const std::uint8_t> bytes, const StringTable::Entries& expected) {
    auto again = StringTable::parse(bytes);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->entries() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    auto table = StringTable::parse(std::span(data, size));
    if (!table) return 0;
    const auto& entries = table->entries();
    for (const auto& [key, value] : entries) FUZZ_CHECK(table->lookup(key) == value);

    if (isPlistForm(fuzzsupport::asText(data, size))) return 0;  // the plist reader's program covers those
    for (const auto& [key, value] : entries) FUZZ_CHECK(fuzzsupport::isUtf8(key) && fuzzsupport::isUtf8(value));

    for (bool braced : {false, true}) {
        const std::string text = asText(entries, braced);
        readsBackAs({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, entries);
        readsBackAs(utf16(text, false), entries);
        readsBackAs(utf16(text, true), entries);
    }
    // As a property list, whose strings end at a NUL (PropertyList.h); a key cut short like that
    // may meet another, and then the later one wins.
    foundation::PlistValue::Dictionary dict;
    StringTable::Entries cut;
    for (const auto& [key, value] : entries) {
        dict.emplace(key, value);
        cut.insert_or_assign(key.substr(0, key.find('\0')), value.substr(0, value.find('\0')));
    }
    for (auto format : {foundation::PlistFormat::Xml, foundation::PlistFormat::Binary}) {
        auto bytes = foundation::serializePropertyList(foundation::PlistValue(dict), format);
        FUZZ_CHECK(bytes);
        readsBackAs(*bytes, cut);
    }
    return 0;
}
