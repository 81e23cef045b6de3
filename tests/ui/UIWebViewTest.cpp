#include "ui/UIWebView.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "UITestSupport.h"
#include "foundation/NSLog.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunLoopUntil.h"

namespace {

using namespace std::chrono_literals;
using namespace ui;
using foundation::NSURL;
using foundation::NSURLRequest;
using Response = testsupport::LoopbackHttpServer::Response;
using Element = UIWebView::PageElement;
using RGBA = graphics::CGImage::RGBA;

std::string png(int width, int height, const UIColorRef& color) {
    graphics::UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), false, 1);
    color->setFill();
    graphics::UIRectFill(CGRectMake(0, 0, width, height));
    const auto data = graphics::UIImagePNGRepresentation(graphics::UIGraphicsGetImageFromCurrentImageContext());
    graphics::UIGraphicsEndImageContext();
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// What the delegate heard, in order.
class Recorder : public UIWebViewDelegate {
public:
    std::vector<std::string> events;
    std::optional<foundation::NSError> error;
    void webViewDidStartLoad(UIWebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const foundation::NSError& e) override {
        events.push_back("fail " + std::to_string(e.code));
        error = e;
    }
    bool ended() const { return !events.empty() && events.back() != "start"; }
};

class UIWebViewTest : public uitest::UITest {
protected:
    UIWebViewTest() {
        auto limits = UIWebViewLimits::defaults();
        limits.page.timeout = 500ms;
        limits.page.maxBytes = 200000;
        limits.image.timeout = 500ms;
        UIWebView::setLoadLimits(limits);
        images_["/red.png"] = png(40, 30, graphics::UIColor::redColor());
        images_["/blue.png"] = png(60, 50, graphics::UIColor::blueColor());
        images_["/green.png"] = png(20, 20, graphics::UIColor::greenColor());
        web->setDelegate(recorder);
    }
    ~UIWebViewTest() override { UIWebView::resetLoadLimits(); }

    Response route(const std::string& path) {
        Response r;
        if (images_.count(path)) r.body = images_.at(path), r.headers = {"Content-Type: image/png"};
        if (pages_.count(path)) r.body = pages_.at(path), r.headers = {"Content-Type: text/html"};
        if (path == "/hang" || path == "/hang.png") r.kind = Response::Kind::Hang;
        if (path == "/error") r.status = 500, r.body = "<p>Server trouble</p>", r.headers = {"Content-Type: text/html"};
        if (path == "/huge") r.body = std::string(300000, 'x');
        if (path == "/huge-stream") r.body = std::string(300000, 'x'), r.contentLength = false;
        if (path == "/moved") r.status = 302, r.headers = {"Location: /dir/page"};
        return r;
    }

    // Runs the main loop until done() holds; false when 10 s of real time pass first.
    bool runUntil(const std::function<bool()>& done) { return testsupport::runLoopUntil(loop_.loop(), done); }

