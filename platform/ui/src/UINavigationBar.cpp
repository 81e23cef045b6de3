#include "ui/UINavigationBar.h"

#include <algorithm>

#include "Draw.h"
#include "graphics/UIImage.h"

namespace ui {

using namespace graphics;

namespace {
constexpr CGFloat kEdge = 8;
constexpr CGFloat kPadding = 8;
constexpr CGFloat kMinButton = 44;
constexpr CGFloat kBackChevron = 18;
UIFontRef buttonFont(const UIBarButtonItem& item) {
    return item.style() == UIBarButtonItemStyle::Done ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17);
}
UIFontRef titleFont() { return UIFont::boldSystemFontOfSize(17); }
}  // namespace

UINavigationBar::UINavigationBar() : UINavigationBar(CGRect{{0, 0}, {320, metrics::kNavigationBarHeight}}) {}
UINavigationBar::UINavigationBar(CGRect frame) : UIView(frame) {
    setAutoresizingMask(UIViewAutoresizing::FlexibleWidth);
    setBackgroundColor(draw::barBackground());
}

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items) {
    items_ = std::move(items);
    layoutSubviews();
}

std::optional<std::string> UINavigationBar::shownTitle() const {
    auto top = topItem();
    return top ? top->title() : std::nullopt;
}

std::optional<std::string> UINavigationBar::shownBackTitle() const {
    auto top = topItem();
    auto back = backItem();
    if (!top || !back || top->hidesBackButton() || top->leftBarButtonItem()) return std::nullopt;
    if (auto b = back->backBarButtonItem(); b && b->title()) return b->title();
    if (back->title() && !back->title()->empty()) return back->title();
    return std::string("Back");
}

std::shared_ptr<UIBarButtonItem> UINavigationBar::shownLeftItem() const {
    auto top = topItem();
    return top ? top->leftBarButtonItem() : nullptr;
}

std::shared_ptr<UIBarButtonItem> UINavigationBar::shownRightItem() const {
    auto top = topItem();
    return top ? top->rightBarButtonItem() : nullptr;
}

CGFloat UINavigationBar::widthOfItem(const UIBarButtonItem& item) {
    if (item.customView()) return item.customView()->frame().size.width;
    if (auto title = item.displayTitle()) return std::max(kMinButton, draw::textWidth(*title, buttonFont(item)) + 2 * kPadding);
    return kMinButton;
}

CGRect UINavigationBar::backButtonRect() const {
    auto title = shownBackTitle();
    if (!title) return CGRectZero;
    CGFloat w = std::min(bounds().size.width / 3, kBackChevron + draw::textWidth(*title, UIFont::systemFontOfSize(17)) + kPadding);
    return {{kEdge - 4, 0}, {std::max(kMinButton, w), bounds().size.height}};
}

CGRect UINavigationBar::leftButtonRect() const {
    auto item = shownLeftItem();
    if (!item) return CGRectZero;
    return {{kEdge - 4, 0}, {widthOfItem(*item), bounds().size.height}};
}

CGRect UINavigationBar::rightButtonRect() const {
    auto item = shownRightItem();
    if (!item) return CGRectZero;
    CGFloat w = widthOfItem(*item);
    return {{bounds().size.width - kEdge + 4 - w, 0}, {w, bounds().size.height}};
}

void UINavigationBar::layoutSubviews() {
    // Custom views of the shown buttons sit in the buttons' places; no others stay.
    std::vector<std::shared_ptr<UIView>> wanted;
    auto place = [&](const std::shared_ptr<UIBarButtonItem>& item, CGRect r) {
        if (!item || !item->customView()) return;
        auto v = item->customView();
        CGSize s = v->frame().size;
        v->setFrame({{r.origin.x, (bounds().size.height - s.height) / 2}, s});
        if (v->superview().get() != this) addSubview(v);
        wanted.push_back(v);
    };
    place(shownLeftItem(), leftButtonRect());
    place(shownRightItem(), rightButtonRect());
    auto subs = subviews();
    for (auto& s : subs) {
        if (std::find(wanted.begin(), wanted.end(), s) == wanted.end()) s->removeFromSuperview();
    }
}

