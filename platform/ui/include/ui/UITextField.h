#pragma once
// A one-line text entry. A tap (or becomeFirstResponder) starts editing: typed text goes into the field
// (EventInjection types into the first responder), each change sends EditingChanged and posts
// UITextFieldTextDidChangeNotification with the field as the object; Return asks the delegate
// (textFieldShouldReturn) and, when it agrees, sends EditingDidEndOnExit — and if anything listens for
// that event the field resigns, as the phone's keyboard does. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "ui/UIControl.h"

namespace ui {

class UITextField;

inline constexpr const char* UITextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

enum class UITextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class UITextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
enum class UIReturnKeyType { Default = 0, Go = 1, Google = 2, Join = 3, Next = 4, Route = 5, Search = 6, Send = 7, Done = 9 };
enum class UIKeyboardType { Default = 0, ASCIICapable = 1, NumbersAndPunctuation = 2, URL = 3, NumberPad = 4, EmailAddress = 7 };

// A character range in the field's text, counted in UTF-8 bytes here (the phone counts UTF-16 units).
struct NSRange {
    NSUInteger location = 0;
    NSUInteger length = 0;
    bool operator==(const NSRange&) const = default;
};

// Every operation is optional; the defaults are the phone's answers when the delegate lacks one.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField& textField) { return true; }
    virtual void textFieldDidBeginEditing(UITextField& textField) {}
    virtual bool textFieldShouldEndEditing(UITextField& textField) { return true; }
    virtual void textFieldDidEndEditing(UITextField& textField) {}
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& textField, NSRange range,
                                                                        const std::string& string) {
        return true;
    }
    virtual bool textFieldShouldClear(UITextField& textField) { return true; }
    virtual bool textFieldShouldReturn(UITextField& textField) { return true; }
};

class UITextField : public UIControl {
public:
    UITextField();
    explicit UITextField(CGRect frame);

    // Never none: an empty field has "" (as on the phone, which answers "" once edited).
    const std::string& text() const { return text_; }
    void setText(const std::optional<std::string>& text) { text_ = text.value_or(""); }
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> p) { placeholder_ = std::move(p); }
    const UIFontRef& font() const { return font_; }
    void setFont(UIFontRef font);
    const UIColorRef& textColor() const { return textColor_; }
    void setTextColor(UIColorRef c) { textColor_ = std::move(c); }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment a) { alignment_ = a; }
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle s) { borderStyle_ = s; }
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode m) { clearButtonMode_ = m; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; }
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType t) { returnKeyType_ = t; }
    UIKeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(UIKeyboardType t) { keyboardType_ = t; }

    // Held weakly, as on the phone.
    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITextFieldDelegate>& d) { delegate_ = d; }

    bool isEditing() const { return isFirstResponder(); }
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Keyboard input while editing (EventInjection calls these on the first responder): replaces nothing,
    // appends at the end. Each asks the delegate first; returns whether the text changed.
    bool insertText(const std::string& text);
    bool deleteBackward();
    // The Return key: see the header comment. Returns what the delegate answered.
    bool pressReturn();

    void drawRect(CGRect rect) override;

protected:
    void controlTouchUpInside(CGPoint localPoint) override;

private:
    void textDidChange();
    std::string text_;
    std::optional<std::string> placeholder_;
    UIFontRef font_;
    UIColorRef textColor_;
    NSTextAlignment alignment_ = NSTextAlignment::Left;
    UITextBorderStyle borderStyle_ = UITextBorderStyle::None;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewMode::Never;
    bool secure_ = false;
    UIReturnKeyType returnKeyType_ = UIReturnKeyType::Default;
    UIKeyboardType keyboardType_ = UIKeyboardType::Default;
    std::weak_ptr<UITextFieldDelegate> delegate_;
};

}  // namespace ui