    bool load(const std::string& path) {
        recorder->events.clear();
        web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server_.url(path))));
        return runUntil([&] { return recorder->ended(); });
    }
    bool loadHTML(const std::string& html, const std::string& base = "http://example.invalid/dir/page") {
        recorder->events.clear();
        web->loadHTMLStringBaseURL(html, NSURL::URLWithString(base));
        return runUntil([&] { return recorder->ended(); });
    }

    std::vector<Element> images() const {
        std::vector<Element> out;
        for (auto& e : web->pageElements())
            if (e.kind == Element::Kind::Image) out.push_back(e);
        return out;
    }
    std::string words() const {
        std::string out;
        for (auto& e : web->pageElements())
            if (e.kind == Element::Kind::Text) out += (out.empty() ? "" : " ") + e.text;
        return out;
    }
    std::string at(double x, double y) {
        char script[96];
        std::snprintf(script, sizeof script, "document.elementFromPoint(%f, %f).src", x, y);
        return web->stringByEvaluatingJavaScriptFromString(script);
    }

    std::map<std::string, std::string> images_;
    std::map<std::string, std::string> pages_;
    testsupport::LoopbackHttpServer server_{[this](const std::string& p) { return route(p); }};
    std::shared_ptr<UIWebView> web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 200));
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Images flow in document order at their declared sizes, wrap at the width and share a line's bottom;
// the script answers the image under a point of the visible area, with the address made absolute.
TEST_F(UIWebViewTest, LayoutAndElementFromPoint) {
    ASSERT_TRUE(loadHTML(R"(<title> Covers  of
        Things </title>
        <img src="a.png" width="100" height="50"><img src="/b.png" style="width: 150px; height:80px">
        <img src="http://other.invalid/c.png" width=120 height=40>
        <p>Some <b>bold</b> words</p><img src=" d e.png " width="100" height="300"><img width=10 height=10>)"));
    EXPECT_EQ(web->pageTitle(), "Covers of Things");
    const auto imgs = images();
    ASSERT_EQ(imgs.size(), 5u);
    EXPECT_EQ(imgs[0].frame, CGRectMake(8, 38, 100, 50));
    EXPECT_EQ(imgs[1].frame, CGRectMake(108, 8, 150, 80)) << "no space between adjacent images";
    EXPECT_EQ(imgs[2].frame.origin.x, 8) << "wraps: 8 + 100 + 150 + 4 + 120 > 312";
    EXPECT_EQ(imgs[2].frame.origin.y, 90);
    EXPECT_EQ(words(), "Some bold words");
    EXPECT_EQ(imgs[3].source, "http://example.invalid/dir/d%20e.png");
    EXPECT_EQ(imgs[4].source, "");

    EXPECT_EQ(at(20, 60), "http://example.invalid/dir/a.png");
    EXPECT_EQ(at(200, 10), "http://example.invalid/b.png");
    EXPECT_EQ(at(20, 100), "http://other.invalid/c.png");
    EXPECT_EQ(at(20, 20), "") << "above the first image: nothing";
    EXPECT_EQ(at(300, 60), "") << "beside the images";
    const CGRect firstWord = web->pageElements()[3].frame;
    EXPECT_EQ(at(firstWord.origin.x + 2, firstWord.origin.y + 2), "") << "text gives no address";
    EXPECT_EQ(at(20, 200), "") << "below the visible area";
    EXPECT_EQ(at(-1, 60), "");

    // Scrolled, the same visible point finds what lies further down.
    web->setContentOffset(CGPointMake(0, imgs[3].frame.origin.y));
    EXPECT_EQ(at(20, 10), "http://example.invalid/dir/d%20e.png");
    EXPECT_EQ(web->contentSize().height, imgs[4].frame.origin.y + 10 + 8);

    for (const char* other : {"document.title", "document.elementFromPoint(20, 20, 3).src", "elementFromPoint(20,60).src",
                              "document.elementFromPoint(x, 60).src", "document.elementFromPoint(20, 60).href",
                              "alert(1); document.elementFromPoint(20, 60).src"})
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(other), "") << other;
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(" document.elementFromPoint( 20 ,10 ).src; "),
              "http://example.invalid/dir/d%20e.png");
}