void UINavigationBar::drawItem(const UIBarButtonItem& item, CGRect r) const {
    if (item.customView()) return;
    UIColorRef color = item.isEnabled() ? (tintColor_ ? tintColor_ : draw::tint()) : draw::disabledText();
    if (auto title = item.displayTitle()) {
        draw::textLine(*title, CGRectInset(r, kPadding, 0), buttonFont(item), color, NSTextAlignment::Center);
        return;
    }
    if (item.image()) {
        CGSize s = item.image()->size();
        item.image()->drawInRect({{r.origin.x + (r.size.width - s.width) / 2, r.origin.y + (r.size.height - s.height) / 2}, s});
        return;
    }
    switch (item.systemItem().value_or(UIBarButtonSystemItem::FlexibleSpace)) {
        case UIBarButtonSystemItem::Refresh: draw::refreshGlyph(r, color); break;
        case UIBarButtonSystemItem::Action: draw::actionGlyph(r, color); break;
        case UIBarButtonSystemItem::Add: draw::addGlyph(r, color); break;
        default: break;
    }
}

void UINavigationBar::drawRect(CGRect) {
    CGRect b = bounds();
    draw::fillRect({{0, b.size.height - 1}, {b.size.width, 1}}, draw::barLine());
    if (auto top = topItem(); top && !top->titleView()) {
        if (auto title = shownTitle()) {
            // The title stays clear of the buttons on both sides.
            CGFloat side = std::max({backButtonRect().size.width, leftButtonRect().size.width, rightButtonRect().size.width});
            CGRect r{{side + kEdge, 0}, {b.size.width - 2 * (side + kEdge), b.size.height}};
            draw::textLine(*title, r, titleFont(), UIColor::blackColor(), NSTextAlignment::Center);
        }
    }
    if (auto title = shownBackTitle()) {
        CGRect r = backButtonRect();
        UIColorRef color = tintColor_ ? tintColor_ : draw::tint();
        draw::chevronLeft({{r.origin.x, 0}, {kBackChevron, b.size.height}}, color);
        draw::textLine(*title, {{r.origin.x + kBackChevron + 2, 0}, {r.size.width - kBackChevron - 2, b.size.height}},
                       UIFont::systemFontOfSize(17), color);
    }
    if (auto item = shownLeftItem()) drawItem(*item, leftButtonRect());
    if (auto item = shownRightItem()) drawItem(*item, rightButtonRect());
}

UINavigationBar::Pressed UINavigationBar::buttonAt(CGPoint p) const {
    if (CGRectContainsPoint(backButtonRect(), p)) return Pressed::Back;
    if (CGRectContainsPoint(leftButtonRect(), p)) return Pressed::Left;
    if (CGRectContainsPoint(rightButtonRect(), p)) return Pressed::Right;
    return Pressed::None;
}

void UINavigationBar::touchesBeganWithEvent(const UITouches& touches, const UIEvent&) {
    pressed_ = touches.empty() ? Pressed::None : buttonAt(touches.front()->locationInView(this));
}

void UINavigationBar::touchesEndedWithEvent(const UITouches& touches, const UIEvent&) {
    Pressed was = pressed_;
    pressed_ = Pressed::None;
    if (touches.empty() || was == Pressed::None || buttonAt(touches.front()->locationInView(this)) != was) return;
    auto keep = self<UINavigationBar>();
    switch (was) {
        case Pressed::Back: tapBackButton(); break;
        case Pressed::Left: if (auto item = shownLeftItem()) item->sendAction(); break;
        case Pressed::Right: if (auto item = shownRightItem()) item->sendAction(); break;
        case Pressed::None: break;
    }
}

bool UINavigationBar::tapItem(const UIBarButtonItem& item) {
    auto left = shownLeftItem();
    auto right = shownRightItem();
    if (left.get() == &item || right.get() == &item) return const_cast<UIBarButtonItem&>(item).sendAction();
    return false;
}

bool UINavigationBar::tapBackButton() {
    if (!shownBackTitle() || !backAction_) return false;
    auto action = backAction_;
    action();
    return true;
}

}  // namespace ui
