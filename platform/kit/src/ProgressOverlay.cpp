#include "kit/ProgressOverlay.h"

#include <algorithm>

#include "foundation/NSLog.h"
#include "graphics/NSStringDrawing.h"
#include "graphics/UIBezierPath.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "ui/UIActivityIndicatorView.h"
#include "ui/UILabel.h"

namespace kit {

using ui::CGFloat;
using ui::CGRect;
using ui::CGSize;

namespace {
constexpr CGFloat kPadding = 20;
constexpr CGFloat kMinBoxSide = 100;
constexpr CGFloat kLabelGap = 8;
constexpr CGFloat kCornerRadius = 10;

ui::UIFontRef labelFont() { return graphics::UIFont::boldSystemFontOfSize(16); }
}  // namespace

ProgressOverlay::ProgressOverlay(CGRect frame) : UIView(frame) {
    setOpaque(false);
    setAutoresizingMask(ui::UIViewAutoresizing::FlexibleWidth | ui::UIViewAutoresizing::FlexibleHeight);
    spinner_ = std::make_shared<ui::UIActivityIndicatorView>(ui::UIActivityIndicatorViewStyle::WhiteLarge);
    addSubview(spinner_);
    label_ = std::make_shared<ui::UILabel>();
    label_->setFont(labelFont());
    label_->setTextColor(graphics::UIColor::whiteColor());
    label_->setTextAlignment(ui::NSTextAlignment::Center);
    label_->setHidden(true);
    addSubview(label_);
}

ProgressOverlay::~ProgressOverlay() = default;

std::shared_ptr<ProgressOverlay> ProgressOverlay::showHUDAddedToAnimated(const std::shared_ptr<ui::UIView>& view, bool) {
    if (!view) {
        foundation::NSLog("ProgressOverlay: no view to show the overlay in");
        return nullptr;
    }
    auto hud = std::make_shared<ProgressOverlay>(view->bounds());
    view->addSubview(hud);
    hud->shown_ = true;
    hud->spinner_->startAnimating();
    hud->layoutSubviews();
    return hud;
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::HUDForView(const std::shared_ptr<ui::UIView>& view) {
    if (!view) return nullptr;
    const auto& subs = view->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto hud = std::dynamic_pointer_cast<ProgressOverlay>(*it); hud && hud->shown_) return hud;
    }
    return nullptr;
}

bool ProgressOverlay::hideHUDForViewAnimated(const std::shared_ptr<ui::UIView>& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    hud->hideAnimated(animated);
    return true;
}

void ProgressOverlay::setLabelText(std::optional<std::string> text) {
    labelText_ = std::move(text);
    label_->setText(labelText_);
    label_->setHidden(!labelText_ || labelText_->empty());
    layoutSubviews();
}

void ProgressOverlay::hideAnimated(bool) {
    if (!shown_) return;
    auto keep = self<ProgressOverlay>();
    shown_ = false;
    spinner_->stopAnimating();
    removeFromSuperview();
}

CGRect ProgressOverlay::boxRect() const {
    const CGSize spin = spinner_->bounds().size;
    CGFloat width = spin.width, height = spin.height;
    if (!label_->isHidden()) {
        const CGSize text = graphics::sizeWithFont(*labelText_, labelFont());
        // At most the overlay's width less the padding; the label truncates beyond that.
        width = std::max(width, std::min(text.width, bounds().size.width - 4 * kPadding));
        height += kLabelGap + text.height;
    }
    width = std::max(width + 2 * kPadding, kMinBoxSide);
    height = std::max(height + 2 * kPadding, kMinBoxSide);
    const CGSize area = bounds().size;
    return {{(area.width - width) / 2, (area.height - height) / 2}, {width, height}};
}

void ProgressOverlay::layoutSubviews() {
    const CGRect box = boxRect();
    const CGSize spin = spinner_->bounds().size;
    CGFloat contentHeight = spin.height;
    CGFloat textHeight = 0;
    if (!label_->isHidden()) {
        textHeight = graphics::sizeWithFont(*labelText_, labelFont()).height;
        contentHeight += kLabelGap + textHeight;
    }
    const CGFloat top = box.origin.y + (box.size.height - contentHeight) / 2;
    spinner_->setFrame({{box.origin.x + (box.size.width - spin.width) / 2, top}, spin});
    label_->setFrame({{box.origin.x + kPadding, top + spin.height + kLabelGap}, {box.size.width - 2 * kPadding, textHeight}});
}

void ProgressOverlay::drawRect(CGRect) {
    graphics::UIColor::colorWithWhiteAlpha(0, 0.8)->setFill();
    graphics::UIBezierPath::bezierPathWithRoundedRectCornerRadius(boxRect(), kCornerRadius)->fill();
}

std::shared_ptr<ui::UIView> ProgressOverlay::hitTestWithEvent(ui::CGPoint point, const ui::UIEvent* event) {
    if (isHidden() || !isUserInteractionEnabled() || !pointInsideWithEvent(point, event)) return nullptr;
    return self<ProgressOverlay>();
}

}  // namespace kit
