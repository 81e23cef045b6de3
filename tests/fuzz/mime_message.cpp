// The mail composer's MIME writer: the input names an attachment (its file name, which is also the
// subject and a recipient, its MIME type and its size and bytes), the writer builds the message, and
// GMime's parser reads it back. Input: two bytes of size (little-endian, times 4), a byte choosing the
// MIME type, then the file name, then after the first "\xff\xfe" the seed of the attachment's bytes.
// Checked (MimeMessage.h): the message always parses; it is multipart/mixed with the body first and
// exactly one attachment after it, whose decoded bytes, MIME type and file name are those given; and
// no value starts a header of its own (the message's headers are only those the writer writes).

#include <gmime/gmime.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "MimeMessage.h"

namespace {

// The MIME types offered; the last entries are malformed on purpose.
const char* const kTypes[] = {"audio/mpeg", "application/zip", "image/png", "text/plain", "audio/mp4",
                              "",           "bogus",           "/x",        "a/",         "a/b; name=\"\r\nX-Injected: 1\""};

// The text as a header shows it: each run of control characters one space.
std::string asHeader(std::string_view s) {
    std::string out;
    bool inRun = false;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        const bool control = b < 0x20 || b == 0x7f;
        if (control && !inRun) out += ' ';
        if (!control) out += c;
        inRun = control;
    }
    return out;
}

// The text without its spaces. A subject's spaces do not survive exactly: those at either end are not
// part of the value, and GMime folds a word longer than a line by a line break, which reads back as a
// space or a tab.
std::string withoutSpaces(std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\t'; });
    return s;
}

// An unstructured header's raw value decoded as RFC 2047 says: folds undone, each encoded word
// ("=?UTF-8?B?...?=" or "?Q?") decoded on its own, the space between two encoded words dropped. Written
// here because GMime's own decoder joins adjacent base64 words before decoding them, which loses the
// text after a padded word ("=?UTF-8?B?SiEgw6k=?= =?UTF-8?B?IOKQlA==?=" reads as "J! é").
std::string decodedHeader(std::string_view raw) {
    std::string unfolded;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            ++i;
        } else if (raw[i] != '\n') {
            unfolded += raw[i];
        }
    }
    std::string out;
    std::string pendingSpace;
    bool afterWord = false;
    std::size_t i = 0;
    while (i < unfolded.size()) {
        const std::string_view rest = std::string_view(unfolded).substr(i);
        if (rest.starts_with("=?")) {
            const auto q1 = rest.find('?', 2);
            const auto q2 = q1 == std::string_view::npos ? q1 : rest.find('?', q1 + 1);
            const auto end = q2 == std::string_view::npos ? q2 : rest.find("?=", q2 + 1);
            if (end != std::string_view::npos) {
                const char encoding = static_cast<char>(g_ascii_toupper(rest[q1 + 1]));
                const std::string text(rest.substr(q2 + 1, end - q2 - 1));
                std::string word;
                if (encoding == 'B') {
                    gsize n = 0;
                    guchar* bytes = g_base64_decode(text.c_str(), &n);
                    word.assign(reinterpret_cast<const char*>(bytes), n);
                    g_free(bytes);
                } else {
                    for (std::size_t k = 0; k < text.size(); ++k) {
                        if (text[k] == '_') {
                            word += ' ';
                        } else if (text[k] == '=' && k + 2 < text.size()) {
                            word += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
                            k += 2;
                        } else {
                            word += text[k];
                        }
                    }
                }
                if (!afterWord) out += pendingSpace;
                pendingSpace.clear();
                out += word;
                afterWord = true;
                i += end + 2;
                continue;
            }
        }
        if (unfolded[i] == ' ' || unfolded[i] == '\t') {
            pendingSpace += unfolded[i];
        } else {
            out += pendingSpace;
            pendingSpace.clear();
            out += unfolded[i];
            afterWord = false;
        }
        ++i;
    }
    return out + pendingSpace;
}

bool wellFormedType(std::string_view type) {
    const auto slash = type.find('/');
    return slash != std::string_view::npos && slash > 0 && slash + 1 < type.size() &&
           type.find_first_of(";\r\n") == std::string_view::npos;
}

std::string decoded(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    FUZZ_CHECK(content != nullptr);
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    std::string text(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(out);
    return text;
}

}  // namespace

