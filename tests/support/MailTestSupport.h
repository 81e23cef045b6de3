#pragma once
// A written mail message as Python's email package reads it (the standard library's parser, strict
// policy), for the tests of the mail composer and of what mails files through it.
//
//   const mailtest::ParsedMail mail = mailtest::parseMail(hostPath);
//   EXPECT_TRUE(mail.parsed); EXPECT_EQ(mail.attachments.size(), 1u);

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace mailtest {

namespace fs = std::filesystem;

struct ParsedAttachment {
    std::string fileName;
    std::string mimeType;
    std::string bytes;
};

struct ParsedMail {
    bool parsed = false;             // Python read the message without an error
    std::string contentType;         // of the message itself ("multipart/mixed")
    std::vector<std::string> headerNames;  // the message's top-level headers, in order
    std::string to, cc, bcc, subject;  // decoded
    std::string bodyType;            // "text/html" or "text/plain"
    std::string body;                // decoded
    std::vector<ParsedAttachment> attachments;
    std::string defects;             // the parser's complaints, one a line; empty when none
};

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline ParsedMail parseMail(const fs::path& message) {
    testsupport::TempFolder out;
    const fs::path script = out.path() / "mail.py";
    std::ofstream(script) << R"PY(
import email, email.policy, os, sys
out = sys.argv[2]
def put(name, text):
    open(os.path.join(out, name), 'wb').write(text if isinstance(text, bytes) else text.encode('utf-8', 'surrogateescape'))
with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=email.policy.strict)
put('content-type', msg.get_content_type())
put('headers', '\n'.join(msg.keys()))
for key in ('To', 'Cc', 'Bcc', 'Subject'):
    put(key, str(msg.get(key, '')))
body = msg.get_body(preferencelist=('html', 'plain'))
put('body-type', body.get_content_type() if body is not None else '')
put('body', body.get_content() if body is not None else '')
defects = [str(d) for part in msg.walk() for d in part.defects]
put('defects', '\n'.join(defects))
n = 0
for part in msg.iter_attachments():
    put('name-%d' % n, part.get_filename() or '')
    put('type-%d' % n, part.get_content_type())
    put('data-%d' % n, part.get_payload(decode=True) or b'')
    n += 1
put('count', str(n))
)PY";
    const std::string command =
        "python3 '" + script.string() + "' '" + message.string() + "' '" + out.path().string() + "' 2>&1";
    std::string errors;
    FILE* p = ::popen(command.c_str(), "r");
    ParsedMail mail;
    if (!p) return mail;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) errors.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_EQ(status, 0) << "Python's email package rejects " << message << ": " << errors;
    if (status != 0) return mail;
    mail.parsed = true;
    const fs::path dir = out.path();
    mail.contentType = readAll(dir / "content-type");
    std::istringstream names(readAll(dir / "headers"));
    for (std::string line; std::getline(names, line);) mail.headerNames.push_back(line);
    mail.to = readAll(dir / "To");
    mail.cc = readAll(dir / "Cc");
    mail.bcc = readAll(dir / "Bcc");
    mail.subject = readAll(dir / "Subject");
    mail.bodyType = readAll(dir / "body-type");
    mail.body = readAll(dir / "body");
    mail.defects = readAll(dir / "defects");
    const int count = std::stoi(readAll(dir / "count"));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        mail.attachments.push_back(
            {readAll(dir / ("name-" + n)), readAll(dir / ("type-" + n)), readAll(dir / ("data-" + n))});
    }
    return mail;
}

}  // namespace mailtest
