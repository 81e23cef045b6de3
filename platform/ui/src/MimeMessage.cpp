#include "MimeMessage.h"

#include <gmime/gmime.h>

#include <mutex>

namespace ui::mime {

namespace {

void initGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference.
template <typename T>
class Ref {
public:
    explicit Ref(T* object) : object_(object) {}
    ~Ref() {
        if (object_) g_object_unref(object_);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return object_; }

private:
    T* object_;
};

// A header value with each run of control characters (line breaks, NUL, escape, DEL) as one space.
// GMime folds and encodes a subject, but a quoted file-name parameter keeps a line break as it is,
// which would end the part's headers; and a NUL would cut the value short.
std::string headerText(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    bool inRun = false;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            if (!inRun) out += ' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

void addRecipients(GMimeMessage* message, GMimeAddressType type, const std::vector<std::string>& recipients) {
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    for (const std::string& recipient : recipients) {
        // What does not parse as an address is left out rather than written as raw header text.
        if (InternetAddressList* parsed = internet_address_list_parse(nullptr, recipient.c_str())) {
            internet_address_list_append(list, parsed);
            g_object_unref(parsed);
        }
    }
}

// A content type that names both a type and a subtype, else application/octet-stream.
GMimeContentType* contentTypeFor(const std::string& mimeType) {
    const auto slash = mimeType.find('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < mimeType.size() &&
        mimeType.find_first_of(";\r\n") == std::string::npos) {
        GMimeContentType* type = g_mime_content_type_parse(nullptr, mimeType.c_str());
        if (type) {
            const char* media = g_mime_content_type_get_media_type(type);
            const char* sub = g_mime_content_type_get_media_subtype(type);
            if (media && *media && sub && *sub) return type;
            g_object_unref(type);
        }
    }
    return g_mime_content_type_new("application", "octet-stream");
}

GMimeObject* bodyPart(const Message& message) {
    GMimeTextPart* text = g_mime_text_part_new_with_subtype(message.isHTML ? "html" : "plain");
    g_mime_text_part_set_text(text, message.body.c_str());
    g_mime_text_part_set_charset(text, "utf-8");
    g_mime_part_set_content_encoding(GMIME_PART(text), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMIME_OBJECT(text);
}

GMimeObject* attachmentPart(const Attachment& attachment) {
    GMimePart* part = g_mime_part_new();
    Ref<GMimeContentType> type(contentTypeFor(attachment.mimeType));
    g_mime_object_set_content_type(GMIME_OBJECT(part), type.get());
    g_mime_object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(part, headerText(attachment.fileName).c_str());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    const std::vector<std::uint8_t>& bytes = *attachment.data;
    // An empty vector may have no buffer at all, which GMime refuses.
    Ref<GMimeStream> stream(bytes.empty() ? g_mime_stream_mem_new()
                                          : g_mime_stream_mem_new_with_buffer(
                                                reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Ref<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    return GMIME_OBJECT(part);
}

}  // namespace

std::vector<std::uint8_t> buildMimeMessage(const Message& message) {
    initGMime();
    Ref<GMimeMessage> mail(g_mime_message_new(TRUE));
    addRecipients(mail.get(), GMIME_ADDRESS_TYPE_TO, message.to);
    addRecipients(mail.get(), GMIME_ADDRESS_TYPE_CC, message.cc);
    addRecipients(mail.get(), GMIME_ADDRESS_TYPE_BCC, message.bcc);
    g_mime_message_set_subject(mail.get(), headerText(message.subject).c_str(), "utf-8");
    if (GDateTime* date = g_date_time_new_from_unix_utc(message.date)) {
        g_mime_message_set_date(mail.get(), date);
        g_date_time_unref(date);
    }

    Ref<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    {
        Ref<GMimeObject> body(bodyPart(message));
        g_mime_multipart_add(mixed.get(), body.get());
    }
    for (const Attachment& attachment : message.attachments) {
        Ref<GMimeObject> part(attachmentPart(attachment));
        g_mime_multipart_add(mixed.get(), part.get());
    }
    g_mime_message_set_mime_part(mail.get(), GMIME_OBJECT(mixed.get()));

    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(mail.get()), options, out.get());
    g_mime_format_options_free(options);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return {array->data, array->data + array->len};
}

}  // namespace ui::mime
