#pragma once
// One blocking download of a web address, bounded in time and size: the system's one HTTP client,
// under dataWithContentsOfURL (NSDataURL.h), the web view's page and image loads and the image
// download component (kit/WebImageManager.h).
//
// - http and https go over the network (libcurl), following redirects to http and https only; "data:"
//   addresses are decoded in place (base64 or percent-encoded). Every other scheme fails with
//   NSURLErrorUnsupportedURL, a nil or relative URL with NSURLErrorBadURL.
// - One policy for every load: the phone browser's user agent (kURLLoadUserAgent), every content
//   encoding libcurl can decode offered, the proxy of the environment (http_proxy, https_proxy) except
//   for the loopback addresses, which are always reached directly.
// - The time limit covers the whole transfer (the phone's 60 s is a limit on silence; a limit on the
//   whole keeps a server that trickles bytes from holding a load for ever). The size limit covers the
//   body after decompression, so a compressed bomb stops at the limit too.
// - An answer with an HTTP error status (400 and above) is a failure only when the options say so;
//   a browser shows such a page, a plain data download does not want it.
// - cancelled, when given, is asked at least every 50 ms while the transfer waits; once it answers
//   true the transfer stops with NSURLErrorCancelled.
//
// Thread-safety: safe from any thread; many loads may run at once. Blocking: call it off the main
// thread unless the caller means to wait (dataWithContentsOfURL does).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/NSData.h"
#include "foundation/NSError.h"
#include "foundation/NSURL.h"

namespace foundation {

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

// The codes of NSURLErrorDomain that loads report, numbered as on the phone.
enum NSURLErrorCode : long {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorCannotDecodeContentData = -1016,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorSecureConnectionFailed = -1200,
};

inline constexpr const char* kURLLoadUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS like Mac OS X) AppleWebKit (KHTML, like Gecko) Mobile";

struct URLLoadLimits {
    std::chrono::milliseconds timeout{60000};         // the whole transfer
    std::chrono::milliseconds connectTimeout{15000};  // taken as at most timeout
    std::int64_t maxBytes = std::int64_t{8} << 20;    // the body, decoded
    long maxRedirects = 10;
};

struct URLLoadOptions {
    URLLoadLimits limits;
    // Whether an answer with a status of 400 or more fails (NSURLErrorBadServerResponse).
    bool failOnHTTPError = true;
    // Asked while the transfer waits; empty: never cancelled.
    std::function<bool()> cancelled;
};

struct URLLoadResult {
    std::optional<NSData> data;     // the body; none exactly when error is set
    std::optional<NSError> error;   // NSURLErrorDomain, with the address under NSErrorFailingURLStringKey
    long statusCode = 0;            // the HTTP status; 0 for "data:" and for failures before an answer
    std::string URL;                // the address that answered, after redirects
    std::string MIMEType;           // lower case, without parameters; "" when the answer named none
    std::string textEncodingName;   // the charset parameter, lower case; "" when none

    bool succeeded() const { return data.has_value(); }
};

URLLoadResult loadURL(const std::shared_ptr<NSURL>& url, const URLLoadOptions& options = {});

// An NSURLErrorDomain error for url with the phone's wording of code.
NSError URLError(NSURLErrorCode code, const std::string& url);

}  // namespace foundation
