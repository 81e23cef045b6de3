#include "foundation/URLLoading.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace foundation {

namespace {

constexpr int kPollMs = 50;  // how soon a cancelled load notices

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// "type/subtype; charset=UTF-8; other" -> MIME type and charset, both lower case.
void parseContentType(std::string_view header, std::string& mime, std::string& charset) {
    auto pos = header.find(';');
    mime = lower(trim(header.substr(0, pos)));
    charset.clear();
    while (pos != std::string_view::npos) {
        header.remove_prefix(pos + 1);
        pos = header.find(';');
        const std::string_view param = trim(header.substr(0, pos));
        const auto eq = param.find('=');
        if (eq == std::string_view::npos || lower(trim(param.substr(0, eq))) != "charset") continue;
        std::string_view value = trim(param.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        charset = lower(value);
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The forgiving base64 of browsers: ASCII white space is skipped, padding is optional.
std::optional<NSData> decodeBase64(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean.push_back(c);
    if (clean.size() % 4 == 0) {
        for (int i = 0; i < 2 && !clean.empty() && clean.back() == '='; ++i) clean.pop_back();
    }
    if (clean.size() % 4 == 1) return std::nullopt;
    NSData out;
    out.reserve(clean.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : clean) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

URLLoadResult failure(NSURLErrorCode code, const std::string& url, long status = 0) {
    URLLoadResult r;
    r.error = URLError(code, url);
    r.statusCode = status;
    r.URL = url;
    return r;
}

// "data:[<media type>][;base64],<payload>"
URLLoadResult loadDataURL(const std::string& url, const URLLoadLimits& limits) {
    std::string_view rest = std::string_view(url).substr(5);
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) return failure(NSURLErrorBadURL, url);
    std::string_view header = rest.substr(0, comma);
    const std::string_view payload = rest.substr(comma + 1);
    bool base64 = false;
    if (header.size() >= 7 && lower(header.substr(header.size() - 7)) == ";base64") {
        base64 = true;
        header.remove_suffix(7);
    }
    // Percent escapes are decoded first, base64 or not, as browsers do.
    std::string bytes;
    bytes.reserve(payload.size());
    for (std::size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] == '%' && i + 2 < payload.size()) {
            const int hi = hexValue(payload[i + 1]);
            const int lo = hexValue(payload[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(payload[i]);
    }
    URLLoadResult r;
    r.URL = url;
    parseContentType(header.empty() ? std::string_view("text/plain;charset=US-ASCII") : header, r.MIMEType,
                     r.textEncodingName);
    if (r.MIMEType.empty()) r.MIMEType = "text/plain";
    if (base64) {
        auto decoded = decodeBase64(bytes);
        if (!decoded) return failure(NSURLErrorCannotDecodeContentData, url);
        r.data = std::move(*decoded);
    } else {
        r.data = NSData(bytes.begin(), bytes.end());
    }
    if (static_cast<std::int64_t>(r.data->size()) > limits.maxBytes) return failure(NSURLErrorDataLengthExceedsMaximum, url);
    return r;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    NSData body;
    std::int64_t maxBytes = 0;
    bool tooBig = false;
    const std::function<bool()>* cancelled = nullptr;
    bool wasCancelled = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (static_cast<std::int64_t>(t->body.size() + n) > t->maxBytes) {
        t->tooBig = true;
        return 0;  // aborts the transfer
    }
    t->body.insert(t->body.end(), data, data + n);
    return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancelled && *t->cancelled && (*t->cancelled)()) {
        t->wasCancelled = true;
        return 1;
    }
    return 0;
}

NSURLErrorCode codeForCurl(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return NSURLErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return NSURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT: return NSURLErrorCannotConnectToHost;
        case CURLE_TOO_MANY_REDIRECTS: return NSURLErrorHTTPTooManyRedirects;
        case CURLE_UNSUPPORTED_PROTOCOL: return NSURLErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT: return NSURLErrorBadURL;
        case CURLE_FILESIZE_EXCEEDED: return NSURLErrorDataLengthExceedsMaximum;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING: return NSURLErrorNetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY: return NSURLErrorBadServerResponse;
        case CURLE_BAD_CONTENT_ENCODING: return NSURLErrorCannotDecodeContentData;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE: return NSURLErrorSecureConnectionFailed;
        case CURLE_ABORTED_BY_CALLBACK: return NSURLErrorCancelled;
        default: return NSURLErrorUnknown;
    }
}

URLLoadResult loadHTTP(const std::string& url, const URLLoadOptions& options) {
    initCurlOnce();
    const URLLoadLimits& limits = options.limits;
    Transfer t;
    t.maxBytes = std::max<std::int64_t>(0, limits.maxBytes);
    t.cancelled = options.cancelled ? &options.cancelled : nullptr;

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!easy || !multi) {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        return failure(NSURLErrorUnknown, url);
    }
    const long timeoutMs = std::max<long>(1, static_cast<long>(limits.timeout.count()));
    const long connectMs = std::clamp<long>(static_cast<long>(limits.connectTimeout.count()), 1, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, std::max<long>(0, limits.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // A proxy set for the desktop's traffic must not take loads meant for this machine.
    std::string noProxy = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* more = std::getenv(name); more && *more) noProxy += std::string(",") + more;
    }
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kURLLoadUserAgent);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_multi_add_handle(multi, easy);

    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        if (t.cancelled && (*t.cancelled)()) {
            t.wasCancelled = true;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        if (!finished && running == 0) {
            // The handle stopped without reporting; take it as a lost connection.
            result = CURLE_RECV_ERROR;
            break;
        }
        if (!finished) curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    const char* contentType = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
    URLLoadResult r;
    r.statusCode = status;
    r.URL = effective ? effective : url;
    if (contentType) parseContentType(contentType, r.MIMEType, r.textEncodingName);

    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);

    std::optional<NSURLErrorCode> code;
    if (t.wasCancelled) code = NSURLErrorCancelled;
    else if (t.tooBig) code = NSURLErrorDataLengthExceedsMaximum;
    else if (result != CURLE_OK) code = codeForCurl(result);
    else if (status >= 400 && options.failOnHTTPError) code = NSURLErrorBadServerResponse;
    if (code) {
        r.error = URLError(*code, url);
        return r;
    }
    r.data = std::move(t.body);
    return r;
}

}  // namespace

