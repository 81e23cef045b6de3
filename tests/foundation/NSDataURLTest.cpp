/*
 * Loads http, data and file addresses through dataWithContentsOfURL and loadURL and checks the
 * bytes, the reported answer or the error. Requests go to a loopback server that answers each path
 * through route(), so a test picks a behaviour by the path it hands to url(). The fixture lowers
 * the process-wide limits and sets the device root, and its destructor undoes both so that later
 * tests start from the defaults. The request test at the end loads nothing and needs no fixture.
 */
#include "foundation/NSDataURL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"
#include "foundation/NSURLRequest.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using foundation::NSData;
using foundation::NSURL;
using Response = testsupport::LoopbackHttpServer::Response;

// The argument passes through std::string, so a zero byte inside a literal would cut the expected
// data short.
NSData bytes(const std::string& s) { return NSData(s.begin(), s.end()); }

class NSDataURLTest : public ::testing::Test {
protected:
    NSDataURLTest() {
        foundation::URLLoadLimits limits;
        // A hanging request has to end by this limit, so it also bounds how long the failure cases
        // take.
        limits.timeout = 400ms;
        limits.connectTimeout = 400ms;
        // The server's large bodies have 5000 bytes and the data and file cases use 1001, one more
        // than allowed.
        limits.maxBytes = 1000;
        foundation::setDataWithContentsOfURLLimits(limits);
        foundation::DeviceRoot::setCurrent(root_.path());
    }
    // This body runs before the members are destroyed, so the device root is cleared while its
    // folder still exists.
    ~NSDataURLTest() override {
        foundation::resetDataWithContentsOfURLLimits();
        foundation::DeviceRoot::clearCurrent();
    }

    // A path without a branch gets a default Response. The server holds this function from its
    // construction on, and being static it needs nothing from the fixture.
    static Response route(const std::string& path) {
        Response r;
        if (path == "/ok") r.body = "payload \x01\x02", r.headers = {"Content-Type: image/png"};
        if (path == "/missing") r.status = 404, r.body = "not here";
        if (path == "/error-page") r.status = 500, r.body = "<p>down</p>", r.headers = {"Content-Type: text/html; Charset=\"ISO-8859-1\""};
        if (path == "/big") r.body = std::string(5000, 'x');
        // With no declared length the size can't be refused from the headers; the limit has to act
        // while the body arrives.
        if (path == "/big-stream") r.body = std::string(5000, 'x'), r.contentLength = false;
        if (path == "/hang") r.kind = Response::Kind::Hang;
        if (path == "/redirect") r.status = 302, r.headers = {"Location: /ok"};
        if (path == "/redirect-file") r.status = 302, r.headers = {"Location: file:///etc/hostname"};
        if (path == "/loop") r.status = 302, r.headers = {"Location: /loop"};
        return r;
    }

    std::shared_ptr<NSURL> url(const std::string& path) const { return NSURL::URLWithString(server_.url(path)); }

    testsupport::TempFolder root_;
    testsupport::LoopbackHttpServer server_{route};
};

TEST_F(NSDataURLTest, DownloadsTheBodyAndFollowsRedirects) {
    EXPECT_EQ(foundation::dataWithContentsOfURL(url("/ok")), bytes("payload \x01\x02"));
    // The Location header is just "/ok", so it must be resolved against the address of the first
    // request.
    EXPECT_EQ(foundation::dataWithContentsOfURL(url("/redirect")), bytes("payload \x01\x02"));
}

// Every failure answers none (and says why in the log) instead of handing on an error page or a part.
TEST_F(NSDataURLTest, FailuresGiveNone) {
    // The capture must exist before the loads, since the message checked at the end is written
    // during one of them.
    foundation::NSLogCapture log;
    const std::pair<const char*, std::shared_ptr<NSURL>> cases[] = {
        {"error status", url("/missing")},
        {"declared too big", url("/big")},
        {"streamed too big", url("/big-stream")},
        {"never answers", url("/hang")},
        {"redirect to a file", url("/redirect-file")},
        {"redirect loop", url("/loop")},
        {"refused", NSURL::URLWithString("http://127.0.0.1:1/x")},
        {"other scheme", NSURL::URLWithString("ftp://127.0.0.1/x")},
        {"nil", nullptr},
        {"relative", NSURL::URLWithString("/just/a/path")},
    };
    for (const auto& [what, u] : cases) EXPECT_EQ(foundation::dataWithContentsOfURL(u), std::nullopt) << what;
    EXPECT_TRUE(log.contains("dataWithContentsOfURL: " + server_.url("/hang") + ": The request timed out."));
}

