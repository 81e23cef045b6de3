// The web view's page reader and layout: the input is a page's bytes. It is decoded (charset sniffed),
// parsed within the default limits, laid out at a width the input picks, and asked for the element at
// points in and around its boxes; then the same page goes through UIWebView (loadHTMLStringBaseURL,
// no image loads, so nothing leaves the machine), whose elementFromPoint script must answer as the
// layout does. Checked: what WebPage.h, WebPageLayout.h and UIWebView.h promise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gumbo.h>

#include "WebPage.h"
#include "WebPageLayout.h"
#include "dispatch/MainLoop.h"
#include "foundation/NSURL.h"
#include "graphics/CGContext.h"
#include "ui/CALayer.h"
#include "ui/UIWebView.h"

namespace {

using namespace ui;
using web::PageItem;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80) return false;
            c = c << 6 | (cont & 0x3F);
        }
        if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool finiteRect(const CGRect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && r.size.width >= 0 && r.size.height >= 0;
}

// A natural size for some image addresses, none for others, as if some had arrived.
std::optional<CGSize> naturalSizeOf(const std::string& source) {
    const std::size_t h = std::hash<std::string>{}(source);
    if (h % 3 == 0) return std::nullopt;
    return CGSize{static_cast<CGFloat>(h % 2000), static_cast<CGFloat>((h >> 12) % 1500)};
}

void checkDocument(const web::PageDocument& doc, const web::PageLimits& limits) {
    std::size_t words = 0, images = 0;
    for (const PageItem& item : doc.items) {
        switch (item.kind) {
            case PageItem::Kind::Word:
                ++words;
                check(!item.text.empty(), "a word is not empty");
                for (char c : item.text) check(!isSpace(c), "no white space in a word");
                check(validUtf8(item.text), "words are UTF-8");
                break;
            case PageItem::Kind::Image:
                ++images;
                check(item.source.empty() || foundation::NSURL::URLWithString(item.source) != nullptr,
                      "an image's address is an address");
                for (const auto& side : {item.declaredWidth, item.declaredHeight})
                    check(!side || (*side >= 0 && *side <= 10000), "declared sizes are 0..10000 points");
                break;
            case PageItem::Kind::LineBreak:
            case PageItem::Kind::ParagraphBreak:
                break;
        }
    }
    check(words <= limits.maxWords, "at most maxWords words");
    check(images <= limits.maxImages, "at most maxImages images");
    check(doc.items.empty() || doc.items.back().kind != PageItem::Kind::ParagraphBreak, "no trailing paragraph break");
    check(validUtf8(doc.title), "the title is UTF-8");
}

void checkLayout(const web::PageLayout& layout, CGFloat width, std::string_view input) {
    const auto& boxes = layout.boxes();
    const CGFloat available = std::max<CGFloat>(1, width - 2 * web::PageLayout::kMargin);
    std::size_t previous = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& box = boxes[i];
        check(box.item < layout.document().items.size(), "a box's item exists");
        check(i == 0 || box.item > previous, "boxes in document order");
        previous = box.item;
        check(finiteRect(box.frame), "box frames are finite, of size 0 or more");
        // Lines put boxes on their bottom edge by subtraction: allow for rounding.
        constexpr CGFloat slack = 1e-6;
        check(box.frame.origin.x >= web::PageLayout::kMargin - slack && box.frame.origin.y >= web::PageLayout::kMargin - slack,
              "boxes inside the margins");
        check(box.frame.origin.y + box.frame.size.height <= layout.contentSize().height + slack,
              "the content holds its boxes");
        const PageItem& item = layout.document().items[box.item];
        check(item.kind == PageItem::Kind::Word || item.kind == PageItem::Kind::Image, "boxes are words or images");
        if (item.kind == PageItem::Kind::Image) check(box.frame.size.width <= available + 1e-6, "images fit the line");
    }
    check(layout.contentSize().width == width, "the content is as wide as the layout");
    // The front-most box at a box's centre holds that centre; points from the input probe the rest.
    for (std::size_t i = 0; i < boxes.size(); i += 1 + boxes.size() / 16) {
        const CGRect& f = boxes[i].frame;
        const CGPoint centre{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
        const auto* hit = layout.boxAt(centre);
        if (f.size.width > 0 && f.size.height > 0) check(hit != nullptr, "a box's centre finds a box");
        if (hit) {
            const CGRect& h = hit->frame;
            check(centre.x >= h.origin.x && centre.x < h.origin.x + h.size.width && centre.y >= h.origin.y &&
                      centre.y < h.origin.y + h.size.height,
                  "boxAt answers a box that holds the point");
        }
    }
    for (std::size_t i = 0; i + 1 < input.size() && i < 16; i += 2) {
        const CGPoint p{static_cast<unsigned char>(input[i]) * 2.0 - 20, static_cast<unsigned char>(input[i + 1]) * 4.0 - 20};
        if (const auto* hit = layout.boxAt(p)) check(finiteRect(hit->frame), "boxAt answers a real box");
    }
}

