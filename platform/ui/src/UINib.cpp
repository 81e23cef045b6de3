#include "ui/UINib.h"

#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UIScrollView.h"
#include "ui/UIViewController.h"
#include "ui/UIWebView.h"

namespace ui {

using foundation::PlistValue;

namespace {

constexpr int kMaxDepth = 32;
constexpr int kMaxViews = 1000;

class Reader {
public:
    explicit Reader(const std::string& file) : file_(file) {}

    std::optional<std::vector<std::shared_ptr<UIView>>> read(const PlistValue& contents) {
        const auto* root = contents.asDictionary();
        if (!root) return fail("", "the file holds no dictionary");
        for (const auto& [key, value] : *root)
            if (key != "Views") return fail("", "unknown key \"" + key + "\"");
        const PlistValue* views = contents.objectForKey("Views");
        if (!views || !views->asArray()) return fail("", "\"Views\" is missing or not an array");
        std::vector<std::shared_ptr<UIView>> out;
        for (std::size_t i = 0; i < views->asArray()->size(); ++i) {
            auto view = build((*views->asArray())[i], 1, "Views[" + std::to_string(i) + "]");
            if (!view) return std::nullopt;
            out.push_back(std::move(view));
        }
        return out;
    }

    const std::vector<std::pair<std::string, std::shared_ptr<UIView>>>& outlets() const { return outlets_; }

    std::nullopt_t fail(const std::string& where, const std::string& why) {
        foundation::NSLog("Interface file %@: %@%@", file_, where.empty() ? std::string() : where + ": ", why);
        return std::nullopt;
    }

private:
    static std::optional<UIColorRef> namedColor(const std::string& name) {
        using graphics::UIColor;
        if (name == "white") return UIColor::whiteColor();
        if (name == "black") return UIColor::blackColor();
        if (name == "clear") return UIColor::clearColor();
        if (name == "gray") return UIColor::grayColor();
        if (name == "lightGray") return UIColor::lightGrayColor();
        if (name == "darkGray") return UIColor::darkGrayColor();
        return std::nullopt;
    }

    static bool isReal(const PlistValue& v) {
        return v.kind() == PlistValue::Kind::Integer || v.kind() == PlistValue::Kind::Real;
    }

    std::optional<UIColorRef> color(const PlistValue& v) {
        if (const auto* s = v.asString()) return namedColor(*s);
        const auto* a = v.asArray();
        if (!a || a->size() < 3 || a->size() > 4) return std::nullopt;
        double c[4] = {0, 0, 0, 1};
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (!isReal((*a)[i])) return std::nullopt;
            c[i] = (*a)[i].doubleValue();
            if (!(c[i] >= 0 && c[i] <= 1)) return std::nullopt;
        }
        return graphics::UIColor::colorWithRedGreenBlueAlpha(c[0], c[1], c[2], c[3]);
    }

    static std::shared_ptr<UIView> make(const std::string& cls) {
        if (cls == "UIView") return std::make_shared<UIView>();
        if (cls == "UIImageView") return std::make_shared<UIImageView>();
        if (cls == "UILabel") return std::make_shared<UILabel>();
        if (cls == "UIScrollView") return std::make_shared<UIScrollView>();
        if (cls == "UIWebView") return std::make_shared<UIWebView>();
        return nullptr;
    }

