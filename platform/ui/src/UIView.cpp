/*
 * Keeps a tree of views, converts points and rectangles between their coordinate systems and finds
 * the view under a touch. Geometry is stored as bounds, center and transform; the frame is worked
 * out from them on request, and a change of bounds size resizes the subviews and then runs layout
 * at once. A parent owns its subviews through shared pointers while a child holds a plain pointer
 * back, so the hierarchy methods must keep both sides in step. A move between parents goes through
 * detachSubview, sends the move callbacks and ends with notifyMovedToWindow if the window has
 * changed.
 */
#include "ui/UIView.h"

#include <algorithm>
#include <cmath>

#include "ui/UIGestureRecognizer.h"
#include "ui/UIViewController.h"
#include "ui/UIWindow.h"

namespace ui {

namespace {

CGAffineTransform invert(CGAffineTransform t) {
    CGFloat det = t.a * t.d - t.b * t.c;
    // A determinant of 0, such as from a scale to zero width, has no inverse; the transform comes
    // back unchanged instead of dividing by zero.
    if (det == 0) return t;
    CGAffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    // The translation is undone in the scaled-back space: for a scale of 2 with tx = 10, det is 4
    // and the new tx is (0 - 2 * 10) / 4 = -5, so x = 30 goes back to 15 - 5 = 10.
    r.tx = (t.c * t.ty - t.d * t.tx) / det;
    r.ty = (t.b * t.tx - t.a * t.ty) / det;
    return r;
}

bool isIdentity(const CGAffineTransform& t) { return t == graphics::CGAffineTransformIdentity; }

// Shares delta among the flexible parts of one axis (see the header).
void shareOut(CGFloat delta, CGFloat parts[3], const bool flexible[3]) {
    int count = 0;
    CGFloat sum = 0;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        ++count;
        sum += std::max<CGFloat>(0, parts[i]);
    }
    if (count == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        // Parts change in proportion to their size: with delta 20 and flexible parts 10, 80 and 10
        // the shares are 2, 16 and 2. A negative part weighs 0, and when no flexible part has a
        // positive size the delta is split evenly.
        CGFloat share = sum > 0 ? delta * std::max<CGFloat>(0, parts[i]) / sum : delta / count;
        parts[i] += share;
    }
}

}  // namespace

UIView::UIView() : layer_(*this) {}

// Sets the fields directly rather than through setFrame, so no layout runs during construction.
UIView::UIView(CGRect frame) : layer_(*this) {
    frame = graphics::CGRectStandardize(frame);
    bounds_ = {{0, 0}, frame.size};
    center_ = {graphics::CGRectGetMidX(frame), graphics::CGRectGetMidY(frame)};
}

UIView::~UIView() {
    // A child held by someone else outlives this view, and its plain back pointer would dangle.
    for (auto& child : subviews_) child->superview_ = nullptr;
}

std::shared_ptr<UIView> UIView::superview() const {
    if (!superview_) return nullptr;
    return std::static_pointer_cast<UIView>(superview_->weak_from_this().lock());
}

CGRect UIView::frame() const {
    // Centered on the origin so that the transform turns or scales the view about its center. With
    // bounds of 100 x 50, no transform and center (60, 45), the frame starts at (10, 20).
    CGRect local{{-bounds_.size.width / 2, -bounds_.size.height / 2}, bounds_.size};
    CGRect r = isIdentity(transform_) ? local : graphics::CGRectApplyAffineTransform(local, transform_);
    r.origin.x += center_.x;
    r.origin.y += center_.y;
    return r;
}

void UIView::setFrame(CGRect frame) {
    frame = graphics::CGRectStandardize(frame);
    center_ = {graphics::CGRectGetMidX(frame), graphics::CGRectGetMidY(frame)};
    // With a transform the frame is only a bounding box; the phone then keeps the size as it is.
    if (!isIdentity(transform_)) return;
    CGSize old = bounds_.size;
    bounds_.size = frame.size;
    // A frame that merely moves the view triggers neither autoresizing nor layout.
    if (old != bounds_.size) boundsSizeDidChange(old);
}

void UIView::setBounds(CGRect bounds) {
    bounds = graphics::CGRectStandardize(bounds);
    CGSize old = bounds_.size;
    bounds_ = bounds;
    if (old != bounds_.size) boundsSizeDidChange(old);
}

void UIView::setCenter(CGPoint center) { center_ = center; }

void UIView::setTransform(CGAffineTransform t) { transform_ = t; }

void UIView::boundsSizeDidChange(CGSize oldSize) {
    // Autoresizing goes first, so layoutSubviews sees the resized children and has the last word
    // on their frames.
    if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
    layoutSubviews();
}

void UIView::resizeSubviewsWithOldSize(CGSize oldSize) {
    auto children = subviews_;  // a resize may rearrange the hierarchy
    for (auto& child : children) child->autoresizeWithOldSuperviewSize(oldSize, bounds_.size);
}

