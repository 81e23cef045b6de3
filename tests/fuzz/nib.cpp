// Interface files (UINib): the input is the file's bytes, as a property list. Each input is built
// twice: from the parsed contents with an owner that has outlets of several classes, and as a
// controller's interface file in a bundle on the fuzz device (loadViewFromNib). Checked: what UINib.h
// promises (nothing half done, the limits, the outlets' classes), then the views are laid out,
// rendered into a small bitmap and described as the screen dump does.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "ui/CALayer.h"
#include "ui/ScreenDump.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UINib.h"
#include "ui/UIScrollView.h"
#include "ui/UIViewController.h"
#include "ui/UIWebView.h"

namespace {

using namespace ui;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// Outlets of each class the file may name, plus "view" (any view).
class Owner : public UIViewController, public UINibOwner {
public:
    using UIViewController::UIViewController;
    std::map<std::string, std::shared_ptr<UIView>, std::less<>> outlets;
    int sets = 0;

    bool setOutletForKey(const std::shared_ptr<UIView>& view, std::string_view key) override {
        ++sets;
        bool fits = false;
        if (key == "view" || key == "anyView") fits = true;
        else if (key == "imageView") fits = !view || std::dynamic_pointer_cast<UIImageView>(view);
        else if (key == "label") fits = !view || std::dynamic_pointer_cast<UILabel>(view);
        else if (key == "webView") fits = !view || std::dynamic_pointer_cast<UIWebView>(view);
        else if (key == "scrollView") fits = !view || std::dynamic_pointer_cast<UIScrollView>(view);
        else return false;
        if (!fits) return false;
        outlets[std::string(key)] = view;
        return true;
    }
    bool anyConnected() const {
        for (const auto& [key, view] : outlets)
            if (view) return true;
        return false;
    }
};

int depthOf(const UIView& view) {
    int deepest = 0;
    for (const auto& sub : view.subviews()) deepest = std::max(deepest, depthOf(*sub));
    return deepest + 1;
}
std::size_t countOf(const UIView& view) {
    std::size_t n = 1;
    for (const auto& sub : view.subviews()) n += countOf(*sub);
    return n;
}
bool holds(const std::shared_ptr<UIView>& root, const UIView* view) {
    if (root.get() == view) return true;
    for (const auto& sub : root->subviews())
        if (holds(sub, view)) return true;
    return false;
}

void exerciseViews(const std::vector<std::shared_ptr<UIView>>& views, const Owner& owner, bool allViews) {
    std::size_t total = 0;
    for (const auto& v : views) {
        check(v && !v->superview(), "top-level views have no superview");
        check(depthOf(*v) <= 32, "no more than 32 levels");
        total += countOf(*v);
    }
    check(total <= 1000, "no more than 1000 views");
    for (const auto& [key, view] : owner.outlets) {
        if (!view || !allViews) continue;
        bool found = false;
        for (const auto& v : views) found = found || holds(v, view.get());
        check(found, "a connected outlet is one of the built views");
    }
    // Lay out and draw, as a window would after loadView; a resize runs the autoresizing masks.
    auto ctx = graphics::CGContext::createBitmapContext(48, 32, 1, false);
    for (const auto& v : views) {
        v->setFrame(CGRectMake(0, 0, 48, 32));
        v->layoutIfNeeded();
        v->layer().renderInContext(ctx);
        (void)dumpView(v);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        const auto& root = fuzzsupport::deviceRoot();
        (void)root;
        foundation::NSBundle::setMainBundlePath("/Applications/Fuzz.app");
        return true;
    }();
    (void)ready;

    const auto contents = foundation::parsePropertyList(std::span<const std::uint8_t>(data, size));
    if (contents) {
        auto nib = UINib::nibWithContents(*contents, "Fuzz.ui.plist");
        auto owner = std::make_shared<Owner>();
        auto views = nib->instantiateWithOwner(owner.get());
        if (!views) {
            check(!owner->anyConnected(), "a failed file leaves no outlet connected");
        } else {
            exerciseViews(*views, *owner, true);
            // Built anew on each call: the same file gives views of its own.
            auto again = std::make_shared<Owner>();
            auto second = nib->instantiateWithOwner(again.get());
            check(second && second->size() == views->size(), "a file builds the same way twice");
            for (std::size_t i = 0; i < views->size(); ++i) check((*views)[i] != (*second)[i], "views built anew");
        }
        // Without an owner only a file that names no outlet builds.
        if (nib->instantiateWithOwner(nullptr)) check(views && owner->sets == 0, "no owner, no outlets");
    }

    fuzzsupport::writeDeviceFile("/Applications/Fuzz.app/Fuzz.ui.plist", data, size);
    auto controller = std::make_shared<Owner>(std::string("Fuzz"));
    const bool loaded = loadViewFromNib(*controller, controller.get());
    check(!loaded || contents, "only a property list loads");
    if (!loaded) {
        check(!controller->anyConnected(), "a failed load leaves no outlet connected");
    } else {
        check(controller->outlets.count("view") == 0, "the controller keeps \"view\" for itself");
        exerciseViews({controller->view()}, *controller, false);
    }
    return 0;
}
