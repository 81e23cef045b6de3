#pragma once
// Lays a page's words and images out into a width, the way a plain browser flows inline content: in
// document order, left to right, wrapping at the width; breaks end lines, paragraphs add space. Items
// on a line share its bottom edge. Images take their declared size, else their natural size once
// known, else a small placeholder square; one declared side takes the other from the natural aspect;
// an image wider than the line is scaled down to fit. Main thread only (words are measured with the
// graphics text functions).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "WebPage.h"
#include "ui/UIKitTypes.h"

namespace ui::web {

struct LayoutBox {
    std::size_t item;  // index into the document's items
    CGRect frame;      // content coordinates
};

class PageLayout {
public:
    static constexpr CGFloat kMargin = 8;
    static constexpr CGFloat kPlaceholderSide = 24;

    // Takes the document and measures its words once.
    explicit PageLayout(PageDocument document);

    const PageDocument& document() const { return doc_; }
    // naturalSize: the size of an image that has arrived, by source; none while unknown.
    void layout(CGFloat width, const std::function<std::optional<CGSize>(const std::string&)>& naturalSize);
    CGFloat laidOutWidth() const { return width_; }
    CGSize contentSize() const { return contentSize_; }
    const std::vector<LayoutBox>& boxes() const { return boxes_; }

    // The box whose frame holds point (content coordinates), the front-most when several do.
    const LayoutBox* boxAt(CGPoint point) const;

    static UIFontRef fontFor(const PageItem& item);

private:
    PageDocument doc_;
    std::vector<CGFloat> wordWidths_;  // per item; 0 for other kinds
    CGFloat width_ = -1;
    CGSize contentSize_;
    std::vector<LayoutBox> boxes_;
};

}  // namespace ui::web