void UIView::autoresizeWithOldSuperviewSize(CGSize oldSize, CGSize newSize) {
    using M = UIViewAutoresizing;
    if (autoresizingMask_ == M::None) return;
    CGRect f = frame();
    // Left margin, width and right margin within the old superview. Going from 320 to 480 wide
    // with x = 10 and width 300, the parts are 10, 300 and 10; if just the width is flexible it
    // takes the whole 160 and becomes 460.
    CGFloat h[3] = {f.origin.x, f.size.width, oldSize.width - f.origin.x - f.size.width};
    bool hf[3] = {any(autoresizingMask_ & M::FlexibleLeftMargin), any(autoresizingMask_ & M::FlexibleWidth),
                  any(autoresizingMask_ & M::FlexibleRightMargin)};
    CGFloat v[3] = {f.origin.y, f.size.height, oldSize.height - f.origin.y - f.size.height};
    bool vf[3] = {any(autoresizingMask_ & M::FlexibleTopMargin), any(autoresizingMask_ & M::FlexibleHeight),
                  any(autoresizingMask_ & M::FlexibleBottomMargin)};
    shareOut(newSize.width - oldSize.width, h, hf);
    shareOut(newSize.height - oldSize.height, v, vf);
    // Shrinking can push a size below zero, and setFrame would standardize that into a positive
    // size on the other side of the origin, hence the clamp.
    setFrame({{h[0], v[0]}, {std::max<CGFloat>(0, h[1]), std::max<CGFloat>(0, v[1])}});
}

CGAffineTransform UIView::transformToSuperview() const {
    // Moves the middle of the bounds to the origin, applies the transform there, then moves on to
    // center_. For bounds (0, 100, 320, 400), no transform and center (160, 200), the point (0,
    // 100) becomes (-160, -200) and then (0, 0).
    CGPoint bc{bounds_.origin.x + bounds_.size.width / 2, bounds_.origin.y + bounds_.size.height / 2};
    CGAffineTransform t = graphics::CGAffineTransformMakeTranslation(-bc.x, -bc.y);
    if (!isIdentity(transform_)) t = graphics::CGAffineTransformConcat(t, transform_);
    return graphics::CGAffineTransformConcat(t, graphics::CGAffineTransformMakeTranslation(center_.x, center_.y));
}

