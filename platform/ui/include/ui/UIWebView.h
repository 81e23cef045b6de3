#pragma once
// A view that shows a web page: its text and images, laid out as a plain browser flows inline
// content into the view's width (document order, wrapping; see below), scrollable like a scroll view
// (contentOffset is the page point at the view's top left). No script of the page runs, no style
// sheet applies, links are not followed; forms, frames and plug-ins show nothing.
//
// Loading (loadRequest, loadHTMLStringBaseURL):
// - the page is fetched and parsed on a work thread; the view draws it as soon as it has arrived,
//   then fetches its images (at most maxImageLoads distinct addresses, a few at a time) and lays the
//   page out again as each arrives. Only http, https and "data:" addresses load (redirects only to
//   http and https); everything else fails as the phone fails it (NSURLErrorDomain).
// - a page answered with an HTTP error status is shown like any page, as browsers do; a load that
//   gets no page (no answer, refused, time or size limit passed, unsupported address) fails: the view
//   then shows a short note that says why.
// - callbacks come on the main queue, never from inside the call that started the load:
//   webViewDidStartLoad, then either webViewDidFinishLoad (the page and all its images have arrived
//   or failed) or webViewDidFailLoadWithError. A load replaced by a new one ends with a failure of
//   code NSURLErrorCancelled if it had started; stopLoading ends the load without a callback.
// - a page load may take the request's timeout, capped by the limits below (the phone's 60 s by
//   default); each image gets the image limits.
// - the page's text is decoded by its charset (UTF-8, ISO-8859-1 / windows-1252); the page is kept
//   within the parser limits (nesting depth, words, images), beyond which it is cut.
//
// Layout: 8-point margins; words in a 14-point system font (bold for <b>, <strong> and table
// headings, 18-point bold for headings, blue for links); blocks (paragraphs, divisions, list items,
// table rows, ...) start new lines, <br> breaks a line; table cells flow side by side. Images take
// their declared size (width and height attributes or inline style, in points), else their natural
// size once downloaded, else a 24-point placeholder; one declared side takes the other from the
// natural aspect; an image wider than the line is scaled down to fit.
//
// Scripts: stringByEvaluatingJavaScriptFromString answers exactly one script form from the layout,
// "document.elementFromPoint(x, y).src" (x and y in the visible area's coordinates, as the browser's
// elementFromPoint takes them, so the scroll offset is added): the absolute address of the image at
// that point, "" when there is none there, when the point lies outside the view, or when the image
// has no address. Every other script answers "".
//
// Owned through std::shared_ptr; the delegate is held weakly. Main thread only (loads run on work
// threads and come back through the main queue, which REQUIRES an installed main loop).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSError.h"
#include "foundation/NSURLRequest.h"
#include "foundation/URLLoading.h"
#include "ui/UIScrollView.h"

namespace ui {

class UIWebView;

// Every operation is optional.
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual void webViewDidStartLoad(UIWebView& webView) {}
    virtual void webViewDidFinishLoad(UIWebView& webView) {}
    virtual void webViewDidFailLoadWithError(UIWebView& webView, const foundation::NSError& error) {}
};

// Bounds of every web view's loads. Process-wide; tests shorten them.
struct UIWebViewLimits {
    foundation::URLLoadLimits page;    // timeout 60 s, 8 MiB
    foundation::URLLoadLimits image;   // timeout 30 s, 8 MiB each
    std::size_t maxImageLoads = 100;   // distinct image addresses fetched per page
    std::size_t concurrentImageLoads = 4;
    std::int64_t maxImagePixels = std::int64_t{24} << 20;  // decoded images kept per page, in pixels
    std::size_t maxDepth = 512;        // elements open at once in the page
    std::size_t maxWords = 8000;
    std::size_t maxImages = 500;       // images laid out

    static UIWebViewLimits defaults();
};

class UIWebView : public UIScrollView {
public:
    UIWebView();
    explicit UIWebView(CGRect frame);
    ~UIWebView() override;

    static UIWebViewLimits loadLimits();
    static void setLoadLimits(const UIWebViewLimits& limits);
    static void resetLoadLimits();

    std::shared_ptr<UIWebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIWebViewDelegate>& delegate) { delegate_ = delegate; }

    void loadRequest(const foundation::NSURLRequest& request);
    // loadHTMLString:baseURL: — the page's relative addresses are taken from baseURL (none: only
    // absolute addresses load).
    void loadHTMLStringBaseURL(const std::string& html, const std::shared_ptr<foundation::NSURL>& baseURL);
    void stopLoading();
    // From loadRequest until the finish or failure callback (or stopLoading).
    bool isLoading() const { return loading_; }
    // The request of the last loadRequest; none before one, and after loadHTMLStringBaseURL.
    const std::optional<foundation::NSURLRequest>& request() const { return request_; }

    std::string stringByEvaluatingJavaScriptFromString(std::string_view script);

    // What the page shows, for front ends and tests.
    struct PageElement {
        enum class Kind { Text, Image };
        Kind kind = Kind::Text;
        CGRect frame;        // page (content) coordinates
        std::string text;    // Text: one word
        std::string source;  // Image: its absolute address ("" for none)
        bool imageShown = false;  // Image: its picture has arrived and is drawn
    };
    std::vector<PageElement> pageElements() const;
    // The page's <title>, "" when it has none.
    std::string pageTitle() const;
    // Whether the shown page was cut at the parser limits.
    bool pageWasTruncated() const;

    void drawRect(CGRect rect) override;
    void layoutSubviews() override;

    struct Load;
    struct Page;

private:
    void begin(const std::shared_ptr<Load>& load, std::optional<foundation::NSURLRequest> request);
    void endCurrentLoad();
    void pageArrived(const std::shared_ptr<Load>& load, std::shared_ptr<Page> page);
    void imageArrived(const std::shared_ptr<Load>& load, const std::string& source, UIImageRef image,
                      std::optional<CGSize> naturalSize);
    void pageFailed(const std::shared_ptr<Load>& load, const foundation::NSError& error);
    void finish(const std::shared_ptr<Load>& load);
    void relayout();

    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::optional<foundation::NSURLRequest> request_;
    std::shared_ptr<Load> load_;
    std::shared_ptr<Page> page_;
    bool loading_ = false;
};

}  // namespace ui
