#include "ui/UIPopoverController.h"

#include <algorithm>
#include <optional>

#include "AlertStack.h"
#include "BarItemLocation.h"
#include "Draw.h"
#include "foundation/NSLog.h"
#include "ui/UIView.h"
#include "ui/UIViewController.h"
#include "ui/UIWindow.h"

namespace ui {

using namespace graphics;

namespace {

constexpr CGFloat kMargin = 10;
constexpr CGFloat kArrow = 13;

// Covers the window; holds the box, and reports taps that land outside it. Holds its popover strongly
// while shown, so that a shown popover stays alive.
class PopoverBackdrop : public UIView {
public:
    explicit PopoverBackdrop(std::shared_ptr<UIPopoverController> owner) : owner_(std::move(owner)) { setOpaque(false); }
    std::shared_ptr<UIPopoverController> owner_;
    std::shared_ptr<UIView> box;
    void touchesBeganWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesMovedWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesCancelledWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent&) override {
        if (touches.empty() || !owner_) return;
        auto owner = owner_;
        if (!box || !CGRectContainsPoint(box->frame(), touches.front()->locationInView(this))) owner->tapOutside();
    }
};

// The arrow from the box's edge to the anchor: a triangle in the box's colours, its tip at the anchor.
class PopoverArrow : public UIView {
public:
    PopoverArrow(CGRect frame, UIPopoverArrowDirection direction) : UIView(frame), direction_(direction) {
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void drawRect(CGRect) override {
        auto c = draw::context();
        if (!c) return;
        const CGRect b = bounds();
        const CGFloat w = b.size.width, h = b.size.height;
        // Tip, then the two corners on the box's edge (which the box's border then covers).
        CGPoint tip, a, z;
        switch (direction_) {
            case UIPopoverArrowDirection::Up: tip = {w / 2, 0}, a = {0, h + 1}, z = {w, h + 1}; break;
            case UIPopoverArrowDirection::Down: tip = {w / 2, h}, a = {0, -1}, z = {w, -1}; break;
            case UIPopoverArrowDirection::Left: tip = {0, h / 2}, a = {w + 1, 0}, z = {w + 1, h}; break;
            default: tip = {w, h / 2}, a = {-1, 0}, z = {-1, h}; break;
        }
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, a.x, a.y);
        CGContextAddLineToPoint(c, tip.x, tip.y);
        CGContextAddLineToPoint(c, z.x, z.y);
        CGContextClosePath(c);
        CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
        CGContextFillPath(c);
        draw::polyline({a, tip, z}, 1, draw::separator());
    }

private:
    UIPopoverArrowDirection direction_;
};

// Where the arrow stands: on the box's side that faces the anchor, pointing at the anchor's middle
// (kept clear of the box's rounded corners).
std::optional<CGRect> arrowFrame(UIPopoverArrowDirection direction, CGRect box, CGRect anchor) {
    constexpr CGFloat kBase = 2 * kArrow, kCorner = 8;
    const CGFloat midX = std::clamp(anchor.origin.x + anchor.size.width / 2, box.origin.x + kCorner + kBase / 2,
                                    box.origin.x + box.size.width - kCorner - kBase / 2);
    const CGFloat midY = std::clamp(anchor.origin.y + anchor.size.height / 2, box.origin.y + kCorner + kBase / 2,
                                    box.origin.y + box.size.height - kCorner - kBase / 2);
    switch (direction) {
        case UIPopoverArrowDirection::Up: return CGRect{{midX - kBase / 2, box.origin.y - kArrow}, {kBase, kArrow}};
        case UIPopoverArrowDirection::Down: return CGRect{{midX - kBase / 2, box.origin.y + box.size.height}, {kBase, kArrow}};
        case UIPopoverArrowDirection::Left: return CGRect{{box.origin.x - kArrow, midY - kBase / 2}, {kArrow, kBase}};
        case UIPopoverArrowDirection::Right: return CGRect{{box.origin.x + box.size.width, midY - kBase / 2}, {kArrow, kBase}};
        default: return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<UIPopoverController> UIPopoverController::initWithContentViewController(std::shared_ptr<UIViewController> content) {
    auto p = std::make_shared<UIPopoverController>();
    p->content_ = std::move(content);
    return p;
}

UIPopoverController::~UIPopoverController() = default;

void UIPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRect rect,
                                                                                       const std::shared_ptr<UIView>& view,
                                                                                       UIPopoverArrowDirection directions,
                                                                                       bool) {
    auto window = view ? view->window() : nullptr;
    if (!window) {
        foundation::NSLog("Popovers cannot be presented from a view which does not have a window.");
        return;
    }
    present(window, view->convertRectToView(rect, nullptr), directions);
}

void UIPopoverController::presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(
    const std::shared_ptr<UIBarButtonItem>& item, UIPopoverArrowDirection directions, bool) {
    auto window = detail::windowFor(nullptr);
    std::optional<CGRect> anchor = item && window ? detail::rectOfBarButtonItem(window, *item) : std::nullopt;
    if (!window || !anchor) {
        foundation::NSLog("Popovers cannot be presented from a bar button item which is not in a window.");
        return;
    }
    present(window, *anchor, directions);
}

void UIPopoverController::present(const std::shared_ptr<UIWindow>& window, CGRect anchor, UIPopoverArrowDirection directions) {
    if (visible_) close();
    if (!content_) return;
    CGRect area = window->contentFrame();
    CGSize size{std::min(contentSize_.width, area.size.width - 2 * kMargin),
                std::min(contentSize_.height, area.size.height - 2 * kMargin)};
    auto fits = [&](CGRect r) {
        return r.origin.x >= area.origin.x && r.origin.y >= area.origin.y &&
               r.origin.x + r.size.width <= area.origin.x + area.size.width &&
               r.origin.y + r.size.height <= area.origin.y + area.size.height;
    };
    auto clampX = [&](CGFloat x) { return std::clamp(x, area.origin.x + kMargin, area.origin.x + area.size.width - size.width - kMargin); };
    auto clampY = [&](CGFloat y) { return std::clamp(y, area.origin.y + kMargin, area.origin.y + area.size.height - size.height - kMargin); };
    CGFloat midX = anchor.origin.x + anchor.size.width / 2, midY = anchor.origin.y + anchor.size.height / 2;
    struct Choice {
        UIPopoverArrowDirection arrow;
        CGRect frame;
    };
    std::vector<Choice> choices = {
        {UIPopoverArrowDirection::Up, {{clampX(midX - size.width / 2), anchor.origin.y + anchor.size.height + kArrow}, size}},
        {UIPopoverArrowDirection::Down, {{clampX(midX - size.width / 2), anchor.origin.y - kArrow - size.height}, size}},
        {UIPopoverArrowDirection::Right, {{anchor.origin.x - kArrow - size.width, clampY(midY - size.height / 2)}, size}},
        {UIPopoverArrowDirection::Left, {{anchor.origin.x + anchor.size.width + kArrow, clampY(midY - size.height / 2)}, size}},
    };
    std::optional<Choice> chosen;
    for (auto& c : choices) {
        if (any(directions & c.arrow) && fits(c.frame)) {
            chosen = c;
            break;
        }
    }
    if (!chosen) {
        // Nothing fits: the box goes where it overlaps the anchor least badly, inside the window.
        chosen = Choice{UIPopoverArrowDirection::Unknown, {{clampX(midX - size.width / 2), clampY(midY - size.height / 2)}, size}};
        for (auto& c : choices) {
            if (any(directions & c.arrow)) {
                chosen = Choice{c.arrow, {{clampX(c.frame.origin.x), clampY(c.frame.origin.y)}, size}};
                break;
            }
        }
    }
    arrow_ = chosen->arrow;
    frame_ = chosen->frame;
    anchor_ = anchor;

    auto backdrop = std::make_shared<PopoverBackdrop>(shared_from_this());
    backdrop->setFrame(window->bounds());
    auto box = std::make_shared<UIView>(frame_);
    box->setBackgroundColor(UIColor::whiteColor());
    box->layer().setCornerRadius(8);
    box->layer().setMasksToBounds(true);
    box->layer().setBorderWidth(1);
    box->layer().setBorderColor(draw::separator());
    backdrop->box = box;
    backdrop->addSubview(box);
    if (auto at = arrowFrame(arrow_, frame_, anchor)) backdrop->addSubview(std::make_shared<PopoverArrow>(*at, arrow_));
    backdrop_ = backdrop;
    content_->beginAppearanceTransition(true, false);
    auto v = content_->view();
    v->setFrame(box->bounds());
    v->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    box->addSubview(v);
    window->addOverlay(backdrop, UIWindow::Level::Popover);
    visible_ = true;
    content_->endAppearanceTransition();
}

void UIPopoverController::close() {
    if (!visible_) return;
    auto keep = shared_from_this();
    visible_ = false;
    if (content_) content_->beginAppearanceTransition(false, false);
    if (content_ && content_->isViewLoaded()) content_->view()->removeFromSuperview();
    if (backdrop_) {
        backdrop_->removeFromSuperview();
        static_cast<PopoverBackdrop*>(backdrop_.get())->owner_.reset();
        backdrop_.reset();
    }
    if (content_) content_->endAppearanceTransition();
}

void UIPopoverController::dismissPopoverAnimated(bool) { close(); }

void UIPopoverController::tapOutside() {
    if (!visible_) return;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->popoverControllerShouldDismissPopover(*this)) return;
    close();
    if (auto d = delegate()) d->popoverControllerDidDismissPopover(*this);
}

}  // namespace ui
