#pragma once
// The composer's messages as standard MIME text, built with GMime: multipart/mixed holding the body
// (text/html or text/plain, UTF-8, quoted-printable) and then each attachment in base64 with its
// MIME type and file name. Control characters in the subject and the file names become spaces and GMime
// encodes the rest, so no value (a file name with a line break in it) can end its header and start
// another. Lines end in CRLF.
//
// Thread-safety: buildMimeMessage may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace ui::mime {

struct Attachment {
    const std::vector<std::uint8_t>* data = nullptr;  // not owned; never null
    std::string mimeType;                              // "type/subtype"; application/octet-stream when unusable
    std::string fileName;
};

struct Message {
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    bool isHTML = false;
    std::vector<Attachment> attachments;
    // The Date header, seconds since 1970 (UTC).
    std::int64_t date = 0;
};

std::vector<std::uint8_t> buildMimeMessage(const Message& message);

}  // namespace ui::mime