    std::shared_ptr<UIView> build(const PlistValue& v, int depth, const std::string& where) {
        if (depth > kMaxDepth) return fail(where, "views nested deeper than " + std::to_string(kMaxDepth)), nullptr;
        if (++count_ > kMaxViews) return fail(where, "more than " + std::to_string(kMaxViews) + " views"), nullptr;
        const auto* d = v.asDictionary();
        if (!d) return fail(where, "a view must be a dictionary"), nullptr;
        const PlistValue* cls = v.objectForKey("Class");
        if (!cls || !cls->asString()) return fail(where, "\"Class\" is missing"), nullptr;
        auto view = make(*cls->asString());
        if (!view) return fail(where, "unknown class \"" + *cls->asString() + "\""), nullptr;
        auto* label = dynamic_cast<UILabel*>(view.get());
        std::optional<double> fontSize;
        bool bold = false;
        std::vector<const PlistValue*> subviews;

        for (const auto& entry : *d) {
            // Named, not bound: clang before 16 cannot capture structured bindings in the lambda.
            const std::string& key = entry.first;
            const PlistValue& value = entry.second;
            auto wrong = [&](const char* kind) {
                fail(where, "\"" + key + "\" must be " + kind);
                return nullptr;
            };
            const bool isBool = value.kind() == PlistValue::Kind::Boolean;
            const bool isInt = value.kind() == PlistValue::Kind::Integer;
            if (key == "Class") {
            } else if (key == "Frame") {
                const auto* a = value.asArray();
                if (!a || a->size() != 4) return wrong("[x, y, width, height]");
                double f[4];
                for (int i = 0; i < 4; ++i) {
                    if (!isReal((*a)[i])) return wrong("[x, y, width, height]");
                    f[i] = (*a)[i].doubleValue();
                }
                if (!(f[2] >= 0 && f[3] >= 0)) return wrong("a frame of a size of 0 or more");
                view->setFrame(CGRectMake(f[0], f[1], f[2], f[3]));
            } else if (key == "AutoresizingMask") {
                if (!isInt || value.integerValue() < 0 || value.integerValue() > 63) return wrong("an integer from 0 to 63");
                view->setAutoresizingMask(static_cast<UIViewAutoresizing>(value.integerValue()));
            } else if (key == "BackgroundColor") {
                auto c = color(value);
                if (!c) return wrong("a colour");
                view->setBackgroundColor(*c);
            } else if (key == "Hidden" || key == "ClipsToBounds" || key == "UserInteractionEnabled" || key == "Opaque") {
                if (!isBool) return wrong("a boolean");
                const bool on = value.boolValue();
                if (key == "Hidden") view->setHidden(on);
                else if (key == "ClipsToBounds") view->setClipsToBounds(on);
                else if (key == "UserInteractionEnabled") view->setUserInteractionEnabled(on);
                else view->setOpaque(on);
            } else if (key == "Alpha") {
                if (!isReal(value) || !(value.doubleValue() >= 0 && value.doubleValue() <= 1)) return wrong("a number from 0 to 1");
                view->setAlpha(value.doubleValue());
            } else if (key == "Tag") {
                if (!isInt) return wrong("an integer");
                view->setTag(value.integerValue());
            } else if (key == "ContentMode") {
                if (!isInt || value.integerValue() < 0 || value.integerValue() > 12) return wrong("an integer from 0 to 12");
                view->setContentMode(static_cast<UIViewContentMode>(value.integerValue()));
            } else if (key == "Outlet") {
                if (!value.asString() || value.asString()->empty()) return wrong("a name");
                outlets_.emplace_back(*value.asString(), view);
            } else if (key == "Subviews") {
                if (!value.asArray()) return wrong("an array");
                for (const auto& s : *value.asArray()) subviews.push_back(&s);
            } else if (label && key == "Text") {
                if (!value.asString()) return wrong("a text");
                label->setText(*value.asString());
            } else if (label && key == "FontSize") {
                if (!isReal(value) || !(value.doubleValue() > 0 && value.doubleValue() <= 200)) return wrong("a size above 0");
                fontSize = value.doubleValue();
            } else if (label && key == "Bold") {
                if (!isBool) return wrong("a boolean");
                bold = value.boolValue();
            } else if (label && key == "TextAlignment") {
                if (!isInt || value.integerValue() < 0 || value.integerValue() > 2) return wrong("0, 1 or 2");
                label->setTextAlignment(static_cast<NSTextAlignment>(value.integerValue()));
            } else if (label && key == "NumberOfLines") {
                if (!isInt || value.integerValue() < 0) return wrong("an integer of 0 or more");
                label->setNumberOfLines(value.integerValue());
            } else if (label && key == "TextColor") {
                auto c = color(value);
                if (!c) return wrong("a colour");
                label->setTextColor(*c);
            } else {
                return fail(where, "unknown key \"" + key + "\" for " + *cls->asString()), nullptr;
            }
        }
        if (label && (fontSize || bold)) {
            const double size = fontSize.value_or(graphics::UIFont::labelFontSize());
            label->setFont(bold ? graphics::UIFont::boldSystemFontOfSize(size) : graphics::UIFont::systemFontOfSize(size));
        }
        for (std::size_t i = 0; i < subviews.size(); ++i) {
            auto sub = build(*subviews[i], depth + 1, where + ".Subviews[" + std::to_string(i) + "]");
            if (!sub) return nullptr;
            view->addSubview(sub);
        }
        return view;
    }

