#include "ui/EventInjection.h"

#include <algorithm>
#include <cmath>

#include "AlertStack.h"
#include "BarItemLocation.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplication.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UINavigationBar.h"
#include "ui/UITabBar.h"
#include "ui/UITableView.h"
#include "ui/UITextField.h"
#include "ui/UIWindow.h"

namespace ui {

std::shared_ptr<UIWindow> EventInjection::targetWindow() { return detail::windowFor(nullptr); }

bool EventInjection::touchDown(CGPoint p) {
    auto w = targetWindow();
    return w && w->sendTouch(UITouchPhase::Began, p);
}

bool EventInjection::touchMove(CGPoint p) {
    auto w = targetWindow();
    return w && w->sendTouch(UITouchPhase::Moved, p);
}

bool EventInjection::touchUp(CGPoint p) {
    auto w = targetWindow();
    return w && w->sendTouch(UITouchPhase::Ended, p);
}

bool EventInjection::touchCancel() {
    auto w = targetWindow();
    return w && w->sendTouch(UITouchPhase::Cancelled, CGPointZero);
}

bool EventInjection::tap(CGPoint p) {
    if (!touchDown(p)) return false;
    return touchUp(p);
}

bool EventInjection::longPress(CGPoint p, double seconds, const std::function<void(double)>& advanceClock) {
    if (!touchDown(p)) return false;
    if (advanceClock) advanceClock(seconds);
    return touchUp(p);
}

bool EventInjection::drag(CGPoint from, CGPoint to, int steps) {
    if (!touchDown(from)) return false;
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        CGFloat f = static_cast<CGFloat>(i) / steps;
        touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    return touchUp(to);
}

bool EventInjection::scroll(CGPoint p, CGFloat dy) {
    auto w = targetWindow();
    if (!w) return false;
    for (auto v = w->hitTestWithEvent(p, nullptr); v; v = v->superview()) {
        if (auto s = std::dynamic_pointer_cast<UIScrollView>(v)) return s->scrollByDragging(0, dy);
    }
    return false;
}

namespace {
std::shared_ptr<UITextField> editingField() {
    return std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
}
}  // namespace

bool EventInjection::typeText(const std::string& text) {
    auto f = editingField();
    return f && f->insertText(text);
}

bool EventInjection::pressReturn() {
    auto f = editingField();
    return f && f->pressReturn();
}

bool EventInjection::deleteBackward() {
    auto f = editingField();
    return f && f->deleteBackward();
}

std::shared_ptr<UIView> EventInjection::frontAlert() { return detail::AlertStack::shared().front(); }

bool EventInjection::pressAlertButtonAtIndex(NSInteger index) {
    auto front = frontAlert();
    if (auto a = std::dynamic_pointer_cast<UIAlertView>(front)) return a->pressButtonAtIndex(index);
    if (auto s = std::dynamic_pointer_cast<UIActionSheet>(front)) return s->pressButtonAtIndex(index);
    return false;
}

bool EventInjection::pressAlertButtonWithTitle(const std::string& title) {
    auto front = frontAlert();
    if (auto a = std::dynamic_pointer_cast<UIAlertView>(front)) {
        for (NSInteger i = 0; i < a->numberOfButtons(); ++i) {
            if (a->buttonTitleAtIndex(i) == title) return a->pressButtonAtIndex(i);
        }
    }
    if (auto s = std::dynamic_pointer_cast<UIActionSheet>(front)) {
        for (NSInteger i = 0; i < s->numberOfButtons(); ++i) {
            if (s->buttonTitleAtIndex(i) == title) return s->pressButtonAtIndex(i);
        }
    }
    return false;
}

std::optional<CGPoint> EventInjection::pointForRow(UITableView& table, const NSIndexPath& ip) {
    if (ip.section() < 0 || ip.section() >= table.numberOfSections() || ip.row() < 0 ||
        ip.row() >= table.numberOfRowsInSection(ip.section()) || !table.window()) {
        return std::nullopt;
    }
    table.scrollToRowAtIndexPathAtScrollPositionAnimated(ip, UITableViewScrollPosition::None, false);
    CGRect r = table.rectForRowAtIndexPath(ip);
    // Left of the middle: clear of the accessory and the section index.
    CGPoint local{r.origin.x + r.size.width * 0.4, r.origin.y + r.size.height / 2};
    return table.convertPointToView(local, nullptr);
}

bool EventInjection::tapRow(UITableView& table, const NSIndexPath& ip) {
    auto p = pointForRow(table, ip);
    return p && tap(*p);
}

bool EventInjection::tapAccessory(UITableView& table, const NSIndexPath& ip) {
    if (!pointForRow(table, ip)) return false;
    auto cell = table.cellForRowAtIndexPath(ip);
    if (!cell) return false;
    CGRect r = cell->accessoryButtonRect();
    if (CGRectIsEmpty(r)) r = cell->accessoryRect();
    if (CGRectIsEmpty(r)) return false;
    CGPoint local{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    return tap(cell->convertPointToView(local, nullptr));
}

bool EventInjection::longPressRow(UITableView& table, const NSIndexPath& ip, double seconds,
                                  const std::function<void(double)>& advanceClock) {
    auto p = pointForRow(table, ip);
    return p && longPress(*p, seconds, advanceClock);
}

bool EventInjection::tapBarButtonItem(const UIBarButtonItem& item) {
    auto w = targetWindow();
    auto r = w ? detail::rectOfBarButtonItem(w, item) : std::nullopt;
    return r && tap({r->origin.x + r->size.width / 2, r->origin.y + r->size.height / 2});
}

namespace {
template <class T>
std::shared_ptr<T> findVisible(const std::shared_ptr<UIView>& root) {
    if (!root || root->isHidden()) return nullptr;
    auto subs = root->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto found = findVisible<T>(*it)) return found;
    }
    return std::dynamic_pointer_cast<T>(root);
}
}  // namespace

