#pragma once
// A modal alert: a title, a message and buttons, over a dimmed window.
//
// Buttons: the cancel button, when given, has index 0; the further buttons follow from 1 in their order
// (from 0 when there is no cancel button); addButtonWithTitle appends and returns the new index.
// Pressing a button (a tap, or EventInjection) dismisses the alert and sends, in this order,
// alertViewClickedButtonAtIndex, alertViewWillDismissWithButtonIndex and
// alertViewDidDismissWithButtonIndex to the delegate — held weakly: when it is gone nothing is told.
// dismissWithClickedButtonIndexAnimated dismisses from code and sends only the two dismiss calls.
//
// One alert or action sheet is in front at a time. Showing one while another is up puts the new one in
// front; the older waits hidden behind it and comes back when the newer is dismissed (the phone's
// stacking). While shown, the alert is kept alive by the window that shows it. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/UIView.h"

namespace ui {

class UIAlertView;
class UITextField;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView& alertView, NSInteger buttonIndex) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView& alertView, NSInteger buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, NSInteger buttonIndex) {}
    virtual void willPresentAlertView(UIAlertView& alertView) {}
    virtual void didPresentAlertView(UIAlertView& alertView) {}
};

enum class UIAlertViewStyle { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

class UIAlertView : public UIView {
public:
    // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:
    UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                const std::shared_ptr<UIAlertViewDelegate>& delegate, std::optional<std::string> cancelButtonTitle,
                std::vector<std::string> otherButtonTitles = {});
    ~UIAlertView() override;

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> m) { message_ = std::move(m); }
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIAlertViewDelegate>& d) { delegate_ = d; }
    UIAlertViewStyle alertViewStyle() const { return style_; }
    // The plain and secure styles show one text field, the login style two.
    void setAlertViewStyle(UIAlertViewStyle style);
    // The text field at index, none when the style shows none there.
    std::shared_ptr<UITextField> textFieldAtIndex(NSInteger index) const;

    NSInteger addButtonWithTitle(std::string title);
    NSInteger numberOfButtons() const { return static_cast<NSInteger>(buttons_.size()); }
    // None for an index out of range.
    std::optional<std::string> buttonTitleAtIndex(NSInteger index) const;
    NSInteger cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(NSInteger index) { cancelButtonIndex_ = index; }
    // -1 when there are no further buttons.
    NSInteger firstOtherButtonIndex() const;

    void show();
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndexAnimated(NSInteger buttonIndex, bool animated);
    // A button press, as a tap on it does. False when not shown or the index is out of range.
    bool pressButtonAtIndex(NSInteger buttonIndex);

    // The panel and each button's place, in the alert's (the window's) coordinates.
    CGRect panelRect() const;
    CGRect rectForButtonAtIndex(NSInteger index) const;

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    void touchesBeganWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesMovedWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesCancelledWithEvent(const UITouches&, const UIEvent&) override {}

private:
    struct Layout;
    Layout layout() const;
    void finishDismiss(NSInteger index);

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::weak_ptr<UIAlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    NSInteger cancelButtonIndex_ = -1;
    UIAlertViewStyle style_ = UIAlertViewStyle::Default;
    std::vector<std::shared_ptr<UITextField>> fields_;
    bool visible_ = false;
};

}  // namespace ui