    const std::string& file_;
    int count_ = 0;
    std::vector<std::pair<std::string, std::shared_ptr<UIView>>> outlets_;
};

// The controller's side of loadViewFromNib: "view" is kept for the controller, the rest go on.
class ControllerOwner : public UINibOwner {
public:
    explicit ControllerOwner(UINibOwner* inner) : inner_(inner) {}
    bool setOutletForKey(const std::shared_ptr<UIView>& view, std::string_view key) override {
        if (key == "view") {
            view_ = view;
            return true;
        }
        if (!inner_ || !inner_->setOutletForKey(view, key)) return false;
        if (view) connected_.emplace_back(key);
        return true;
    }
    // Sets the owner's outlets back to none.
    void disconnect() {
        for (const auto& key : connected_) inner_->setOutletForKey(nullptr, key);
        connected_.clear();
    }
    std::shared_ptr<UIView> view_;

private:
    UINibOwner* inner_;
    std::vector<std::string> connected_;
};

}  // namespace

std::shared_ptr<UINib> UINib::nibWithNibNameBundle(std::string_view name, std::shared_ptr<foundation::NSBundle> bundle) {
    if (!bundle) bundle = foundation::NSBundle::mainBundle();
    const std::string file = std::string(name) + "." + std::string(kFileType);
    if (!bundle) {
        foundation::NSLog("Interface file %@: there is no main bundle", file);
        return nullptr;
    }
    const auto path = name.empty() ? std::nullopt : bundle->pathForResourceOfType(name, kFileType);
    if (!path) {
        foundation::NSLog("Interface file %@: not in the bundle %@", file, bundle->bundlePath());
        return nullptr;
    }
    auto contents = foundation::readPropertyList(*path);
    if (!contents) {
        foundation::NSLog("Interface file %@: not a property list", *path);
        return nullptr;
    }
    return std::make_shared<UINib>(*contents, *path);
}

std::shared_ptr<UINib> UINib::nibWithContents(const PlistValue& contents, std::string name) {
    return std::make_shared<UINib>(contents, std::move(name));
}

std::optional<std::vector<std::shared_ptr<UIView>>> UINib::instantiateWithOwner(UINibOwner* owner) const {
    Reader reader(name_);
    auto views = reader.read(contents_);
    if (!views) return std::nullopt;
    std::vector<std::string> connected;
    for (const auto& [key, view] : reader.outlets()) {
        if (!owner || !owner->setOutletForKey(view, key)) {
            for (const auto& k : connected) owner->setOutletForKey(nullptr, k);
            return reader.fail("", "the owner has no outlet \"" + key + "\" for this view");
        }
        connected.push_back(key);
    }
    return views;
}

bool loadViewFromNib(UIViewController& controller, UINibOwner* owner) {
    const auto& name = controller.nibName();
    if (!name || name->empty()) return false;
    auto nib = UINib::nibWithNibNameBundle(*name);
    if (!nib) return false;
    ControllerOwner proxy(owner);
    auto views = nib->instantiateWithOwner(&proxy);
    if (!views) return false;
    if (!proxy.view_) {
        foundation::NSLog("Interface file %@: no view is connected to the outlet \"view\"", nib->name());
        proxy.disconnect();
        return false;
    }
    controller.setView(proxy.view_);
    return true;
}

}  // namespace ui
