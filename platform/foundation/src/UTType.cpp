#include "foundation/UTType.h"

#include <gio/gio.h>

#include <cctype>
#include <memory>

namespace foundation {
namespace {

// The platform's names for the common types, by the MIME type the database gives. Only names: which
// extension is which type is the database's answer.
struct NamedType {
    const char* identifier;
    const char* mimeType;
};
constexpr NamedType kNamedTypes[] = {
    {"public.mp3", "audio/mpeg"},
    {"public.mpeg-4-audio", "audio/mp4"},
    {"public.aac-audio", "audio/aac"},
    {"com.microsoft.waveform-audio", "audio/x-wav"},
    {"public.aiff-audio", "audio/x-aiff"},
    {"com.apple.coreaudio-format", "audio/x-caf"},
    {"public.mpeg-4", "video/mp4"},
    {"com.apple.quicktime-movie", "video/quicktime"},
    {"public.jpeg", "image/jpeg"},
    {"public.png", "image/png"},
    {"com.compuserve.gif", "image/gif"},
    {"public.tiff", "image/tiff"},
    {"com.microsoft.bmp", "image/bmp"},
    {"public.plain-text", "text/plain"},
    {"public.html", "text/html"},
    {"public.zip-archive", "application/zip"},
    {"com.adobe.pdf", "application/pdf"},
};

constexpr std::string_view kDynamicPrefix = "dyn.";
// A dynamic identifier carries "m:<MIME type>" or "e:<extension>", base32-encoded in lower case (letters
// and digits only, as an identifier may hold).
constexpr char kBase32[] = "abcdefghijklmnopqrstuvwxyz234567";

std::string base32(std::string_view bytes) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 5) {
            out += kBase32[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    if (bits > 0) out += kBase32[(buffer << (5 - bits)) & 31];
    return out;
}

std::optional<std::string> unbase32(std::string_view text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const char* at = std::char_traits<char>::find(kBase32, 32, c);
        if (!at) return std::nullopt;
        buffer = (buffer << 5) | static_cast<unsigned>(at - kBase32);
        bits += 5;
        if (bits >= 8) {
            out += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFreeDeleter>;

// The database's MIME type for a file with this extension; none when it knows none.
std::optional<std::string> mimeTypeForExtension(std::string_view extension) {
    if (extension.empty()) return std::nullopt;
    const std::string name = "file." + std::string(extension);
    gboolean uncertain = FALSE;
    GString type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    if (!type || uncertain || g_content_type_is_unknown(type.get())) return std::nullopt;
    GString mime(g_content_type_get_mime_type(type.get()));
    if (!mime) return std::nullopt;
    return std::string(mime.get());
}

bool lowerCaseEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> UTTypeCreatePreferredIdentifierForTag(std::string_view tagClass, std::string_view tag,
                                                                 std::optional<std::string_view>) {
    if (tagClass != kUTTagClassFilenameExtension) return std::nullopt;
    auto mime = mimeTypeForExtension(tag);
    if (!mime) {
        std::string lower(tag);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return std::string(kDynamicPrefix) + base32("e:" + lower);
    }
    for (const auto& named : kNamedTypes) {
        // Compared by the database, so an alias ("audio/wav") names the same type.
        if (g_content_type_equals(mime->c_str(), named.mimeType)) return std::string(named.identifier);
    }
    return std::string(kDynamicPrefix) + base32("m:" + *mime);
}

std::optional<std::string> UTTypeCopyPreferredTagWithClass(std::string_view identifier, std::string_view tagClass) {
    if (tagClass != kUTTagClassMIMEType) return std::nullopt;
    for (const auto& named : kNamedTypes) {
        if (lowerCaseEqual(identifier, named.identifier)) return std::string(named.mimeType);
    }
    if (!identifier.starts_with(kDynamicPrefix)) return std::nullopt;
    auto carried = unbase32(identifier.substr(kDynamicPrefix.size()));
    if (!carried || !carried->starts_with("m:") || carried->size() == 2) return std::nullopt;
    return carried->substr(2);
}

}  // namespace foundation
