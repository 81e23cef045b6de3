#pragma once
// A view whose content is larger than itself: contentOffset is the bounds origin (the content point at
// the view's top left), contentSize the content's extent. A drag (a touch moved more than 10 points
// vertically) scrolls by the finger's movement; when it ends the offset is brought back into range, as
// the phone's bounce does, with no deceleration. Programmatic offsets are taken as given, unclamped.
// Main thread only.

#include <memory>
#include <vector>

#include "ui/UIView.h"

namespace ui {

class UIScrollView;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(UIScrollView& scrollView) {}
    virtual void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) {}
};

// Told when a drag of a scroll view ends, at the offset it ended at, before the offset is brought back
// into range: how far the content was pulled down (a pull-to-refresh component outside this framework).
class UIScrollViewDragObserver {
public:
    virtual ~UIScrollViewDragObserver() = default;
    virtual void scrollViewDragWillEndAtOffset(UIScrollView& scrollView, CGPoint offset) = 0;
};

class UIScrollView : public UIView {
public:
    UIScrollView();
    explicit UIScrollView(CGRect frame);

    CGPoint contentOffset() const { return bounds().origin; }
    virtual void setContentOffset(CGPoint offset);
    void setContentOffsetAnimated(CGPoint offset, bool animated) { setContentOffset(offset); }
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size) { contentSize_ = size; }
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets inset) { contentInset_ = inset; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
    bool isDragging() const { return dragging_; }

    // Held weakly. A table view's delegate is its scroll view delegate too.
    std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }
    void setScrollDelegate(const std::shared_ptr<UIScrollViewDelegate>& d) { scrollDelegate_ = d; }

    // Observers are held weakly, told in the order added; adding one twice adds it once.
    void addDragObserver(const std::shared_ptr<UIScrollViewDragObserver>& observer);
    void removeDragObserver(const UIScrollViewDragObserver* observer);

    // The smallest and largest offsets a drag settles at (content inset included).
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;
    CGPoint clampedContentOffset(CGPoint offset) const;
    // Scrolls by (dx, dy) as one finished drag would: the result is brought into range. Returns whether
    // the offset changed. EventInjection's scroll uses this.
    bool scrollByDragging(CGFloat dx, CGFloat dy);
    // scrollRectToVisible:animated: — scrolls as little as needed for rect (content coordinates) to be in
    // view, within the range a drag settles in; a rect taller or wider than the view shows its start.
    // Nothing when it is in view already. Animations end at once here.
    void scrollRectToVisibleAnimated(CGRect rect, bool animated);

    void touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesMovedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesCancelledWithEvent(const UITouches& touches, const UIEvent& event) override;

protected:
    // After every offset change; the default lays out again.
    virtual void contentOffsetDidChange();
    // A drag ended at this offset before it is brought into range (a table's refresh control looks at
    // how far the content was pulled down).
    virtual void dragWillEndAtOffset(CGPoint offset) {}
    // Whether the current touch began a drag (so subclasses skip their tap handling).
    bool touchBecameDrag() const { return touchIsDrag_; }
    // Whether the current touch, which began at the given window location, should turn into a drag.
    virtual bool shouldBeginDragForTouch(const UITouch& touch) const;
    std::shared_ptr<UIScrollViewDelegate> activeScrollDelegate() const { return scrollDelegate(); }

private:
    void endDrag();
    void dragEndsAtOffset(CGPoint offset);
    std::vector<std::weak_ptr<UIScrollViewDragObserver>> dragObservers_;
    CGSize contentSize_;
    UIEdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool showsVertical_ = true;
    bool dragging_ = false;
    bool touchIsDrag_ = false;
    CGPoint touchStart_;
    std::weak_ptr<UIScrollViewDelegate> scrollDelegate_;
};

}  // namespace ui
