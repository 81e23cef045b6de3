/*
 * Loads a page from a request or an HTML string, lays it out, fetches its pictures and draws the
 * result in a scroll view. Network access, parsing and image decoding run on background queues;
 * page_, load_ and the delegate calls stay on the main queue. Every load has its own Load object,
 * and a block coming back to the main queue acts only if load_ still points to that object, which
 * is how results of a replaced or stopped load are dropped. The normal path is begin, pageArrived,
 * one imageArrived per fetched picture, then finish; pageFailed ends a load whose page could not
 * be fetched.
 */
#include "ui/UIWebView.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "Draw.h"
#include "WebPage.h"
#include "WebPageLayout.h"
#include "dispatch/Dispatch.h"
#include "graphics/CGImage.h"
#include "graphics/NSStringDrawing.h"
#include "graphics/UIImage.h"

namespace ui {

using foundation::NSError;
using foundation::NSURL;

namespace {

std::mutex limitsMutex;  // guards currentLimits
UIWebViewLimits currentLimits = UIWebViewLimits::defaults();

std::string lower(std::string_view s) {
    std::string out(s);
    // The unsigned char matters: tolower is undefined for negative values, which a plain char
    // above 127 may be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isLoadableImageSource(const std::string& source) {
    auto url = NSURL::URLWithString(source);
    // A relative address has no scheme and is refused. The scheme is compared in lower case, so
    // "HTTPS" passes.
    if (!url || !url->scheme()) return false;
    const std::string scheme = lower(*url->scheme());
    return scheme == "http" || scheme == "https" || scheme == "data";
}

web::PageLimits parserLimits(const UIWebViewLimits& l) {
    web::PageLimits p;
    p.maxDepth = l.maxDepth;
    p.maxWords = l.maxWords;
    p.maxImages = l.maxImages;
    return p;
}

// Also drops trailing semicolons. The result points into the caller's text and must not outlive
// it.
std::string_view trimScript(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && (space(s.back()) || s.back() == ';')) s.remove_suffix(1);
    return s;
}

std::optional<double> number(std::string_view s) {
    s = trimScript(s);
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text has to be a number: "10.5" passes, "12px" stops early and is refused.
    // isfinite turns away "inf" and "nan", which from_chars accepts.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "document.elementFromPoint(x, y).src" -> (x, y).
std::optional<CGPoint> elementFromPointSource(std::string_view script) {
    constexpr std::string_view head = "document.elementFromPoint(";
    constexpr std::string_view tail = ").src";
    script = trimScript(script);
    // The size test keeps the length subtraction below from wrapping around.
    if (!script.starts_with(head) || !script.ends_with(tail) || script.size() < head.size() + tail.size()) return std::nullopt;
    const std::string_view args = script.substr(head.size(), script.size() - head.size() - tail.size());
    const auto comma = args.find(',');
    // Exactly one comma is accepted. "document.elementFromPoint(12, 34).src;" loses its semicolon,
    // leaves "12, 34" and gives the point (12, 34).
    if (comma == std::string_view::npos || args.find(',', comma + 1) != std::string_view::npos) return std::nullopt;
    const auto x = number(args.substr(0, comma));
    const auto y = number(args.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return CGPoint{*x, *y};
}

}  // namespace

UIWebViewLimits UIWebViewLimits::defaults() {
    UIWebViewLimits l;
    l.page.timeout = std::chrono::milliseconds(60000);
    l.page.connectTimeout = std::chrono::milliseconds(15000);
    // 8 shifted left by 20 bits is 8,388,608 bytes, or 8 MiB.
    l.page.maxBytes = std::int64_t{8} << 20;
    l.image.timeout = std::chrono::milliseconds(30000);
    l.image.connectTimeout = std::chrono::milliseconds(10000);
    l.image.maxBytes = std::int64_t{8} << 20;
    return l;
}

// One load: what its work threads share with the view. The view drops it when the load ends or is
// replaced; work threads see `cancelled` and stop.
struct UIWebView::Load {
    explicit Load(UIWebViewLimits l) : limits(l) {}
    // A copy taken when the load begins, so setLoadLimits affects later loads and work threads can
    // read it without a lock.
    const UIWebViewLimits limits;
    std::atomic<bool> cancelled{false};
    std::atomic<std::int64_t> pixels{0};  // decoded image pixels kept so far
    std::mutex mutex;                     // guards pendingImages
    std::deque<std::string> pendingImages;
    // Main thread only.
    bool started = false;
    // Counts down in imageArrived; the load is finished when it reaches 0.
    std::size_t imagesOutstanding = 0;
};

struct UIWebView::Page {
    explicit Page(web::PageDocument doc) : layout(std::move(doc)) {}
    // An image can be null while its natural size is known: the picture was over the pixel budget
    // but still takes its proper space.
    struct Image {
        UIImageRef image;
        std::optional<CGSize> natural;
    };
    web::PageLayout layout;
    std::unordered_map<std::string, Image> images;  // by source, once arrived (or failed)
};

UIWebViewLimits UIWebView::loadLimits() {
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

void UIWebView::setLoadLimits(const UIWebViewLimits& limits) {
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

void UIWebView::resetLoadLimits() { setLoadLimits(UIWebViewLimits::defaults()); }

UIWebView::UIWebView() : UIWebView(CGRectZero) {}

UIWebView::UIWebView(CGRect frame) : UIScrollView(frame) {
    setBackgroundColor(graphics::UIColor::whiteColor());
    setClipsToBounds(true);
}

UIWebView::~UIWebView() {
    // Work threads share the Load and hold the view weakly, so setting the flag is enough to make
    // them stop.
    if (load_) load_->cancelled = true;
}

void UIWebView::endCurrentLoad() {
    if (!load_) return;
    // Moving the pointer out empties load_, so blocks already queued for this load find a mismatch
    // and do nothing.
    auto old = std::move(load_);
    old->cancelled = true;
    if (old->started && loading_) {
        std::weak_ptr<UIWebView> weak = self<UIWebView>();
        // Posted rather than called directly, so the delegate is not entered in the middle of
        // begin. The address is captured now because begin is about to replace request_.
        dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [weak, url = request_ ? request_->URL() : nullptr] {
            auto view = weak.lock();
            if (!view) return;
            if (auto d = view->delegate())
                d->webViewDidFailLoadWithError(*view, foundation::URLError(foundation::NSURLErrorCancelled,
                                                                           url ? url->absoluteString() : std::string()));
        });
    }
    loading_ = false;
}

void UIWebView::begin(const std::shared_ptr<Load>& load, std::optional<foundation::NSURLRequest> request) {
    endCurrentLoad();
    load_ = load;
    loading_ = true;
    request_ = std::move(request);
    std::weak_ptr<UIWebView> weak = self<UIWebView>();
    // begin queues this before its callers start their background work, so on the serial main
    // queue the start is reported ahead of any result. The cancellation of an earlier load was
    // queued before it in turn.
    dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [weak, load] {
        auto view = weak.lock();
        if (!view || view->load_ != load) return;
        load->started = true;
        if (auto d = view->delegate()) d->webViewDidStartLoad(*view);
    });
}

void UIWebView::loadRequest(const foundation::NSURLRequest& request) {
    auto load = std::make_shared<Load>(loadLimits());
    begin(load, request);
    foundation::URLLoadOptions options;
    options.limits = load->limits.page;
    const auto requested = std::chrono::milliseconds(static_cast<std::int64_t>(request.timeoutInterval() * 1000));
    // The request may shorten the page limit but not extend it: with a limit of 60000 ms, a
    // request of 5 s gives 5000 and one of 90 s stays at 60000. Zero or less becomes 1 ms.
    options.limits.timeout = std::min(options.limits.timeout, std::max(requested, std::chrono::milliseconds(1)));
    options.failOnHTTPError = false;
    // Holds the Load itself, so the flag can still be read after the view is gone.
    options.cancelled = [load] { return load->cancelled.load(); };
    std::weak_ptr<UIWebView> weak = self<UIWebView>();
    const auto& url = request.URL();
    // The view is captured weakly, so a slow transfer does not keep it alive.
    dispatch::dispatch_async(dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                             [weak, load, url, options] {
        foundation::URLLoadResult r = foundation::loadURL(url, options);
        // Ends silently; the method that cancelled the load has already settled what the delegate
        // hears.
        if (load->cancelled) return;
        auto main = dispatch::dispatch_get_main_queue();
        if (!r.succeeded()) {
            const NSError error = r.error.value_or(foundation::URLError(foundation::NSURLErrorUnknown, r.URL));
            dispatch::dispatch_async(main, [weak, load, error] {
                if (auto view = weak.lock()) view->pageFailed(load, error);
            });
            return;
        }
        // Shared so that the block below carries a pointer instead of a copy of the document, and
        // can move the contents out on the main queue.
        auto page = std::make_shared<web::PageDocument>();
        UIImageRef pageImage;
        // An image type becomes a page around one picture, plain text is shown without parsing for
        // markup, and any other type, an empty one included, is parsed as HTML.
        if (r.MIMEType.starts_with("image/")) {
            *page = web::imagePage(r.URL);
            pageImage = graphics::UIImage::imageWithData(*r.data);
        } else if (r.MIMEType == "text/plain") {
            *page = web::plainTextPage(web::decodePageText(*r.data, r.textEncodingName), parserLimits(load->limits));
        } else {
            *page = web::parseHTMLPage(web::decodePageText(*r.data, r.textEncodingName), r.URL, parserLimits(load->limits));
        }
        if (load->cancelled) return;
        const std::string pageURL = r.URL;
        dispatch::dispatch_async(main, [weak, load, page, pageImage, pageURL] {
            auto view = weak.lock();
            // This is the deciding test: load_ changes on the main queue, so a load replaced after
            // the check of the flag above is still caught here.
            if (!view || view->load_ != load) return;
            auto p = std::make_shared<Page>(std::move(*page));
            // Stored under the page's own address; pageArrived does not fetch sources that are
            // already in the map.
            if (pageImage) p->images[pageURL] = {pageImage, pageImage->size()};
            view->pageArrived(load, std::move(p));
        });
    });
}

void UIWebView::loadHTMLStringBaseURL(const std::string& html, const std::shared_ptr<NSURL>& baseURL) {
    auto load = std::make_shared<Load>(loadLimits());
    // There is no request here, so a later cancellation reports an empty address.
    begin(load, std::nullopt);
    std::weak_ptr<UIWebView> weak = self<UIWebView>();
    const std::string base = baseURL ? baseURL->absoluteString() : std::string();
    dispatch::dispatch_async(dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                             [weak, load, html, base] {
        foundation::NSData bytes(html.begin(), html.end());
        auto page = std::make_shared<web::PageDocument>(
            web::parseHTMLPage(web::decodePageText(bytes, "utf-8"), base, parserLimits(load->limits)));
        if (load->cancelled) return;
        dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [weak, load, page] {
            auto view = weak.lock();
            if (!view || view->load_ != load) return;
            view->pageArrived(load, std::make_shared<Page>(std::move(*page)));
        });
    });
}

// Unlike a replaced load, a stopped one sends the delegate nothing. The page already on screen
// stays.
void UIWebView::stopLoading() {
    if (load_) load_->cancelled = true;
    load_.reset();
    loading_ = false;
}

void UIWebView::pageArrived(const std::shared_ptr<Load>& load, std::shared_ptr<Page> page) {
    page_ = std::move(page);
    setContentOffset(CGPointZero);
    // Lays out before any picture is fetched, so the text is readable at once with placeholders
    // for the images.
    relayout();

    // The distinct addresses to fetch, in page order; the rest stay placeholders.
    std::vector<std::string> sources;
    std::unordered_set<std::string> seen;
    for (const auto& item : page_->layout.document().items) {
        if (item.kind != web::PageItem::Kind::Image || item.source.empty()) continue;
        // With at most 2 loads allowed and the sources A, B, A, C in the page, A and B are
        // fetched, the second A is a duplicate and C is over the limit.
        if (page_->images.count(item.source) || !seen.insert(item.source).second) continue;
        if (sources.size() >= load->limits.maxImageLoads || !isLoadableImageSource(item.source)) continue;
        sources.push_back(item.source);
    }
    if (sources.empty()) {
        finish(load);
        return;
    }
    // Set before the workers start, so an arriving picture finds the full count.
    load->imagesOutstanding = sources.size();
    {
        std::lock_guard lock(load->mutex);
        load->pendingImages.assign(sources.begin(), sources.end());
    }
    std::weak_ptr<UIWebView> weak = self<UIWebView>();
    // At least one worker and no more than there are pictures: 4 allowed with 2 sources gives 2.
    // The early return for no sources keeps the upper bound from falling below the lower one.
    const std::size_t workers = std::clamp<std::size_t>(load->limits.concurrentImageLoads, 1, sources.size());
    for (std::size_t w = 0; w < workers; ++w) {
        dispatch::dispatch_async(dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                                 [weak, load] {
            foundation::URLLoadOptions options;
            options.limits = load->limits.image;
            options.cancelled = [load] { return load->cancelled.load(); };
            // A worker keeps taking the next address until the queue is empty, so one slow picture
            // holds up a single worker.
            for (;;) {
                std::string source;
                {
                    // The lock covers just the taking of an address; the transfer runs outside it,
                    // or the workers would wait for one another.
                    std::lock_guard lock(load->mutex);
                    if (load->cancelled || load->pendingImages.empty()) return;
                    source = std::move(load->pendingImages.front());
                    load->pendingImages.pop_front();
                }
                foundation::URLLoadResult r = foundation::loadURL(NSURL::URLWithString(source), options);
                if (load->cancelled) return;
                UIImageRef image;
                std::optional<CGSize> natural;
                // A failed transfer or decoding leaves both values empty, yet it is posted like a
                // success; otherwise the count would not reach 0 and the load would not finish.
                if (r.succeeded()) image = graphics::UIImage::imageWithData(*r.data);
                if (image) {
                    natural = image->size();
                    const auto bitmap = image->CGImage();
                    // Widened before multiplying, so the product of two large sides does not
                    // overflow a narrower type.
                    const std::int64_t px = static_cast<std::int64_t>(graphics::CGImageGetWidth(bitmap)) *
                                            static_cast<std::int64_t>(graphics::CGImageGetHeight(bitmap));
                    // Past the page's budget the picture is dropped; its size still lays the page out.
                    if (load->pixels.fetch_add(px) + px > load->limits.maxImagePixels) {
                        // Gives back the share just claimed. With a limit of 100 and 80 in use, a
                        // picture of 30 makes 110 and is dropped; the total returns to 80, so a
                        // later one of 20 still fits.
                        load->pixels.fetch_sub(px);
                        image.reset();
                    }
                }
                dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [weak, load, source, image, natural] {
                    if (auto view = weak.lock()) view->imageArrived(load, source, image, natural);
                });
            }
        });
    }
}