// The text front end lists a page's words and its images with their places in the window, so that an
// image can be tapped without guessing.
TEST_F(UIWebViewTest, TheScreenDumpListsThePagesTextAndImagesWithTheirPlaces) {
    auto screen = std::make_shared<UIViewController>();
    auto window = show(screen);
    web->setFrame(CGRectMake(0, 100, 320, 200));
    screen->view()->addSubview(web);
    ASSERT_TRUE(loadHTML(R"(<title>Results</title><p>Cover art for you</p>
        <img src="/a.png" width="100" height="50"><br><img src="/b.png" width="100" height="400">)"));
    const std::string dump = dumpView(web);
    const CGRect first = web->convertRectToView(images()[0].frame, nullptr);
    char where[64];
    std::snprintf(where, sizeof where, "Image 0 at %.0f %.0f, 100x50", first.origin.x + 50, first.origin.y + 25);
    EXPECT_NE(dump.find("Web page: \"Results\"\n  Text: \"Cover art for you\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(std::string("  ") + where), std::string::npos) << where << "\n" << dump;
    EXPECT_NE(dump.find("http://example.invalid/a.png"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Image 1 at "), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Image 2"), std::string::npos) << dump;
}

TEST_F(UIWebViewTest, WidthChangeFlowsThePageAgain) {
    ASSERT_TRUE(loadHTML(R"(<img src=a width=100 height=20><img src=b width=100 height=20><img src=c width=100 height=20>)"));
    EXPECT_EQ(images()[2].frame.origin, CGPointMake(208, 8));
    web->setFrame(CGRectMake(0, 0, 200, 200));
    EXPECT_EQ(images()[1].frame.origin, CGPointMake(8, 30));
    EXPECT_EQ(images()[2].frame.origin, CGPointMake(8, 52));
}

// Over HTTP: callbacks come later on the main queue, start then finish once the images have arrived;
// an image without a declared size takes its natural one, addresses are taken from the page after
// redirects, and "data:" images show.
TEST_F(UIWebViewTest, LoadsThePageThenItsImages) {
    const std::string dataImage = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    pages_["/dir/page"] = "<img src=../red.png><img src=/blue.png width=30><img src=\"" + dataImage +
                          "\" width=5 height=5><img src=missing.png width=9 height=9>";
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server_.url("/moved"))));
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(recorder->events.empty()) << "nothing is reported from inside loadRequest";
    ASSERT_TRUE(runUntil([&] { return recorder->ended(); }));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->request()->URL()->absoluteString(), server_.url("/moved"));
    const auto imgs = images();
    ASSERT_EQ(imgs.size(), 4u);
    EXPECT_EQ(imgs[0].source, server_.url("/red.png"));
    EXPECT_EQ(imgs[0].frame.size, CGSizeMake(40, 30)) << "natural size";
    EXPECT_EQ(imgs[1].frame.size, CGSizeMake(30, 25)) << "one side declared: the other from the aspect";
    EXPECT_TRUE(imgs[0].imageShown && imgs[1].imageShown && imgs[2].imageShown);
    EXPECT_FALSE(imgs[3].imageShown) << "a 404 image stays a placeholder";
    EXPECT_EQ(at(imgs[2].frame.origin.x + 1, imgs[2].frame.origin.y + 1), dataImage);
    EXPECT_EQ(server_.requests("/red.png"), 1);

    // Drawn: the red image where the layout put it.
    graphics::UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, 200), false, 1);
    web->layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
    auto rendered = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->CGImage()->colorAt(20, 20), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(rendered->CGImage()->colorAt(300, 190), (RGBA{255, 255, 255, 255}));
}

// A page that never answers, refuses, is too big, or has an address the view cannot load fails within
// the limit with the phone's error code and shows why; an error status is a page like any other. The
// view takes the next load afterwards.
TEST_F(UIWebViewTest, FailuresEndTheLoadAndLeaveTheViewUsable) {
    const std::pair<std::string, long> cases[] = {
        {server_.url("/hang"), foundation::NSURLErrorTimedOut},
        {"http://127.0.0.1:1/", foundation::NSURLErrorCannotConnectToHost},
        {server_.url("/huge"), foundation::NSURLErrorDataLengthExceedsMaximum},
        {server_.url("/huge-stream"), foundation::NSURLErrorDataLengthExceedsMaximum},
        {"ftp://127.0.0.1/x", foundation::NSURLErrorUnsupportedURL},
        {"", foundation::NSURLErrorBadURL},
    };
    for (const auto& [address, code] : cases) {
        recorder->events.clear();
        web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(address)));
        ASSERT_TRUE(runUntil([&] { return recorder->ended(); })) << address;
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "fail " + std::to_string(code)})) << address;
        EXPECT_FALSE(web->isLoading());
        EXPECT_EQ(words().rfind("The page could not be loaded.", 0), 0u) << address << ": " << words();
    }
    ASSERT_TRUE(load("/error"));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(words(), "Server trouble");
}