bool EventInjection::tapBackButton() {
    auto bar = findVisible<UINavigationBar>(targetWindow());
    if (!bar) return false;
    CGRect r = bar->backButtonRect();
    if (CGRectIsEmpty(r)) return false;
    return tap(bar->convertPointToView(CGPoint{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}, nullptr));
}

bool EventInjection::tapTab(NSInteger index) {
    auto bar = findVisible<UITabBar>(targetWindow());
    if (!bar) return false;
    CGRect r = bar->rectForItemAtIndex(index);
    if (CGRectIsEmpty(r)) return false;
    return tap(bar->convertPointToView(CGPoint{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}, nullptr));
}

// --- texts

namespace {

void collectTexts(const std::shared_ptr<UIView>& v, std::vector<EventInjection::TextTarget>& out) {
    if (!v || v->isHidden() || v->alpha() < 0.01) return;
    auto toWindow = [&](CGRect r) { return v->convertRectToView(r, nullptr); };
    if (auto alert = std::dynamic_pointer_cast<UIAlertView>(v)) {
        for (NSInteger i = 0; i < alert->numberOfButtons(); ++i) {
            out.push_back({*alert->buttonTitleAtIndex(i), toWindow(alert->rectForButtonAtIndex(i)), v});
        }
        return;
    }
    if (auto sheet = std::dynamic_pointer_cast<UIActionSheet>(v)) {
        for (NSInteger i = 0; i < sheet->numberOfButtons(); ++i) {
            CGRect r = sheet->rectForButtonAtIndex(i);
            if (!CGRectIsEmpty(r)) out.push_back({*sheet->buttonTitleAtIndex(i), toWindow(r), v});
        }
        return;
    }
    if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(v)) {
        if (auto t = bar->shownTitle()) out.push_back({*t, toWindow(bar->bounds()), v});
        if (auto t = bar->shownBackTitle()) out.push_back({*t, toWindow(bar->backButtonRect()), v});
        if (auto item = bar->shownLeftItem(); item && item->displayTitle()) {
            out.push_back({*item->displayTitle(), toWindow(bar->leftButtonRect()), v});
        }
        if (auto item = bar->shownRightItem(); item && item->displayTitle()) {
            out.push_back({*item->displayTitle(), toWindow(bar->rightButtonRect()), v});
        }
    }
    if (auto tabs = std::dynamic_pointer_cast<UITabBar>(v)) {
        for (std::size_t i = 0; i < tabs->items().size(); ++i) {
            if (auto t = tabs->items()[i]->title()) out.push_back({*t, toWindow(tabs->rectForItemAtIndex(static_cast<NSInteger>(i))), v});
        }
    }
    if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && label->text() && !label->text()->empty()) {
        // A label inside a table cell stands for its row: tapping it taps the row.
        out.push_back({*label->text(), toWindow(label->bounds()), v});
    }
    if (auto button = std::dynamic_pointer_cast<UIButton>(v)) {
        if (auto t = button->currentTitle()) out.push_back({*t, toWindow(button->bounds()), v});
    }
    for (auto& sub : v->subviews()) collectTexts(sub, out);
}

}  // namespace

std::vector<EventInjection::TextTarget> EventInjection::visibleTexts() {
    std::vector<TextTarget> out;
    collectTexts(targetWindow(), out);
    return out;
}

bool EventInjection::tapText(const std::string& text) {
    auto texts = visibleTexts();
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        if (it->text != text) continue;
        // Alerts and sheets take their presses directly (the same as a tap on the button).
        if (auto front = frontAlert(); front && front == it->view) return pressAlertButtonWithTitle(text);
        CGRect r = it->rect;
        return tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    }
    return false;
}

}  // namespace ui