void UIWebView::imageArrived(const std::shared_ptr<Load>& load, const std::string& source, UIImageRef image,
                             std::optional<CGSize> naturalSize) {
    if (load_ != load || !page_) return;
    page_->images[source] = {std::move(image), naturalSize};
    // Without a size the layout would come out the same, so a failed picture skips this.
    if (naturalSize) relayout();
    if (load->imagesOutstanding > 0 && --load->imagesOutstanding == 0) finish(load);
}

void UIWebView::pageFailed(const std::shared_ptr<Load>& load, const NSError& error) {
    if (load_ != load) return;
    page_ = std::make_shared<Page>(web::failurePage(error.localizedDescription));
    setContentOffset(CGPointZero);
    relayout();
    // The load is closed before the delegate is called, so the delegate sees a settled view and
    // can start another load from the callback.
    load_.reset();
    loading_ = false;
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, error);
}

void UIWebView::finish(const std::shared_ptr<Load>& load) {
    if (load_ != load) return;
    // Cleared ahead of the callback for the same reason as in pageFailed.
    load_.reset();
    loading_ = false;
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void UIWebView::relayout() {
    if (!page_) return;
    auto page = page_;
    // The callback gives the layout a picture's size, or nothing while it is still on its way or
    // has failed. It runs again over the whole page whenever a size becomes known.
    page->layout.layout(bounds().size.width, [page](const std::string& source) -> std::optional<CGSize> {
        auto it = page->images.find(source);
        if (it == page->images.end()) return std::nullopt;
        return it->second.natural;
    });
    setContentSize(page->layout.contentSize());
}

void UIWebView::layoutSubviews() {
    // Line breaks depend on the width alone, so scrolling or a change of height does not lay the
    // page out again.
    if (page_ && page_->layout.laidOutWidth() != bounds().size.width) relayout();
}

// Runs no script: it recognizes the single form read by elementFromPointSource and answers other
// input with an empty string.
std::string UIWebView::stringByEvaluatingJavaScriptFromString(std::string_view script) {
    const auto point = elementFromPointSource(script);
    if (!point || !page_) return {};
    const CGSize size = bounds().size;
    if (point->x < 0 || point->y < 0 || point->x >= size.width || point->y >= size.height) return {};
    const CGPoint offset = contentOffset();
    // The point is relative to the visible area and the boxes to the whole page: (10, 20) with an
    // offset of (0, 300) looks up (10, 320).
    const web::LayoutBox* box = page_->layout.boxAt({point->x + offset.x, point->y + offset.y});
    if (!box) return {};
    const web::PageItem& item = page_->layout.document().items[box->item];
    return item.kind == web::PageItem::Kind::Image ? item.source : std::string();
}

std::vector<UIWebView::PageElement> UIWebView::pageElements() const {
    std::vector<PageElement> out;
    if (!page_) return out;
    for (const auto& box : page_->layout.boxes()) {
        const web::PageItem& item = page_->layout.document().items[box.item];
        PageElement e;
        // Frames are in page coordinates, without the scroll offset.
        e.frame = box.frame;
        if (item.kind == web::PageItem::Kind::Image) {
            e.kind = PageElement::Kind::Image;
            e.source = item.source;
            auto it = page_->images.find(item.source);
            // False while the picture is pending, and also when it failed or was dropped for the
            // pixel budget.
            e.imageShown = it != page_->images.end() && it->second.image != nullptr;
        } else {
            e.text = item.text;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::string UIWebView::pageTitle() const { return page_ ? page_->layout.document().title : std::string(); }

bool UIWebView::pageWasTruncated() const { return page_ && page_->layout.document().truncated; }

void UIWebView::drawRect(CGRect rect) {
    if (!page_) return;
    static const UIColorRef text = graphics::UIColor::blackColor();
    static const UIColorRef placeholder = draw::rgb(235, 235, 235);
    static const UIColorRef placeholderLine = draw::rgb(190, 190, 190);
    graphics::TextLayoutOptions options;
    // The page layout has already placed the words one by one, so a word must not wrap again
    // inside its box.
    options.singleLine = true;
    options.lineBreakMode = graphics::NSLineBreakMode::ByClipping;
    const CGFloat top = rect.origin.y, bottom = rect.origin.y + rect.size.height;
    for (const auto& box : page_->layout.boxes()) {
        const CGRect& f = box.frame;
        // Skips boxes wholly above or below the area to draw: for 100 to 300, a box at 50 with
        // height 40 ends at 90 and is passed over.
        if (f.origin.y > bottom || f.origin.y + f.size.height < top) continue;
        const web::PageItem& item = page_->layout.document().items[box.item];
        if (item.kind == web::PageItem::Kind::Word) {
            graphics::drawText(item.text, f, web::PageLayout::fontFor(item), options, item.link ? draw::tint() : text);
            continue;
        }
        if (f.size.width <= 0 || f.size.height <= 0) continue;
        auto it = page_->images.find(item.source);
        // Until the picture is there, or if it never comes, a gray box with an outline marks its
        // place.
        if (it != page_->images.end() && it->second.image) {
            it->second.image->drawInRect(f);
        } else {
            draw::fillRect(f, placeholder);
            draw::strokeRoundedRect(f, 0, 1, placeholderLine);
        }
    }
}

}  // namespace ui