// Bodies that are no proper page still give a page and end the load: binary bytes, invalid UTF-8, a
// Latin-1 page, an unclosed tag, an image answered as the page, plain text.
TEST_F(UIWebViewTest, BrokenAndOddBodiesShowWhatTheyCan) {
    std::string binary;
    for (int i = 0; i < 4000; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
    pages_["/binary"] = binary;
    pages_["/bad-utf8"] = "caf\xC3 \xFF\xFEok \xE2\x82\xAC";
    pages_["/unclosed"] = "<p>one <img src=red.png width=3 height=3 <b";
    ASSERT_TRUE(load("/binary"));
    EXPECT_EQ(recorder->events.back(), "finish");
    ASSERT_TRUE(load("/bad-utf8"));
    EXPECT_EQ(words(), "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBDok \xE2\x82\xAC");
    ASSERT_TRUE(load("/unclosed"));
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(words(), "one");

    ASSERT_TRUE(load("/blue.png"));
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images()[0].frame.size, CGSizeMake(60, 50));
    EXPECT_TRUE(images()[0].imageShown);
}

TEST_F(UIWebViewTest, CharsetsAreDecoded) {
    const std::pair<std::string, std::string> cases[] = {
        {"<meta charset=\"iso-8859-1\"><p>caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\"><p>\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"<meta charset=utf-8><p>caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& [body, text] : cases) {
        pages_["/charset"] = body;
        ASSERT_TRUE(load("/charset"));
        EXPECT_EQ(words(), text) << body;
    }
}

// Nesting tens of thousands deep makes HTML parsing slow down with the square of the depth (minutes
// and gigabytes for these pages); the view cuts such a page at a bounded depth and shows the rest.
TEST_F(UIWebViewTest, DeeplyNestedPagesAreCut) {
    std::string tables, reopened, divs, lists;
    for (int i = 0; i < 20000; ++i) {
        tables += "<table><tr><td>x";
        reopened += "<div><b class=c" + std::to_string(i) + "></div>x";
        divs += "<div/>";
        lists += "<li><ul>";
    }
    for (const std::string* page : {&tables, &reopened, &divs, &lists}) {
        ASSERT_TRUE(loadHTML(*page));
        EXPECT_EQ(recorder->events.back(), "finish");
        EXPECT_TRUE(web->pageWasTruncated());
    }
    // Markup that nests deeper than it looks: misnested formatting moves the blocks it holds, an
    // unquoted value takes the "/" of "/>", a quote inside a name opens no value, an empty comment ends
    // at once, HTML ends SVG (and SVG has no raw text), some ends are implied only in context, and an
    // end tag whose element an earlier tag already ended (or one beyond a boundary) closes nothing.
    const std::pair<std::string, std::string> deceptive[] = {
        {"", "<b><div></b>"},          {"", "<a><p></a>"},          {"<svg>", "<path d=x/>"},
        {"<svg><p>", "<div/>"},        {"<svg><style>", "<div>"},   {"<div><svg></div>", "<div/>"},
        {"<svg>", "<input>"},          {"<a title=x\"y>", "<div>"}, {"<!-->", "<div>"},
        {"<!-- x --!>", "<div>"},      {"", "<option><rb>"},        {"", "<optgroup>"},
        {"", "<rb>"},                  {"", "<dd><li>"},            {"", "<div><object></div>"},
        {"", "<span><div></span>"},    {"", "<a><a></a><y></a>"},   {"", "<button><button></button><y></button>"},
        {"", "<h1><h2></h2><y></h1>"}, {"", "<form><y></form>"},
    };
    for (const auto& [head, repeated] : deceptive) {
        std::string page = head;
        for (int i = 0; i < 2000; ++i) page += repeated;
        ASSERT_TRUE(loadHTML(page)) << head << repeated;
        EXPECT_TRUE(web->pageWasTruncated()) << head << repeated;
    }
    // Ordinary pages are not cut: many siblings, implied ends, closed elements, inline SVG.
    std::string flat = "<svg><style>.a { fill: red }</style>";
    for (int i = 0; i < 2000; ++i) flat += "<path d=\"x\"/><circle r=1 />";
    flat += "</svg><ul>";
    for (int i = 0; i < 1000; ++i) flat += "<li><p>item <b>bold</b><div>d</div><td>t";
    for (int i = 0; i < 1000; ++i) flat += "<table><tr><td>cell<td><span>x</table>";
    ASSERT_TRUE(loadHTML(flat + "</ul><p>end"));
    EXPECT_FALSE(web->pageWasTruncated());
    EXPECT_EQ(web->pageElements().back().text, "end");
}

// A new load replaces the open one, which ends as cancelled; the server sees the connection closed.
// stopLoading and the view's end stop loads without further callbacks.
TEST_F(UIWebViewTest, ReplacedStoppedAndAbandonedLoads) {
    auto limits = UIWebView::loadLimits();
    limits.page.timeout = 60s;
    limits.image.timeout = 60s;
    UIWebView::setLoadLimits(limits);
    pages_["/ok"] = "<p>fine";
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server_.url("/hang"))));
    ASSERT_TRUE(server_.waitForRequests("/hang", 1, 5s));
    ASSERT_TRUE(runUntil([&] { return !recorder->events.empty(); }));
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server_.url("/ok"))));
    ASSERT_TRUE(runUntil([&] { return recorder->events.size() == 4; }));
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"start", "fail " + std::to_string(foundation::NSURLErrorCancelled), "start", "finish"}));
    EXPECT_TRUE(server_.waitForClosedByClient(1, 5s));

    recorder->events.clear();
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server_.url("/hang"))));
    web->stopLoading();
    loop_.runUntilIdle();
    EXPECT_FALSE(web->isLoading());
    EXPECT_TRUE(recorder->events.empty());

    // An image that never arrives keeps the load open until the view goes.
    pages_["/slow-image"] = "<img src=hang.png>";
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server_.url("/slow-image"))));
    ASSERT_TRUE(runUntil([&] { return images().size() == 1; }));
    ASSERT_TRUE(server_.waitForRequests("/hang.png", 1, 5s));
    loop_.runUntilIdle();
    EXPECT_TRUE(web->isLoading());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start"}));
    const int closed = server_.closedByClient();
    web.reset();
    EXPECT_TRUE(server_.waitForClosedByClient(closed + 1, 5s));
}

// Image fetching is bounded: a few distinct addresses per page, and a pixel budget past which pictures
// are not kept (their size still lays the page out).
TEST_F(UIWebViewTest, ImageLoadsAreBounded) {
    auto limits = UIWebView::loadLimits();
    limits.maxImageLoads = 2;
    limits.maxImagePixels = 40 * 30 + 100;
    UIWebView::setLoadLimits(limits);
    pages_["/three"] = "<img src=red.png><img src=red.png><img src=blue.png><img src=green.png>";
    ASSERT_TRUE(load("/three"));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(server_.requests("/red.png"), 1);
    EXPECT_EQ(server_.requests("/blue.png"), 1);
    EXPECT_EQ(server_.requests("/green.png"), 0);
    const auto imgs = images();
    EXPECT_TRUE(imgs[0].imageShown && imgs[1].imageShown);
    EXPECT_FALSE(imgs[2].imageShown) << "over the pixel budget";
    EXPECT_EQ(imgs[2].frame.size, CGSizeMake(60, 50));
    EXPECT_EQ(imgs[3].frame.size, CGSizeMake(24, 24)) << "not fetched: a placeholder";
}

}  // namespace