TEST_F(NSDataURLTest, DataAddressesDecode) {
    // The first text decodes to 8 bytes. In the second, %52 is the letter R, which gives the same
    // base64 text without its padding. A lone "i" carries 6 bits, too few for a byte, so it gives
    // none, while an empty payload gives empty data.
    const std::pair<const char*, std::optional<NSData>> cases[] = {
        {"data:image/png;base64,iVBORw0KGgo=", bytes("\x89PNG\r\n\x1a\n")},
        {"data:image/png;base64,iVBO%52w0KGgo", bytes("\x89PNG\r\n\x1a\n")},  // escapes first, padding optional
        {"data:,a%20b%2Fc", bytes("a b/c")},
        {"data:;base64,", bytes("")},
        {"data:image/png;base64,iVBORw0KGgo*", std::nullopt},
        {"data:image/png;base64,i", std::nullopt},
        {"data:no-comma", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto u = NSURL::URLWithString(text);
        // Malformed data addresses must still parse as URLs, so that the none comes from the load.
        ASSERT_TRUE(u) << text;
        EXPECT_EQ(foundation::dataWithContentsOfURL(u), expected) << text;
    }
    EXPECT_EQ(foundation::dataWithContentsOfURL(NSURL::URLWithString("data:," + std::string(1001, 'x'))), std::nullopt)
        << "the size limit holds for data addresses too";
}

TEST_F(NSDataURLTest, FileAddressesReadTheDeviceUpToTheLimit) {
    std::filesystem::create_directories(root_.path() / "var/tmp");
    std::ofstream(root_.path() / "var/tmp/small.png") << "small";
    std::ofstream(root_.path() / "var/tmp/big.png") << std::string(1001, 'x');
    EXPECT_EQ(foundation::dataWithContentsOfURL(NSURL::fileURLWithPath("/var/tmp/small.png")), bytes("small"));
    EXPECT_EQ(foundation::dataWithContentsOfURL(NSURL::fileURLWithPath("/var/tmp/big.png")), std::nullopt);
    EXPECT_EQ(foundation::dataWithContentsOfURL(NSURL::fileURLWithPath("/var/tmp/none.png")), std::nullopt);
    // A folder exists but has no contents to give, so it ends like the missing file.
    EXPECT_EQ(foundation::dataWithContentsOfURL(NSURL::fileURLWithPath("/var/tmp")), std::nullopt);
}

// The transfer the web view builds on: error pages can be kept, the answer's type is reported, and a
// cancelled load stops while the server still holds it.
TEST_F(NSDataURLTest, LoadKeepsErrorPagesWhenAskedAndReportsTheAnswer) {
    foundation::URLLoadOptions options;
    options.failOnHTTPError = false;
    auto r = foundation::loadURL(url("/error-page"), options);
    // Success here means that a body arrived; the status of 500 is still reported beside it.
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(*r.data, bytes("<p>down</p>"));
    EXPECT_EQ(r.statusCode, 500);
    EXPECT_EQ(r.MIMEType, "text/html");
    // The header spells it Charset="ISO-8859-1": the parameter name matches in any case, the
    // quotes go and the value is lowered.
    EXPECT_EQ(r.textEncodingName, "iso-8859-1");

    r = foundation::loadURL(url("/redirect"));
    // The answer carries the address reached after the redirect, not the one asked for.
    EXPECT_EQ(r.URL, server_.url("/ok"));
    EXPECT_EQ(r.MIMEType, "image/png");

    // Without options an HTTP error becomes an NSError, yet the status code remains readable in
    // the result.
    r = foundation::loadURL(url("/missing"));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain, foundation::NSURLErrorDomain);
    EXPECT_EQ(r.error->code, foundation::NSURLErrorBadServerResponse);
    EXPECT_EQ(r.statusCode, 404);
    EXPECT_EQ(r.error->userInfo.at(foundation::NSURLErrorFailingURLStringErrorKey), server_.url("/missing"));

    r = foundation::loadURL(NSURL::URLWithString("data:text/plain;charset=UTF-8,x"));
    EXPECT_EQ(r.MIMEType, "text/plain");
    EXPECT_EQ(r.textEncodingName, "utf-8");
}

TEST_F(NSDataURLTest, CancelledLoadStops) {
    // Atomic because the canceller thread writes it while the load's callback reads it.
    std::atomic<bool> cancel{false};
    foundation::URLLoadOptions options;  // the default minute: only the cancellation ends it
    options.cancelled = [&] { return cancel.load(); };
    std::thread canceller([&] {
        // Waiting for the request to reach the server makes the cancellation hit a load in
        // progress, not one that has yet to start.
        server_.waitForRequests("/hang", 1, 5s);
        cancel = true;
    });
    auto r = foundation::loadURL(url("/hang"), options);
    canceller.join();
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, foundation::NSURLErrorCancelled);
    // Returning an error isn't enough: the client must also drop its connection.
    EXPECT_TRUE(server_.waitForClosedByClient(1, 5s));
}

TEST(NSURLRequestTest, TimeoutDefaultsToAMinute) {
    auto u = NSURL::URLWithString("http://127.0.0.1/");
    EXPECT_EQ(foundation::NSURLRequest::requestWithURL(u).timeoutInterval(), 60);
    EXPECT_EQ(foundation::NSURLRequest::requestWithURL(u).URL(), u);
    using foundation::NSURLRequestCachePolicy;
    EXPECT_EQ(foundation::NSURLRequest::requestWithURLCachePolicyTimeoutInterval(u, NSURLRequestCachePolicy::UseProtocolCachePolicy, 5)
                  .timeoutInterval(),
              5);
    // A negative interval falls back to the default of 60 instead of being kept.
    EXPECT_EQ(foundation::NSURLRequest::requestWithURLCachePolicyTimeoutInterval(u, NSURLRequestCachePolicy::UseProtocolCachePolicy, -1)
                  .timeoutInterval(),
              60);
}

}  // namespace
