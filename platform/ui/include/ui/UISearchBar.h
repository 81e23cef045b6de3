#pragma once
// A search bar (44 points high): text, placeholder and a delegate, drawn as a bar with a rounded field.
// It keeps what it is given but does no searching of its own; no screen of the system searches with it.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "ui/UIView.h"

namespace ui {

class UISearchBar;

// No operation is required; the system's lists adopt the protocol without implementing any.
class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual void searchBarTextDidChange(UISearchBar& searchBar, const std::string& searchText) {}
    virtual void searchBarSearchButtonClicked(UISearchBar& searchBar) {}
    virtual void searchBarCancelButtonClicked(UISearchBar& searchBar) {}
};

class UISearchBar : public UIView {
public:
    UISearchBar();
    explicit UISearchBar(CGRect frame);

    const std::string& text() const { return text_; }
    void setText(const std::optional<std::string>& text) { text_ = text.value_or(""); }
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> p) { placeholder_ = std::move(p); }
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool s) { showsCancelButton_ = s; }
    std::shared_ptr<UISearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UISearchBarDelegate>& d) { delegate_ = d; }

    CGSize sizeThatFits(CGSize size) const override { return {size.width, 44}; }
    void drawRect(CGRect rect) override;

private:
    std::string text_;
    std::optional<std::string> placeholder_;
    bool showsCancelButton_ = false;
    std::weak_ptr<UISearchBarDelegate> delegate_;
};

}  // namespace ui