NSError URLError(NSURLErrorCode code, const std::string& url) {
    const char* text = "An unknown error occurred.";
    switch (code) {
        case NSURLErrorCancelled: text = "cancelled"; break;
        case NSURLErrorBadURL: text = "bad URL"; break;
        case NSURLErrorTimedOut: text = "The request timed out."; break;
        case NSURLErrorUnsupportedURL: text = "unsupported URL"; break;
        case NSURLErrorCannotFindHost: text = "A server with the specified hostname could not be found."; break;
        case NSURLErrorCannotConnectToHost: text = "Could not connect to the server."; break;
        case NSURLErrorNetworkConnectionLost: text = "The network connection was lost."; break;
        case NSURLErrorHTTPTooManyRedirects: text = "too many HTTP redirects"; break;
        case NSURLErrorBadServerResponse: text = "The server returned an error."; break;
        case NSURLErrorCannotDecodeContentData: text = "cannot decode raw data"; break;
        case NSURLErrorDataLengthExceedsMaximum: text = "The resource exceeds the maximum size."; break;
        case NSURLErrorSecureConnectionFailed: text = "An SSL error has occurred."; break;
        case NSURLErrorUnknown: break;
    }
    NSError e;
    e.domain = NSURLErrorDomain;
    e.code = code;
    e.localizedDescription = text;
    e.userInfo[NSURLErrorFailingURLStringErrorKey] = url;
    return e;
}

URLLoadResult loadURL(const std::shared_ptr<NSURL>& url, const URLLoadOptions& options) {
    if (!url) return failure(NSURLErrorBadURL, "");
    const std::string absolute = url->absoluteString();
    const std::optional<std::string> scheme = url->scheme();
    if (!scheme) return failure(NSURLErrorBadURL, absolute);
    const std::string s = lower(*scheme);
    if (s == "data") return loadDataURL(absolute, options.limits);
    if (s != "http" && s != "https") return failure(NSURLErrorUnsupportedURL, absolute);
    if (!url->host()) return failure(NSURLErrorBadURL, absolute);
    return loadHTTP(absolute, options);
}

}  // namespace foundation
