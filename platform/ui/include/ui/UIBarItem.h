#pragma once
// Items shown in bars: bar button items (navigation bar buttons), tab bar items, and the navigation
// item that describes what a screen shows in the navigation bar. Items are plain model objects; the bars
// draw them and route taps to them. Owned through std::shared_ptr; main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/TargetAction.h"
#include "ui/UIKitTypes.h"

namespace ui {

class UIView;

class UIBarItem : public std::enable_shared_from_this<UIBarItem> {
public:
    virtual ~UIBarItem() = default;
    UIBarItem() = default;
    UIBarItem(const UIBarItem&) = delete;
    UIBarItem& operator=(const UIBarItem&) = delete;

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const UIImageRef& image() const { return image_; }
    void setImage(UIImageRef image) { image_ = std::move(image); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    NSInteger tag() const { return tag_; }
    void setTag(NSInteger tag) { tag_ = tag; }

private:
    std::optional<std::string> title_;
    UIImageRef image_;
    bool enabled_ = true;
    NSInteger tag_ = 0;
};

enum class UIBarButtonSystemItem {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Compose = 7,
    Reply = 8,
    Action = 9,
    Organize = 10,
    Bookmarks = 11,
    Search = 12,
    Refresh = 13,
    Stop = 14,
    Camera = 15,
    Trash = 16,
    Play = 17,
    Pause = 18,
    Rewind = 19,
    FastForward = 20,
};

enum class UIBarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class UIBarButtonItem : public UIBarItem {
public:
    using Action = std::function<void(UIBarButtonItem&)>;

    UIBarButtonItem() = default;
    // initWithBarButtonSystemItem:target:action: — a system item draws its own glyph (Refresh, Action,
    // ...) or its own word (Done, Cancel, Edit, Save); its title stays none.
    static std::shared_ptr<UIBarButtonItem> initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem item,
                                                                                   Action action);
    // initWithTitle:style:target:action:
    static std::shared_ptr<UIBarButtonItem> initWithTitleStyleTargetAction(std::optional<std::string> title,
                                                                          UIBarButtonItemStyle style, Action action);
    // initWithCustomView: — the bar shows the view in the item's place.
    static std::shared_ptr<UIBarButtonItem> initWithCustomView(std::shared_ptr<UIView> view);

    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style) { style_ = style; }
    const std::shared_ptr<UIView>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<UIView> view) { customView_ = std::move(view); }
    // target/action as one callback; empty does nothing when tapped.
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }

    // What a tap does: runs the action when the item is enabled. Returns whether it ran.
    bool sendAction();

    // The text the bar shows: the title, or a system item's word ("Done", "Cancel", ...); none for a
    // glyph-only system item.
    std::optional<std::string> displayTitle() const;
    // A short name of a system item ("refresh", "action", ...) for screen dumps; none for other items.
    std::optional<std::string> systemItemName() const;

private:
    std::optional<UIBarButtonSystemItem> systemItem_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    std::shared_ptr<UIView> customView_;
    Action action_;
};

class UITabBarItem : public UIBarItem {
public:
    UITabBarItem() = default;
    // initWithTitle:image:tag:
    static std::shared_ptr<UITabBarItem> initWithTitleImageTag(std::optional<std::string> title, UIImageRef image,
                                                              NSInteger tag);

    // Shown instead of the image while the tab is selected; none shows the image.
    const UIImageRef& selectedImage() const { return selectedImage_; }
    void setSelectedImage(UIImageRef image) { selectedImage_ = std::move(image); }
    // The badge text; none shows no badge (an empty text shows an empty badge, as on the phone).
    const std::optional<std::string>& badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::optional<std::string> value) { badgeValue_ = std::move(value); }

private:
    UIImageRef selectedImage_;
    std::optional<std::string> badgeValue_;
};

// What a screen puts into the navigation bar while it is on top of a navigation stack.
class UINavigationItem : public std::enable_shared_from_this<UINavigationItem> {
public:
    UINavigationItem() = default;
    explicit UINavigationItem(std::optional<std::string> title) : title_(std::move(title)) {}

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    // Shown in place of the title when set.
    const std::shared_ptr<UIView>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view) { titleView_ = std::move(view); }

    const std::shared_ptr<UIBarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { left_ = std::move(item); }
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { right_ = std::move(item); }
    // The button that leads back to this item's screen from the screen pushed above it; none makes the
    // bar show this item's title (or "Back" when it has none).
    const std::shared_ptr<UIBarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { back_ = std::move(item); }
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides) { hidesBackButton_ = hides; }

private:
    std::optional<std::string> title_;
    std::shared_ptr<UIView> titleView_;
    std::shared_ptr<UIBarButtonItem> left_;
    std::shared_ptr<UIBarButtonItem> right_;
    std::shared_ptr<UIBarButtonItem> back_;
    bool hidesBackButton_ = false;
};

}  // namespace ui
