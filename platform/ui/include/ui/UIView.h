#pragma once
// A rectangle on the screen and the views inside it.
//
// Geometry follows the phone: a view keeps its bounds (own coordinates), its centre (in the superview's
// coordinates) and a transform about the centre; frame is derived from them. Changing the bounds size
// (through setFrame or setBounds) resizes the subviews by their autoresizing masks when
// autoresizesSubviews is on (the default): on each axis, the size change is shared out among the
// flexible parts (left margin, width, right margin; top margin, height, bottom margin) in proportion to
// their current sizes, or equally when those are all zero. Then layoutSubviews runs (at once: there is
// no deferred layout pass here, so what a caller reads is always laid out).
//
// Ownership: a view owns its subviews (shared_ptr); the superview is not owned. Create with
// std::make_shared. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/CALayer.h"
#include "ui/UIKitTypes.h"
#include "ui/UIResponder.h"

namespace ui {

class UIGestureRecognizer;
class UIViewController;
class UIWindow;

class UIView : public UIResponder {
public:
    UIView();
    // initWithFrame:
    explicit UIView(CGRect frame);
    ~UIView() override;

    // --- geometry
    CGRect frame() const;
    void setFrame(CGRect frame);
    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return transform_; }
    void setTransform(CGAffineTransform t);

    UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(UIViewAutoresizing mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }

    // Converts between this view's coordinates and another view's in the same window; a null view means
    // the window's coordinates (or, outside a window, the top-most superview's).
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;
    CGPoint convertPointToView(CGPoint p, const std::shared_ptr<UIView>& v) const { return convertPointToView(p, v.get()); }
    CGPoint convertPointFromView(CGPoint p, const std::shared_ptr<UIView>& v) const {
        return convertPointFromView(p, v.get());
    }
    CGRect convertRectToView(CGRect r, const std::shared_ptr<UIView>& v) const { return convertRectToView(r, v.get()); }
    CGRect convertRectFromView(CGRect r, const std::shared_ptr<UIView>& v) const {
        return convertRectFromView(r, v.get());
    }

    // --- hierarchy
    // None while the superview itself is still being constructed (a view may add subviews in its
    // constructor; they find their superview once it is made).
    std::shared_ptr<UIView> superview() const;
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Adds view on top of the others, first taking it out of its current superview. Adding self or an
    // ancestor is ignored.
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, NSInteger index);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // The window this view is in (the top-most ancestor when that is a window), or none.
    std::shared_ptr<UIWindow> window() const;

    NSInteger tag() const { return tag_; }
    void setTag(NSInteger tag) { tag_ = tag; }
    // This view or the first view inside it, depth first, whose tag is tag; none when there is none.
    std::shared_ptr<UIView> viewWithTag(NSInteger tag);

    // --- appearance
    // None (the default) draws no background.
    UIColorRef backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(UIColorRef color) { backgroundColor_ = std::move(color); }
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha);
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden) { hidden_ = hidden; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    CALayer& layer() { return layer_; }
    const CALayer& layer() const { return layer_; }

    // Draws the view's own content (not its background or subviews) into the current graphics context
    // (graphics::UIGraphicsGetCurrentContext()), in the view's coordinates. The default draws nothing.
    virtual void drawRect(CGRect rect);

    // --- layout
    virtual void layoutSubviews() {}
    // Layout is immediate here (see above): these run layoutSubviews at once.
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual CGSize sizeThatFits(CGSize size) const { return bounds_.size; }
    void sizeToFit();

    // --- events
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    bool isMultipleTouchEnabled() const { return false; }
    // The deepest visible, interaction-enabled view that contains point (in this view's coordinates),
    // front-most subviews first; none when point is outside or this view takes no touches (hidden,
    // interaction disabled, alpha below 0.01).
    virtual std::shared_ptr<UIView> hitTestWithEvent(CGPoint point, const UIEvent* event);
    virtual bool pointInsideWithEvent(CGPoint point, const UIEvent* event) const;

    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Resigns the first responder if it is this view or inside it.
    bool endEditing(bool force);

    std::shared_ptr<UIResponder> nextResponder() const override;

    // --- hooks for subclasses
    virtual void willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(const std::shared_ptr<UIView>& subview) {}
    virtual void willRemoveSubview(const std::shared_ptr<UIView>& subview) {}

    // Internal: the controller whose root view this is (set by UIViewController).
    void setViewController(const std::shared_ptr<UIViewController>& controller) { controller_ = controller; }
    std::shared_ptr<UIViewController> viewController() const { return controller_.lock(); }

public:
    // The transform from this view's coordinates to its superview's.
    CGAffineTransform transformToSuperview() const;

protected:
    // Runs after the bounds size changed: autoresizes the subviews, then layoutSubviews.
    virtual void boundsSizeDidChange(CGSize oldSize);

private:
    void resizeSubviewsWithOldSize(CGSize oldSize);
    void autoresizeWithOldSuperviewSize(CGSize oldSize, CGSize newSize);
    void detachSubview(const std::shared_ptr<UIView>& view);
    void notifyMovedToWindow();
    CGAffineTransform transformToRoot() const;

    CGRect bounds_;
    CGPoint center_;
    CGAffineTransform transform_ = graphics::CGAffineTransformIdentity;
    UIViewAutoresizing autoresizingMask_ = UIViewAutoresizing::None;
    bool autoresizesSubviews_ = true;
    UIViewContentMode contentMode_ = UIViewContentMode::ScaleToFill;
    // Not owning: the superview owns this view, and clears the pointer when it lets go or is destroyed.
    UIView* superview_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIViewController> controller_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    NSInteger tag_ = 0;
    UIColorRef backgroundColor_;
    CGFloat alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = true;
    bool userInteractionEnabled_ = true;
    CALayer layer_;
};

}  // namespace ui