CGAffineTransform UIView::transformToRoot() const {
    CGAffineTransform t = graphics::CGAffineTransformIdentity;
    // The top-most view's own coordinates are the root's (a window's bounds are its screen space).
    for (const UIView* v = this; v->superview_; v = v->superview_) {
        // Concat applies its first argument first, so the walk outwards has to append the steps in
        // this order.
        t = graphics::CGAffineTransformConcat(t, v->transformToSuperview());
    }
    return t;
}

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    // Goes by way of root coordinates, so both views must share a root for the result to have a
    // meaning.
    CGPoint root = graphics::CGPointApplyAffineTransform(point, transformToRoot());
    if (!view) return root;
    return graphics::CGPointApplyAffineTransform(root, invert(view->transformToRoot()));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    CGPoint root = view ? graphics::CGPointApplyAffineTransform(point, view->transformToRoot()) : point;
    return graphics::CGPointApplyAffineTransform(root, invert(transformToRoot()));
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const {
    CGAffineTransform t = transformToRoot();
    // Joined into one matrix because a rotated rectangle comes out as its bounding box; converting
    // in two rounds could box it twice and enlarge it.
    if (view) t = graphics::CGAffineTransformConcat(t, invert(view->transformToRoot()));
    return graphics::CGRectApplyAffineTransform(rect, t);
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const {
    CGAffineTransform t = view ? view->transformToRoot() : graphics::CGAffineTransformIdentity;
    t = graphics::CGAffineTransformConcat(t, invert(transformToRoot()));
    return graphics::CGRectApplyAffineTransform(rect, t);
}

// --- hierarchy

bool UIView::isDescendantOfView(const UIView* view) const {
    // Starts at the view itself, so a view counts as its own descendant; endEditing needs this
    // when it is called on the first responder.
    for (const UIView* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

void UIView::detachSubview(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // The hook runs while the view is still in the list and still has its superview.
    willRemoveSubview(view);
    subviews_.erase(it);
    view->superview_ = nullptr;
}

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, NSInteger index) {
    // Inserting an ancestor would close the tree into a loop, and the walks up superview_ would
    // not end.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    auto oldWindow = view->window();
    UIView* oldParent = view->superview_;
    // view may be the old parent's own element, which the detachment below destroys: this copy keeps
    // the view (and the reference) alive until it is inserted here.
    std::shared_ptr<UIView> keep = view;  // NOLINT(performance-unnecessary-copy-initialization)
    // Empty while this view is still being constructed.
    auto selfView = std::static_pointer_cast<UIView>(weak_from_this().lock());
    // Putting a view back under the same parent is a mere reorder, without the move callbacks or
    // didAddSubview.
    if (oldParent != this) view->willMoveToSuperview(selfView);
    if (oldParent) oldParent->detachSubview(view);
    // Clamped after the detachment, because the index counts positions in the list without the
    // view.
    index = std::clamp<NSInteger>(index, 0, static_cast<NSInteger>(subviews_.size()));
    subviews_.insert(subviews_.begin() + index, view);
    bool moved = oldParent != this;
    view->superview_ = this;
    if (moved) {
        view->didMoveToSuperview();
        didAddSubview(view);
    }
    if (view->window() != oldWindow) view->notifyMovedToWindow();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    // A view that is already a child leaves the list before it goes back in: with three subviews
    // the index is 2, the end of the remaining two.
    insertSubviewAtIndex(view, static_cast<NSInteger>(subviews_.size()) + (view && view->superview_ == this ? -1 : 0));
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    // Detaching first makes the sibling's index fit the shortened list: in A, B, C, putting A
    // below C finds C at 1 and gives B, A, C. An unknown sibling puts the view on top.
    if (view && view->superview_ == this) detachSubview(view);
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    insertSubviewAtIndex(view, it == subviews_.end() ? static_cast<NSInteger>(subviews_.size()) : it - subviews_.begin());
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    if (view && view->superview_ == this) detachSubview(view);
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    insertSubviewAtIndex(view, it == subviews_.end() ? static_cast<NSInteger>(subviews_.size()) : it - subviews_.begin() + 1);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    // The last subview is the front one, matching the reverse walk in hitTestWithEvent.
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(view);
}

void UIView::removeFromSuperview() {
    UIView* parent = superview_;
    if (!parent) return;
    // The parent's list may hold the last reference; this one keeps the view alive through the
    // callbacks below.
    auto keep = self<UIView>();
    bool hadWindow = window() != nullptr;
    willMoveToSuperview(nullptr);
    parent->detachSubview(keep);
    didMoveToSuperview();
    if (hadWindow) notifyMovedToWindow();
}

void UIView::notifyMovedToWindow() {
    if (isFirstResponder() && !window()) resignFirstResponder();
    didMoveToWindow();
    // Iterates over a copy, since a callback may change the subviews.
    auto children = subviews_;
    for (auto& child : children) child->notifyMovedToWindow();
}

std::shared_ptr<UIWindow> UIView::window() const {
    const UIView* v = this;
    while (v->superview_) v = v->superview_;
    auto* window = dynamic_cast<const UIWindow*>(v);
    if (!window) return nullptr;
    return std::static_pointer_cast<UIWindow>(const_cast<UIWindow*>(window)->weak_from_this().lock());
}

std::shared_ptr<UIView> UIView::viewWithTag(NSInteger tag) {
    if (tag_ == tag) return self<UIView>();
    for (auto& child : subviews_) {
        if (auto found = child->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// --- appearance and layout

void UIView::setAlpha(CGFloat alpha) { alpha_ = std::clamp<CGFloat>(alpha, 0, 1); }

void UIView::drawRect(CGRect) {}

// Nothing is deferred: layout runs inside this call, so calling it from layoutSubviews would
// recurse.
void UIView::setNeedsLayout() { layoutSubviews(); }

void UIView::layoutIfNeeded() { layoutSubviews(); }

void UIView::sizeToFit() {
    CGSize s = sizeThatFits(bounds_.size);
    CGRect f = frame();
    setFrame({f.origin, s});
}

// --- events

bool UIView::pointInsideWithEvent(CGPoint point, const UIEvent*) const {
    return graphics::CGRectContainsPoint(bounds_, point);
}

std::shared_ptr<UIView> UIView::hitTestWithEvent(CGPoint point, const UIEvent* event) {
    // Rules out the whole subtree, as does a point outside the bounds, even if a subview sticks
    // out there.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    if (!pointInsideWithEvent(point, event)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& child = *it;
        CGPoint local = graphics::CGPointApplyAffineTransform(point, invert(child->transformToSuperview()));
        if (auto hit = child->hitTestWithEvent(local, event)) return hit;
    }
    return self<UIView>();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // Keeps a recognizer on one view at a time; adding it to the same view again moves it to the
    // end instead of listing it twice.
    if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer);
    recognizers_.push_back(recognizer);
    recognizer->attachToView(self<UIView>());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    recognizer->detachFromView();
    recognizers_.erase(it);
}

bool UIView::endEditing(bool force) {
    auto current = UIResponder::currentFirstResponder();
    auto* view = dynamic_cast<UIView*>(current.get());
    if (!view || !view->isDescendantOfView(this)) return true;
    if (view->resignFirstResponder()) return true;
    if (force) {
        // A forced end: the responder is told to resign even when it would rather not.
        return view->resignFirstResponder();
    }
    return false;
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
    // Together with the controller's nextResponder, this puts the controller between its view and
    // that view's superview.
    if (auto controller = controller_.lock()) return controller;
    return superview();
}

}  // namespace ui
