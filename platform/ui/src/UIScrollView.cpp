#include "ui/UIScrollView.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr CGFloat kDragThreshold = 10;
}

UIScrollView::UIScrollView() : UIScrollView(CGRectZero) {}
UIScrollView::UIScrollView(CGRect frame) : UIView(frame) { setClipsToBounds(true); }

void UIScrollView::setContentOffset(CGPoint offset) {
    CGRect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    UIView::setBounds(b);
    contentOffsetDidChange();
}

void UIScrollView::contentOffsetDidChange() {
    layoutSubviews();
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
}

CGPoint UIScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

CGPoint UIScrollView::maximumContentOffset() const {
    CGPoint min = minimumContentOffset();
    CGSize size = bounds().size;
    return {std::max(min.x, contentSize_.width + contentInset_.right - size.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - size.height)};
}

CGPoint UIScrollView::clampedContentOffset(CGPoint offset) const {
    CGPoint min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

void UIScrollView::scrollRectToVisibleAnimated(CGRect rect, bool) {
    // Along one axis: the offset that brings [start, start + length) into [offset, offset + extent).
    auto along = [](CGFloat offset, CGFloat extent, CGFloat start, CGFloat length) {
        if (start < offset || length > extent) return start;
        if (start + length > offset + extent) return start + length - extent;
        return offset;
    };
    const CGRect b = bounds();
    const CGPoint target{along(b.origin.x, b.size.width, rect.origin.x, rect.size.width),
                         along(b.origin.y, b.size.height, rect.origin.y, rect.size.height)};
    if (target == b.origin) return;
    setContentOffset(clampedContentOffset(target));
}

bool UIScrollView::scrollByDragging(CGFloat dx, CGFloat dy) {
    if (!scrollEnabled_) return false;
    CGPoint before = contentOffset();
    CGPoint target{before.x + dx, before.y + dy};
    if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
    dragging_ = true;
    setContentOffset(target);
    dragEndsAtOffset(target);
    endDrag();
    return contentOffset() != before;
}

bool UIScrollView::shouldBeginDragForTouch(const UITouch& touch) const {
    if (!scrollEnabled_) return false;
    CGPoint p = touch.windowLocation();
    return std::fabs(p.y - touchStart_.y) > kDragThreshold;
}

void UIScrollView::addDragObserver(const std::shared_ptr<UIScrollViewDragObserver>& observer) {
    if (!observer) return;
    removeDragObserver(observer.get());
    dragObservers_.push_back(observer);
}

void UIScrollView::removeDragObserver(const UIScrollViewDragObserver* observer) {
    std::erase_if(dragObservers_, [&](const std::weak_ptr<UIScrollViewDragObserver>& w) {
        auto o = w.lock();
        return !o || o.get() == observer;
    });
}

void UIScrollView::dragEndsAtOffset(CGPoint offset) {
    dragWillEndAtOffset(offset);
    // A copy: an observer may add or remove observers while it is told.
    auto observers = dragObservers_;
    for (auto& w : observers) {
        if (auto o = w.lock()) o->scrollViewDragWillEndAtOffset(*this, offset);
    }
}

void UIScrollView::endDrag() {
    dragging_ = false;
    setContentOffset(clampedContentOffset(contentOffset()));
    if (auto d = scrollDelegate()) d->scrollViewDidEndDraggingWillDecelerate(*this, false);
}

void UIScrollView::touchesBeganWithEvent(const UITouches& touches, const UIEvent&) {
    touchIsDrag_ = false;
    if (!touches.empty()) touchStart_ = touches.front()->windowLocation();
}

void UIScrollView::touchesMovedWithEvent(const UITouches& touches, const UIEvent&) {
    if (touches.empty()) return;
    const UITouch& touch = *touches.front();
    if (!touchIsDrag_) {
        if (!shouldBeginDragForTouch(touch)) return;
        touchIsDrag_ = true;
        dragging_ = true;
        if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
        // The drag starts from where the finger went down.
        CGPoint p = touch.windowLocation();
        CGPoint o = contentOffset();
        setContentOffset({o.x, o.y - (p.y - touchStart_.y)});
        return;
    }
    CGPoint p = touch.windowLocation();
    CGPoint q = touch.previousLocationInView(nullptr);
    CGPoint o = contentOffset();
    bool horizontal = contentSize_.width > bounds().size.width;
    setContentOffset({horizontal ? o.x - (p.x - q.x) : o.x, o.y - (p.y - q.y)});
}

void UIScrollView::touchesEndedWithEvent(const UITouches&, const UIEvent&) {
    if (!touchIsDrag_) return;
    touchIsDrag_ = false;
    dragEndsAtOffset(contentOffset());
    endDrag();
}

void UIScrollView::touchesCancelledWithEvent(const UITouches&, const UIEvent&) {
    if (!touchIsDrag_) return;
    touchIsDrag_ = false;
    endDrag();
}

}  // namespace ui
