#include "kit/PullToRefreshView.h"

#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "ui/UILabel.h"

namespace kit {

using ui::CGFloat;
using ui::CGRect;

namespace {
constexpr const char* kPullText = "Pull to refresh...";
constexpr const char* kLoadingText = "Loading...";
}  // namespace

PullToRefreshView::PullToRefreshView(std::function<void()> handler)
    : ui::UIView(CGRect{{0, -kHeight}, {320, kHeight}}), handler_(std::move(handler)) {
    setAutoresizingMask(ui::UIViewAutoresizing::FlexibleWidth);
    label_ = std::make_shared<ui::UILabel>(CGRect{{0, 0}, {320, kHeight}});
    label_->setText(kPullText);
    label_->setFont(graphics::UIFont::boldSystemFontOfSize(14));
    label_->setTextColor(graphics::UIColor::darkGrayColor());
    label_->setTextAlignment(ui::NSTextAlignment::Center);
    addSubview(label_);
}

std::shared_ptr<PullToRefreshView> PullToRefreshView::addPullToRefreshWithActionHandler(
    const std::shared_ptr<ui::UIScrollView>& scrollView, std::function<void()> handler) {
    if (!scrollView) return nullptr;
    if (auto existing = pullToRefreshView(*scrollView)) return existing;
    auto view = std::make_shared<PullToRefreshView>(std::move(handler));
    view->setFrame({{0, -kHeight}, {scrollView->bounds().size.width, kHeight}});
    scrollView->addSubview(view);
    scrollView->addDragObserver(view);
    return view;
}

std::shared_ptr<PullToRefreshView> PullToRefreshView::pullToRefreshView(const ui::UIScrollView& scrollView) {
    for (const auto& sub : scrollView.subviews()) {
        if (auto view = std::dynamic_pointer_cast<PullToRefreshView>(sub)) return view;
    }
    return nullptr;
}

bool PullToRefreshView::showsPullToRefresh(const ui::UIScrollView& scrollView) {
    auto view = pullToRefreshView(scrollView);
    return view && !view->isHidden();
}

void PullToRefreshView::setShowsPullToRefresh(ui::UIScrollView& scrollView, bool shows) {
    auto view = pullToRefreshView(scrollView);
    if (!view) return;
    view->setHidden(!shows);
    if (!shows) view->setInsetGrown(false);
    else if (view->animating_) view->setInsetGrown(true);
}

void PullToRefreshView::startAnimating() {
    animating_ = true;
    label_->setText(kLoadingText);
    if (!isHidden()) setInsetGrown(true);
}

void PullToRefreshView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    label_->setText(kPullText);
    setInsetGrown(false);
}

void PullToRefreshView::setInsetGrown(bool grown) {
    auto scroll = std::dynamic_pointer_cast<ui::UIScrollView>(superview());
    if (!scroll || grown == insetGrown_) return;
    insetGrown_ = grown;
    ui::UIEdgeInsets inset = scroll->contentInset();
    inset.top += grown ? kHeight : -kHeight;
    scroll->setContentInset(inset);
    if (!grown) scroll->setContentOffset(scroll->clampedContentOffset(scroll->contentOffset()));
}

void PullToRefreshView::scrollViewDragWillEndAtOffset(ui::UIScrollView& scrollView, ui::CGPoint offset) {
    if (isHidden() || animating_ || superview().get() != &scrollView) return;
    // How far the content was pulled below its resting place.
    const CGFloat pulled = -(offset.y + scrollView.contentInset().top);
    if (pulled < kHeight) return;
    startAnimating();
    // Keep this view through the handler, which may take it off the scroll view.
    auto keep = self<PullToRefreshView>();
    if (handler_) handler_();
}

void PullToRefreshView::layoutSubviews() {
    ui::UIView::layoutSubviews();
    label_->setFrame({{0, 0}, bounds().size});
}

}  // namespace kit