// The deepest element of the parser's tree, counted from the document.
std::size_t treeDepth(const GumboNode* root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const GumboNode*, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            stack.emplace_back(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
    return deepest;
}

// boundedNesting promises never to count fewer open elements than the parser opens. With a small
// bound the parser's tree of the kept prefix must stay shallow (misnested formatting, which the parser
// mends by moving elements, may deepen the tree by up to one level per open element).
void checkNestingBound(std::string_view text) {
    constexpr std::size_t bound = 12;
    const std::string_view kept = web::boundedNesting(text, bound, nullptr);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, kept.data(), kept.size());
    if (!output) return;
    const std::size_t depth = treeDepth(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    if (depth > 2 * bound + 2) std::fprintf(stderr, "tree depth %zu\n", depth);
    check(depth <= 2 * bound + 2, "the nesting bound keeps the parser's tree shallow");
}

class Recorder : public UIWebViewDelegate {
public:
    bool ended = false;
    void webViewDidFinishLoad(UIWebView&) override { ended = true; }
    void webViewDidFailLoadWithError(UIWebView&, const foundation::NSError&) override { ended = true; }
};

std::string elementFromPoint(UIWebView& view, double x, double y) {
    char script[128];
    std::snprintf(script, sizeof script, "document.elementFromPoint(%.17g, %.17g).src", x, y);
    return view.stringByEvaluatingJavaScriptFromString(script);
}

void exerciseWebView(const std::string& html, CGFloat width) {
    static dispatch::MainLoop loop;
    static const bool limited = [] {
        auto limits = UIWebViewLimits::defaults();
        limits.maxImageLoads = 0;  // the addresses are the input's: nothing is fetched
        UIWebView::setLoadLimits(limits);
        return true;
    }();
    (void)limited;
    auto view = std::make_shared<UIWebView>(CGRectMake(0, 0, width, 120));
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    view->loadHTMLStringBaseURL(html, foundation::NSURL::URLWithString("http://example.invalid/dir/page"));
    for (int i = 0; i < 100000 && !recorder->ended; ++i) loop.runOnce(std::chrono::milliseconds(100));
    check(recorder->ended, "a loaded string ends its load");
    check(!view->isLoading(), "not loading after the finish");

    // The script answers the image of each element at its place in the visible area.
    const CGSize size = view->bounds().size;
    const auto elements = view->pageElements();
    for (std::size_t i = 0; i < elements.size(); i += 1 + elements.size() / 16) {
        const auto& e = elements[i];
        const double x = e.frame.origin.x + e.frame.size.width / 2, y = e.frame.origin.y + e.frame.size.height / 2;
        const std::string answer = elementFromPoint(*view, x, y);
        if (x < 0 || y < 0 || x >= size.width || y >= size.height) {
            check(answer.empty(), "points outside the view answer nothing");
            continue;
        }
        bool held = answer.empty();
        for (const auto& other : elements) {
            const CGRect& f = other.frame;
            if (other.kind == UIWebView::PageElement::Kind::Image && other.source == answer && x >= f.origin.x &&
                x < f.origin.x + f.size.width && y >= f.origin.y && y < f.origin.y + f.size.height)
                held = true;
        }
        check(held, "elementFromPoint answers an image at that point");
    }
    check(elementFromPoint(*view, -1, 5).empty() && elementFromPoint(*view, 5, size.height).empty(),
          "points outside the view answer nothing");
    // Scrolled down, and drawn as the window would.
    view->setContentOffset(CGPointMake(0, std::max<CGFloat>(0, view->contentSize().height / 2 - 60)));
    (void)elementFromPoint(*view, width / 2, 60);
    auto ctx = graphics::CGContext::createBitmapContext(static_cast<int>(width), 120, 1, false);
    view->layer().renderInContext(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const foundation::NSData bytes(data, data + size);
    const std::string text = web::decodePageText(bytes, "");
    check(validUtf8(text), "decoded page text is UTF-8");
    check(text.find('\0') == std::string::npos, "no NUL in decoded text");

    const web::PageLimits limits;
    bool cut = false;
    const std::string_view bounded = web::boundedNesting(text, limits.maxDepth, &cut);
    check(bounded.data() == text.data() && bounded.size() <= text.size(), "the bounded page is a prefix");
    check(cut == (bounded.size() < text.size()), "cut tells whether anything was left");

    if (text.size() < 100000) checkNestingBound(text);

    // Widths from a narrow column to a tablet's, picked by the last byte.
    const CGFloat width = size ? 10 + data[size - 1] * 3 : 320;
    web::PageDocument doc = web::parseHTMLPage(text, "http://example.invalid/dir/page", limits);
    checkDocument(doc, limits);
    web::PageLayout layout(std::move(doc));
    layout.layout(width, naturalSizeOf);
    checkLayout(layout, width, text);
    layout.layout(width / 2, nullptr);
    checkLayout(layout, width / 2, text);

    const web::PageDocument plain = web::plainTextPage(text, limits);
    checkDocument(plain, limits);

    exerciseWebView(std::string(reinterpret_cast<const char*>(data), size), width);
    return 0;
}
