#pragma once
// A sheet of choices. Button numbering: initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:
// otherButtonTitles: gives the destructive button (when given) index 0, the further buttons the next
// indices in their order, and the cancel button (when given) the last index; addButtonWithTitle appends
// and returns the new button's index, counted from 0. cancelButtonIndex and destructiveButtonIndex are -1
// until set (by the initialiser or the setters).
//
// On the phone the sheet rises from the bottom of the window with the cancel button last, set apart; on
// the pad (showFromRect..., showFromBarButtonItem..., and showInView) it shows as a box near its anchor
// without the cancel button, and a tap outside it dismisses it with cancelButtonIndex, as there.
// Pressing a button sends actionSheetClickedButtonAtIndex, actionSheetWillDismissWithButtonIndex and
// actionSheetDidDismissWithButtonIndex to the (weakly held) delegate. Stacking with alerts: see
// UIAlertView.h. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/UIView.h"

namespace ui {

class UIActionSheet;
class UIBarButtonItem;
class UITabBar;

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, NSInteger buttonIndex) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet& actionSheet, NSInteger buttonIndex) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet, NSInteger buttonIndex) {}
    virtual void willPresentActionSheet(UIActionSheet& actionSheet) {}
    virtual void didPresentActionSheet(UIActionSheet& actionSheet) {}
};

enum class UIActionSheetStyle { Automatic = -1, Default = 0, BlackTranslucent = 2, BlackOpaque = 1 };

class UIActionSheet : public UIView {
public:
    // initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles:
    UIActionSheet(std::optional<std::string> title, const std::shared_ptr<UIActionSheetDelegate>& delegate,
                  std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                  std::vector<std::string> otherButtonTitles = {});
    ~UIActionSheet() override;

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
    std::shared_ptr<UIActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIActionSheetDelegate>& d) { delegate_ = d; }
    UIActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(UIActionSheetStyle s) { style_ = s; }

    NSInteger addButtonWithTitle(std::string title);
    NSInteger numberOfButtons() const { return static_cast<NSInteger>(buttons_.size()); }
    std::optional<std::string> buttonTitleAtIndex(NSInteger index) const;
    NSInteger cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(NSInteger index) { cancelButtonIndex_ = index; }
    NSInteger destructiveButtonIndex() const { return destructiveButtonIndex_; }
    void setDestructiveButtonIndex(NSInteger index) { destructiveButtonIndex_ = index; }
    // The first button that is neither the cancel nor the destructive one; -1 when none.
    NSInteger firstOtherButtonIndex() const;

    // Every show form shows the sheet in front of the window of the view (or item) given, else the key
    // window; the anchor matters on the pad only.
    void showInView(const std::shared_ptr<UIView>& view);
    void showFromRectInViewAnimated(CGRect rect, const std::shared_ptr<UIView>& view, bool animated);
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndexAnimated(NSInteger buttonIndex, bool animated);
    bool pressButtonAtIndex(NSInteger buttonIndex);
    // Whether the cancel button is drawn (not on the pad).
    bool showsCancelButton() const;

    CGRect panelRect() const;
    // Empty for a button that is not drawn.
    CGRect rectForButtonAtIndex(NSInteger index) const;

    void drawRect(CGRect rect) override;
    void touchesBeganWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesMovedWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesCancelledWithEvent(const UITouches&, const UIEvent&) override {}

private:
    struct Layout;
    Layout layout() const;
    void present(const std::shared_ptr<UIView>& inView, std::optional<CGRect> anchorInWindow);

    std::optional<std::string> title_;
    std::weak_ptr<UIActionSheetDelegate> delegate_;
    std::vector<std::string> buttons_;
    NSInteger cancelButtonIndex_ = -1;
    NSInteger destructiveButtonIndex_ = -1;
    UIActionSheetStyle style_ = UIActionSheetStyle::Automatic;
    std::optional<CGRect> anchor_;  // window coordinates, pad only
    bool visible_ = false;
};

}  // namespace ui
