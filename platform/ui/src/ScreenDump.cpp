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
#include "ui/UIWebView.h"
#include "ui/UIWindow.h"

namespace ui {

namespace {

// Unicode's format characters (general category Cf), and the line and paragraph separators, which a
// terminal would act on or show as nothing.
bool isFormatOrSeparator(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& r : kRanges) {
        if (c >= r.first && c <= r.last) return true;
    }
    return false;
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, value);
    out += buf;
}

}  // namespace

std::string visibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // One UTF-8 sequence, checked; a malformed byte is shown as itself in hex.
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
        if (!valid) {
            appendHex(out, "\\x", b, 2);
            ++i;
            continue;
        }
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) appendHex(out, "\\x", static_cast<unsigned>(c), 2);
        else if (isFormatOrSeparator(c)) appendHex(out, "\\u", static_cast<unsigned>(c), 4);
        else out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

namespace {

std::string quoted(const std::optional<std::string>& s) {
    if (!s) return "(none)";
    return "\"" + *s + "\"";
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

// "[art]" for content, "[icon NAME]" for an image of the bundle's resources (a placeholder or a mark;
// its folder, extension and a glyph set's number prefix such as "739-" left out), "[no art]" for none.
std::string imageMark(const graphics::UIImageRef& image) {
    if (!image) return " [no art]";
    if (const auto& name = image->resourceName()) {
        std::string shown = *name;
        if (auto slash = shown.rfind('/'); slash != std::string::npos) shown.erase(0, slash + 1);
        if (auto dot = shown.rfind('.'); dot != std::string::npos && dot > 0) shown.erase(dot);
        auto dash = shown.find('-');
        if (dash != std::string::npos && dash > 0 &&
            std::all_of(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(dash),
                        [](char ch) { return ch >= '0' && ch <= '9'; }) &&
            dash + 1 < shown.size()) {
            shown.erase(0, dash + 1);
        }
        return " [icon " + shown + "]";
    }
    return " [art]";
}

// A control's value in brackets, for a row that holds it: "[switch on]", "[slider 30 (5 to 60)]",
// "[field \"text\"]"; none for other views.
std::optional<std::string> controlState(const std::shared_ptr<UIView>& v) {
    if (!v || v->isHidden()) return std::nullopt;
    if (auto sw = std::dynamic_pointer_cast<UISwitch>(v)) return std::string("[switch ") + (sw->isOn() ? "on" : "off") + "]";
    if (auto slider = std::dynamic_pointer_cast<UISlider>(v)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "[slider %g (%g to %g)]", slider->value(), slider->minimumValue(), slider->maximumValue());
        return std::string(buf);
    }
    if (auto field = std::dynamic_pointer_cast<UITextField>(v)) {
        std::string text = "[field " + quoted(field->isSecureTextEntry() ? std::string(field->text().size(), '*') : field->text());
        if (field->text().empty() && field->placeholder()) text += " placeholder " + quoted(field->placeholder());
        if (field->isEditing()) text += " editing";
        return text + "]";
    }
    return std::nullopt;
}

class Dumper {
public:
    std::ostringstream out;
    const std::vector<std::shared_ptr<UIView>>* alerts = nullptr;

    // Every text from the screen passes here, so that nothing in it can start a line or act on the terminal.
    void line(int depth, const std::string& text) {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << visibleText(text) << "\n";
    }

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
        text += imageMark(c->imageView()->image());
        switch (c->currentAccessoryType()) {
            case UITableViewCellAccessoryType::DisclosureIndicator: text += " >"; break;
            case UITableViewCellAccessoryType::DetailDisclosureButton: text += " (i) >"; break;
            case UITableViewCellAccessoryType::DetailButton: text += " (i)"; break;
            case UITableViewCellAccessoryType::Checkmark: text += " (check)"; break;
            case UITableViewCellAccessoryType::None: break;
        }
        if (c->isSelected()) text += " (selected)";
        if (c->showsDeleteConfirmation()) text += " [Delete]";
        if (auto control = controlState(c->accessoryView())) text += " " + *control;
        line(depth, text);
        // A cell subclass may add views of its own (a badge, a settings row's field or slider): their
        // texts and values follow the row.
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

    // The page's words as one text (cut after a few hundred characters), then its images numbered from
    // 0 with where they stand in the window, so that they can be tapped.
    void webPage(int depth, UIWebView& web) {
        std::string head = "Web page:";
        if (auto title = web.pageTitle(); !title.empty()) head += " " + quoted(title);
        if (web.isLoading()) head += " (loading)";
        line(depth, head);
        constexpr std::size_t kTextShown = 400;
        std::string words;
        std::vector<UIWebView::PageElement> images;
        for (auto& e : web.pageElements()) {
            if (e.kind == UIWebView::PageElement::Kind::Image) {
                images.push_back(e);
            } else if (words.size() < kTextShown) {
                words += (words.empty() ? "" : " ") + e.text;
            }
        }
        if (words.size() > kTextShown) words = words.substr(0, kTextShown) + "...";
        if (!words.empty()) line(depth + 1, "Text: " + quoted(words));
        const CGRect visible = web.bounds();
        for (std::size_t i = 0; i < images.size(); ++i) {
            const auto& e = images[i];
            const CGRect r = web.convertRectToView(e.frame, nullptr);
            char where[96];
            std::snprintf(where, sizeof where, " at %.0f %.0f, %.0fx%.0f", r.origin.x + r.size.width / 2,
                          r.origin.y + r.size.height / 2, e.frame.size.width, e.frame.size.height);
            std::string text = "Image " + std::to_string(i) + where;
            if (!CGRectIntersectsRect(visible, e.frame)) text += " (scrolled out of view)";
            if (!e.imageShown) text += " (not shown)";
            if (!e.source.empty()) text += " " + e.source;
            line(depth + 1, text);
        }
    }

    void alert(int depth, UIAlertView& a, bool front) {
        std::string head = "Alert:";
        if (a.title()) head += " " + quoted(a.title());
        if (a.message()) head += " " + quoted(a.message());
        if (front) head += " (front)";
        line(depth, head);
        const NSInteger fields = a.alertViewStyle() == UIAlertViewStyle::LoginAndPasswordInput ? 2
                                 : a.alertViewStyle() == UIAlertViewStyle::Default             ? 0
                                                                                               : 1;
        for (NSInteger i = 0; i < fields; ++i) {
            if (auto state = controlState(a.textFieldAtIndex(i))) line(depth + 1, *state);
        }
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
        if (auto web = std::dynamic_pointer_cast<UIWebView>(v)) return webPage(depth, *web);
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
