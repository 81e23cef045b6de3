#include "ui/UIBarItem.h"

namespace ui {

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem item,
                                                                                         Action action) {
    auto b = std::make_shared<UIBarButtonItem>();
    b->systemItem_ = item;
    b->action_ = std::move(action);
    if (item == UIBarButtonSystemItem::Done) b->style_ = UIBarButtonItemStyle::Done;
    return b;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithTitleStyleTargetAction(std::optional<std::string> title,
                                                                                UIBarButtonItemStyle style, Action action) {
    auto b = std::make_shared<UIBarButtonItem>();
    b->setTitle(std::move(title));
    b->style_ = style;
    b->action_ = std::move(action);
    return b;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithCustomView(std::shared_ptr<UIView> view) {
    auto b = std::make_shared<UIBarButtonItem>();
    b->customView_ = std::move(view);
    return b;
}

bool UIBarButtonItem::sendAction() {
    if (!isEnabled() || !action_) return false;
    auto keep = std::static_pointer_cast<UIBarButtonItem>(shared_from_this());
    auto action = action_;
    action(*this);
    return true;
}

std::optional<std::string> UIBarButtonItem::displayTitle() const {
    if (title()) return title();
    if (!systemItem_) return std::nullopt;
    switch (*systemItem_) {
        case UIBarButtonSystemItem::Done: return std::string("Done");
        case UIBarButtonSystemItem::Cancel: return std::string("Cancel");
        case UIBarButtonSystemItem::Edit: return std::string("Edit");
        case UIBarButtonSystemItem::Save: return std::string("Save");
        default: return std::nullopt;
    }
}

std::optional<std::string> UIBarButtonItem::systemItemName() const {
    if (!systemItem_) return std::nullopt;
    static const char* names[] = {"done",   "cancel",   "edit",      "save",    "add",    "flexible space", "fixed space",
                                  "compose", "reply",   "action",    "organize", "bookmarks", "search",      "refresh",
                                  "stop",   "camera",   "trash",     "play",    "pause",  "rewind",         "fast forward"};
    auto i = static_cast<std::size_t>(*systemItem_);
    if (i >= std::size(names)) return std::nullopt;
    return std::string(names[i]);
}

std::shared_ptr<UITabBarItem> UITabBarItem::initWithTitleImageTag(std::optional<std::string> title, UIImageRef image,
                                                                 NSInteger tag) {
    auto item = std::make_shared<UITabBarItem>();
    item->setTitle(std::move(title));
    item->setImage(std::move(image));
    item->setTag(tag);
    return item;
}

}  // namespace ui
