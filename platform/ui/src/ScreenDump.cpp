#include "ui/ScreenDump.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "AlertStack.h"
#include "graphics/UIImage.h"
#include "ui/EventInjection.h"
#include "ui/UIActionSheet.h"
#include "ui/UIActivityIndicatorView.h"
#include "ui/UIAlertView.h"
#include "ui/UIButton.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UINavigationBar.h"
#include "ui/UIRefreshControl.h"
#include "ui/UISearchBar.h"
#include "ui/UISlider.h"
#include "ui/UISwitch.h"
#include "ui/UITabBar.h"
#include "ui/UITableView.h"
#include "ui/UITextField.h"
#include "ui/UIWindow.h"

namespace ui {

namespace {

std::string quoted(const std::optional<std::string>& s) {
    if (!s) return "(none)";
    std::string out = "\"";
    for (char c : *s) {
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + "\"";
}

std::string itemText(const UIBarButtonItem& item) {
    std::string t;
    if (auto title = item.displayTitle()) t = *title;
    else if (auto name = item.systemItemName()) t = *name;
    else if (item.image()) t = "image";
    else if (item.customView()) t = "custom view";
    if (!item.isEnabled()) t += " (disabled)";
    return t;
}

class Dumper {
public:
    std::ostringstream out;
    const std::vector<std::shared_ptr<UIView>>* alerts = nullptr;

    void line(int depth, const std::string& text) { out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << text << "\n"; }

    void cell(int depth, UITableView& table, const NSIndexPath& ip) {
        auto c = table.cellForRowAtIndexPath(ip);
        std::string text = "[" + std::to_string(ip.section()) + "," + std::to_string(ip.row()) + "] ";
        if (!c) {
            line(depth, text + "(no cell)");
            return;
        }
        if (c->showsEditingControl()) {
            switch (c->editingStyle()) {
                case UITableViewCellEditingStyle::Delete: text += "(-) "; break;
                case UITableViewCellEditingStyle::Insert: text += "(+) "; break;
                case UITableViewCellEditingStyle::InsertDelete: text += c->isSelected() ? "(x) " : "( ) "; break;
                case UITableViewCellEditingStyle::None: break;
            }
        }
        text += c->textLabel()->text().value_or("");
        if (auto d = c->detailTextLabel(); d && d->text() && !d->text()->empty()) text += " | " + *d->text();
        text += c->imageView()->image() ? " [art]" : " [no art]";
        switch (c->currentAccessoryType()) {
            case UITableViewCellAccessoryType::DisclosureIndicator: text += " >"; break;
            case UITableViewCellAccessoryType::DetailDisclosureButton: text += " (i) >"; break;
            case UITableViewCellAccessoryType::DetailButton: text += " (i)"; break;
            case UITableViewCellAccessoryType::Checkmark: text += " (check)"; break;
            case UITableViewCellAccessoryType::None: break;
        }
        if (c->isSelected()) text += " (selected)";
        if (c->showsDeleteConfirmation()) text += " [Delete]";
        line(depth, text);
        // A cell subclass may add views of its own (a badge): their texts follow the row.
        for (auto& sub : c->contentView()->subviews()) {
            if (sub == c->textLabel() || sub == c->detailTextLabel() || sub == c->imageView()) continue;
            view(depth + 1, sub);
        }
    }

    void table(int depth, const std::shared_ptr<UITableView>& t) {
        NSInteger sections = t->numberOfSections(), rows = 0;
        for (NSInteger s = 0; s < sections; ++s) rows += t->numberOfRowsInSection(s);
        auto visible = t->indexPathsForVisibleRows();
        std::string head = std::string("Table (") + (t->style() == UITableViewStyle::Plain ? "plain" : "grouped") +
                           (t->isEditing() ? ", editing" : "") + "): " + std::to_string(sections) + " section" +
                           (sections == 1 ? "" : "s") + ", " + std::to_string(rows) + " row" + (rows == 1 ? "" : "s");
        line(depth, head);
        if (auto rc = t->refreshControl(); rc && rc->isRefreshing()) line(depth + 1, "Refreshing");
        if (auto h = t->tableHeaderView(); h && !h->isHidden()) {
            line(depth + 1, "Header:");
            view(depth + 2, h);
        }
        NSInteger lastSection = -1;
        for (auto& ip : visible) {
            if (ip.section() != lastSection) {
                lastSection = ip.section();
                std::optional<std::string> title;
                if (auto ds = t->dataSource()) title = ds->tableViewTitleForHeaderInSection(*t, ip.section());
                if (title) line(depth + 1, "Section " + quoted(title));
                else line(depth + 1, "Section " + std::to_string(ip.section()));
            }
            cell(depth + 2, *t, ip);
        }
        if (t->showsSectionIndex()) {
            std::string index = "Index:";
            for (auto& s : t->sectionIndexTitles()) index += " " + s;
            line(depth + 1, index);
        }
        if (auto f = t->tableFooterView(); f && !f->isHidden()) {
            line(depth + 1, "Footer:");
            view(depth + 2, f);
        }
    }

    void alert(int depth, UIAlertView& a, bool front) {
        std::string head = "Alert:";
        if (a.title()) head += " " + quoted(a.title());
        if (a.message()) head += " " + quoted(a.message());
        if (front) head += " (front)";
        line(depth, head);
        for (NSInteger i = 0; i < a.numberOfButtons(); ++i) {
            std::string b = std::to_string(i) + ": " + a.buttonTitleAtIndex(i).value_or("");
            if (i == a.cancelButtonIndex()) b += " (cancel)";
            line(depth + 1, b);
        }
    }

    void sheet(int depth, UIActionSheet& s, bool front) {
        std::string head = "Sheet:";
        if (s.title()) head += " " + quoted(s.title());
        if (front) head += " (front)";
        line(depth, head);
        for (NSInteger i = 0; i < s.numberOfButtons(); ++i) {
            std::string b = std::to_string(i) + ": " + s.buttonTitleAtIndex(i).value_or("");
            if (i == s.destructiveButtonIndex()) b += " (destructive)";
            if (i == s.cancelButtonIndex()) b += " (cancel)";
            line(depth + 1, b);
        }
    }

    bool isFront(const UIView* v) const {
        return alerts && alerts->size() > 1 && !alerts->empty() && alerts->back().get() == v;
    }

    void view(int depth, const std::shared_ptr<UIView>& v) {
        if (!v || v->isHidden() || v->alpha() < 0.01) return;
        if (auto a = std::dynamic_pointer_cast<UIAlertView>(v)) return alert(depth, *a, isFront(v.get()));
        if (auto s = std::dynamic_pointer_cast<UIActionSheet>(v)) return sheet(depth, *s, isFront(v.get()));
        if (auto t = std::dynamic_pointer_cast<UITableView>(v)) return table(depth, t);
        if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(v)) {
            std::string text = "Navigation: " + quoted(bar->shownTitle());
            if (auto back = bar->shownBackTitle()) text += " [back: " + *back + "]";
            if (auto l = bar->shownLeftItem()) text += " [left: " + itemText(*l) + "]";
            if (auto r = bar->shownRightItem()) text += " [right: " + itemText(*r) + "]";
            line(depth, text);
            if (auto top = bar->topItem(); top && top->titleView()) view(depth + 1, top->titleView());
            for (auto& sub : v->subviews()) view(depth + 1, sub);
            return;
        }
        if (auto tabs = std::dynamic_pointer_cast<UITabBar>(v)) {
            std::string text = "Tab bar:";
            bool first = true;
            for (auto& item : tabs->items()) {
                text += first ? " " : " | ";
                first = false;
                std::string title = item->title().value_or("(untitled)");
                text += item == tabs->selectedItem() ? "*" + title + "*" : title;
                if (item->badgeValue()) text += " (badge " + *item->badgeValue() + ")";
            }
            line(depth, text);
            return;
        }
        if (auto label = std::dynamic_pointer_cast<UILabel>(v)) {
            if (label->text() && !label->text()->empty()) line(depth, "Label: " + quoted(label->text()));
        } else if (auto button = std::dynamic_pointer_cast<UIButton>(v)) {
            std::string text = "Button: ";
            if (auto t = button->currentTitle()) text += quoted(t);
            else if (button->buttonType() == UIButtonType::DetailDisclosure) text += "(i)";
            else text += button->currentImage() ? "image" : "(untitled)";
            if (!button->isEnabled()) text += " (disabled)";
            line(depth, text);
        } else if (auto field = std::dynamic_pointer_cast<UITextField>(v)) {
            std::string text = "Text field: " + quoted(field->isSecureTextEntry() ? std::string(field->text().size(), '*') : field->text());
            if (field->text().empty() && field->placeholder()) text += " (placeholder " + quoted(field->placeholder()) + ")";
            if (field->isEditing()) text += " (editing)";
            line(depth, text);
        } else if (auto sw = std::dynamic_pointer_cast<UISwitch>(v)) {
            line(depth, std::string("Switch: ") + (sw->isOn() ? "on" : "off"));
        } else if (auto slider = std::dynamic_pointer_cast<UISlider>(v)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "Slider: %g (%g to %g)", slider->value(), slider->minimumValue(), slider->maximumValue());
            line(depth, buf);
        } else if (auto search = std::dynamic_pointer_cast<UISearchBar>(v)) {
            line(depth, "Search bar: " + quoted(search->text()));
        } else if (auto spinner = std::dynamic_pointer_cast<UIActivityIndicatorView>(v)) {
            if (spinner->isAnimating()) line(depth, "Activity indicator");
        } else if (auto image = std::dynamic_pointer_cast<UIImageView>(v)) {
            if (image->image()) {
                CGSize s = image->image()->size();
                line(depth, "Image " + std::to_string(static_cast<int>(s.width)) + "x" + std::to_string(static_cast<int>(s.height)));
            }
        }
        // Reading order: a navigation bar (drawn over its screen) comes before what it stands above.
        auto subs = v->subviews();
        std::stable_partition(subs.begin(), subs.end(),
                              [](const std::shared_ptr<UIView>& s) { return dynamic_cast<UINavigationBar*>(s.get()) != nullptr; });
        for (auto& sub : subs) view(depth, sub);
    }
};

}  // namespace

std::string dumpView(const std::shared_ptr<UIView>& view) {
    Dumper d;
    d.alerts = &detail::AlertStack::shared().panels();
    d.view(0, view);
    return d.out.str();
}

std::string dumpScreen(const std::shared_ptr<UIWindow>& window) {
    auto w = window ? window : EventInjection::targetWindow();
    Dumper d;
    const auto& panels = detail::AlertStack::shared().panels();
    d.alerts = &panels;
    if (w) d.view(0, w);
    // Alerts shown while no window was there to hold them.
    for (auto& p : panels) {
        if (p->window() || p->isHidden()) continue;
        if (auto a = std::dynamic_pointer_cast<UIAlertView>(p)) d.alert(0, *a, d.isFront(p.get()));
        if (auto s = std::dynamic_pointer_cast<UIActionSheet>(p)) d.sheet(0, *s, d.isFront(p.get()));
    }
    return d.out.str();
}

}  // namespace ui
