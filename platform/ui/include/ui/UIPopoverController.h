#pragma once
// A box that shows a screen next to an anchor (a rectangle in a view, or a bar button item), over the
// window's screens and under its alerts. A tap outside the box asks the delegate
// (popoverControllerShouldDismissPopover), closes the popover and tells it
// (popoverControllerDidDismissPopover); dismissPopoverAnimated closes it from code and tells nobody, as on
// the phone. The box goes below the anchor (arrow up) when that is permitted and fits, else above, to the
// left or to the right, in that order. While shown, the popover is kept alive by its window.
// Main thread only.

#include <memory>
#include <optional>

#include "ui/UIKitTypes.h"

namespace ui {

class UIBarButtonItem;
class UIPopoverController;
class UIView;
class UIViewController;
class UIWindow;

enum class UIPopoverArrowDirection : unsigned { Up = 1, Down = 2, Left = 4, Right = 8, Any = 15, Unknown = ~0u };
template <>
struct EnableBitMask<UIPopoverArrowDirection> : std::true_type {};

class UIPopoverControllerDelegate {
public:
    virtual ~UIPopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(UIPopoverController& popover) { return true; }
    virtual void popoverControllerDidDismissPopover(UIPopoverController& popover) {}
};

class UIPopoverController : public std::enable_shared_from_this<UIPopoverController> {
public:
    // initWithContentViewController:
    static std::shared_ptr<UIPopoverController> initWithContentViewController(std::shared_ptr<UIViewController> content);
    ~UIPopoverController();

    std::shared_ptr<UIViewController> contentViewController() const { return content_; }
    std::shared_ptr<UIPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIPopoverControllerDelegate>& d) { delegate_ = d; }

    // rect is in view's coordinates. Ignored (logged) when view is in no window.
    void presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRect rect, const std::shared_ptr<UIView>& view,
                                                                      UIPopoverArrowDirection directions, bool animated);
    void presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(const std::shared_ptr<UIBarButtonItem>& item,
                                                                        UIPopoverArrowDirection directions, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return visible_; }
    UIPopoverArrowDirection popoverArrowDirection() const { return arrow_; }
    // Where the box is and what it points at, in window coordinates (while visible).
    CGRect popoverFrame() const { return frame_; }
    CGRect anchorRect() const { return anchor_; }

    // A tap outside the box, as the backdrop reports it.
    void tapOutside();

    UIPopoverController() = default;

private:
    void present(const std::shared_ptr<UIWindow>& window, CGRect anchor, UIPopoverArrowDirection directions);
    void close();

    std::shared_ptr<UIViewController> content_;
    CGSize contentSize_{320, 480};
    std::weak_ptr<UIPopoverControllerDelegate> delegate_;
    std::shared_ptr<UIView> backdrop_;
    bool visible_ = false;
    UIPopoverArrowDirection arrow_ = UIPopoverArrowDirection::Unknown;
    CGRect frame_;
    CGRect anchor_;
};

}  // namespace ui
