#include "WebPageLayout.h"

#include <algorithm>
#include <cmath>

#include "graphics/NSStringDrawing.h"
#include "graphics/UIFont.h"

namespace ui::web {

namespace {

constexpr CGFloat kLineGap = 2;
constexpr CGFloat kParagraphGap = 8;
constexpr CGFloat kBodySize = 14;
constexpr CGFloat kHeadingSize = 18;

CGFloat finite(CGFloat v) { return std::isfinite(v) && v > 0 ? v : 0; }

CGSize imageSize(const PageItem& item, const std::optional<CGSize>& natural, CGFloat available) {
    const bool known = natural && natural->width > 0 && natural->height > 0;
    const CGSize n = known ? *natural : CGSize{1, 1};
    CGFloat w, h;
    if (item.declaredWidth && item.declaredHeight) {
        w = *item.declaredWidth;
        h = *item.declaredHeight;
    } else if (item.declaredWidth) {
        w = *item.declaredWidth;
        h = known ? w * n.height / n.width : w;
    } else if (item.declaredHeight) {
        h = *item.declaredHeight;
        w = known ? h * n.width / n.height : h;
    } else if (known) {
        w = n.width;
        h = n.height;
    } else {
        w = h = PageLayout::kPlaceholderSide;
    }
    w = finite(w);
    h = finite(h);
    if (w > available && available > 0) {
        h = h * available / w;
        w = available;
    }
    return {w, h};
}

}  // namespace

UIFontRef PageLayout::fontFor(const PageItem& item) {
    static const UIFontRef body = graphics::UIFont::systemFontOfSize(kBodySize);
    static const UIFontRef bold = graphics::UIFont::boldSystemFontOfSize(kBodySize);
    static const UIFontRef heading = graphics::UIFont::boldSystemFontOfSize(kHeadingSize);
    if (item.heading) return heading;
    return item.bold ? bold : body;
}

PageLayout::PageLayout(PageDocument document) : doc_(std::move(document)) {
    wordWidths_.assign(doc_.items.size(), 0);
    // Pages repeat their words; each word is measured once per font.
    std::unordered_map<std::string, CGFloat> measured;
    for (std::size_t i = 0; i < doc_.items.size(); ++i) {
        const PageItem& item = doc_.items[i];
        if (item.kind != PageItem::Kind::Word) continue;
        const std::string key = std::string(item.heading ? "h" : item.bold ? "b" : "r") + item.text;
        auto it = measured.find(key);
        if (it == measured.end()) it = measured.emplace(key, graphics::sizeWithFont(item.text, fontFor(item)).width).first;
        wordWidths_[i] = it->second;
    }
}

void PageLayout::layout(CGFloat width, const std::function<std::optional<CGSize>(const std::string&)>& naturalSize) {
    width_ = width;
    boxes_.clear();
    const CGFloat left = kMargin;
    const CGFloat right = std::max(left + 1, width - kMargin);
    const CGFloat available = right - left;
    const CGFloat bodyLine = fontFor(PageItem{})->lineHeight();

    CGFloat y = kMargin;
    CGFloat x = left;
    std::size_t lineStart = 0;  // first box of the current line
    CGFloat lineHeight = 0;
    auto lineEmpty = [&] { return lineStart == boxes_.size(); };
    auto flush = [&] {
        if (lineEmpty()) return;
        for (std::size_t k = lineStart; k < boxes_.size(); ++k) boxes_[k].frame.origin.y = y + lineHeight - boxes_[k].frame.size.height;
        y += lineHeight + kLineGap;
        lineStart = boxes_.size();
        lineHeight = 0;
        x = left;
    };
    auto place = [&](std::size_t item, CGFloat space, CGSize size) {
        if (!lineEmpty() && x + space + size.width > right) flush();
        if (lineEmpty()) space = 0;
        x += space;
        boxes_.push_back({item, {{x, 0}, size}});
        x += size.width;
        lineHeight = std::max(lineHeight, size.height);
    };

    for (std::size_t i = 0; i < doc_.items.size(); ++i) {
        const PageItem& item = doc_.items[i];
        switch (item.kind) {
            case PageItem::Kind::Word: {
                const UIFontRef font = fontFor(item);
                place(i, item.spaceBefore ? std::round(font->pointSize() * 0.28) : 0,
                      {wordWidths_[i], font->lineHeight()});
                break;
            }
            case PageItem::Kind::Image: {
                const std::optional<CGSize> natural =
                    item.source.empty() || !naturalSize ? std::nullopt : naturalSize(item.source);
                place(i, item.spaceBefore ? 4 : 0, imageSize(item, natural, available));
                break;
            }
            case PageItem::Kind::LineBreak:
                if (lineEmpty()) y += bodyLine + kLineGap;
                else flush();
                break;
            case PageItem::Kind::ParagraphBreak:
                flush();
                if (!boxes_.empty()) y += kParagraphGap;
                break;
        }
    }
    flush();
    contentSize_ = {width, y - kLineGap + kMargin};
}

const LayoutBox* PageLayout::boxAt(CGPoint p) const {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        const CGRect& f = it->frame;
        if (p.x >= f.origin.x && p.x < f.origin.x + f.size.width && p.y >= f.origin.y && p.y < f.origin.y + f.size.height)
            return &*it;
    }
    return nullptr;
}

}  // namespace ui::web