// A GMime warning or critical (a refused argument) is a fault of the writer: it stops the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t attachmentSize = (std::size_t{data[0]} | std::size_t{data[1]} << 8) * 4;
    const char* type = kTypes[data[2] % std::size(kTypes)];
    const std::string_view rest = fuzzsupport::asText(data + 3, size - 3);
    const auto split = rest.find("\xff\xfe");
    const std::string name(rest.substr(0, split));
    const std::string_view seed = split == std::string_view::npos ? std::string_view() : rest.substr(split + 2);

    std::vector<std::uint8_t> bytes(attachmentSize);
    // The seed, then again with each repetition changed, so that a short input gives large attachments.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = seed.empty() ? static_cast<std::uint8_t>(i * 131 >> 3)
                                : static_cast<std::uint8_t>(static_cast<std::uint8_t>(seed[i % seed.size()]) ^
                                                            (i / seed.size() * 131));
    }

    ui::mime::Message message;
    message.to = {name};
    message.subject = name;
    message.body = "<p>File sent</p>";
    message.isHTML = true;
    message.date = 1700000000;
    message.attachments.push_back({&bytes, type, name});
    const std::vector<std::uint8_t> written = ui::mime::buildMimeMessage(message);

    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(written.data()), written.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    FUZZ_CHECK(parsed != nullptr);

    // Only the writer's own headers, each once.
    static const std::set<std::string> kHeaders = {"Date", "Subject", "MIME-Version", "Content-Type", "To"};
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(parsed));
    std::set<std::string> seen;
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
        const std::string header = g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i));
        FUZZ_CHECK(kHeaders.count(header) == 1);
        FUZZ_CHECK(seen.insert(header).second);
    }
    // A name that holds "=?" may itself read as an encoded word, which GMime writes as it stands.
    if (fuzzsupport::isUtf8(name) && name.find("=?") == std::string::npos) {
        GMimeHeader* header = g_mime_header_list_get_header(headers, "Subject");
        FUZZ_CHECK(header != nullptr);
        const char* subject = g_mime_header_get_raw_value(header);
        FUZZ_CHECK(subject != nullptr);
        FUZZ_CHECK(withoutSpaces(asHeader(name)) == withoutSpaces(decodedHeader(subject)));
    }

    GMimeObject* top = g_mime_message_get_mime_part(parsed);
    FUZZ_CHECK(top != nullptr && GMIME_IS_MULTIPART(top));
    FUZZ_CHECK(g_mime_content_type_is_type(g_mime_object_get_content_type(top), "multipart", "mixed"));
    GMimeMultipart* mixed = GMIME_MULTIPART(top);
    FUZZ_CHECK(g_mime_multipart_get_count(mixed) == 2);
    GMimeObject* body = g_mime_multipart_get_part(mixed, 0);
    FUZZ_CHECK(GMIME_IS_TEXT_PART(body));
    FUZZ_CHECK(g_mime_content_type_is_type(g_mime_object_get_content_type(body), "text", "html"));
    FUZZ_CHECK(!g_mime_part_is_attachment(GMIME_PART(body)));

    GMimeObject* second = g_mime_multipart_get_part(mixed, 1);
    FUZZ_CHECK(GMIME_IS_PART(second) && !GMIME_IS_MULTIPART(second));
    GMimePart* attachment = GMIME_PART(second);
    FUZZ_CHECK(g_mime_part_is_attachment(attachment));
    FUZZ_CHECK(g_mime_part_get_content_encoding(attachment) == GMIME_CONTENT_ENCODING_BASE64);
    FUZZ_CHECK(decoded(attachment) == std::string(bytes.begin(), bytes.end()));
    char* parsedType = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(second));
    const std::string wantType = wellFormedType(type) ? type : "application/octet-stream";
    FUZZ_CHECK(g_ascii_strcasecmp(parsedType, wantType.c_str()) == 0);
    g_free(parsedType);
    if (fuzzsupport::isUtf8(name)) {
        const char* fileName = g_mime_part_get_filename(attachment);
        FUZZ_CHECK(asHeader(name) == (fileName ? fileName : ""));
    }

    g_object_unref(parsed);
    g_object_unref(parser);
    g_object_unref(stream);
    return 0;
}
