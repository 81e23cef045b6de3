#include "ui/UINib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UITestSupport.h"
#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"
#include "ui/UIWebView.h"

namespace {

using namespace ui;
using foundation::PlistValue;
using Dict = PlistValue::Dictionary;
using Array = PlistValue::Array;

PlistValue frame(double x, double y, double w, double h) { return Array{x, y, w, h}; }

// A screen with two outlets, as the web picker has them.
class Owner : public UIViewController, public UINibOwner {
public:
    using UIViewController::UIViewController;
    std::shared_ptr<UIWebView> webView;
    std::shared_ptr<UIImageView> imageView;
    std::shared_ptr<UIView> root;  // "view" when the file is built without loadViewFromNib
    int loadedWithWebView = -1;

    bool setOutletForKey(const std::shared_ptr<UIView>& view, std::string_view key) override {
        if (key == "view") {
            root = view;
            return true;
        }
        if (key == "webView") {
            auto w = std::dynamic_pointer_cast<UIWebView>(view);
            if (view && !w) return false;
            webView = w;
            return true;
        }
        if (key == "imageView") {
            auto i = std::dynamic_pointer_cast<UIImageView>(view);
            if (view && !i) return false;
            imageView = i;
            return true;
        }
        return false;
    }
    void loadView() override {
        if (!loadViewFromNib(*this, this)) UIViewController::loadView();
    }
    void viewDidLoad() override { loadedWithWebView = webView != nullptr; }
};

class UINibTest : public uitest::UITest {
protected:
    UINibTest() {
        useDevice(320, 480);
        app_ = root_.path() / "Applications/Test.app";
        std::filesystem::create_directories(app_);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(Dict{{"CFBundleIdentifier", "net.test.nib"}}, app_ / "Info.plist"));
        foundation::NSBundle::setMainBundlePath("/Applications/Test.app");
    }
    ~UINibTest() override { foundation::NSBundle::setMainBundlePath(""); }

    void write(const std::string& name, const PlistValue& contents) {
        ASSERT_TRUE(foundation::writePropertyListAtHostPath(contents, app_ / (name + ".ui.plist")));
    }

    static Dict picker() {
        Dict web{{"Class", "UIWebView"}, {"Outlet", "webView"}, {"Frame", frame(0, 78, 320, 250)},
                 {"AutoresizingMask", 18}, {"Hidden", true}};
        Dict preview{{"Class", "UIImageView"}, {"Outlet", "imageView"}, {"Frame", frame(110, 336, 100, 70)},
                     {"AutoresizingMask", 13}, {"ContentMode", 1}, {"BackgroundColor", Array{0.9, 0.9, 0.9}}};
        Dict hint{{"Class", "UILabel"}, {"Frame", frame(8, 0, 304, 78)}, {"Text", "Tap an image"}, {"FontSize", 13},
                  {"NumberOfLines", 0}, {"TextAlignment", 1}, {"TextColor", "darkGray"}, {"Tag", 7}};
        Dict root{{"Class", "UIView"}, {"Outlet", "view"}, {"Frame", frame(0, 0, 320, 416)}, {"AutoresizingMask", 18},
                  {"BackgroundColor", "white"}, {"Subviews", Array{hint, web, preview}}};
        return Dict{{"Views", Array{root}}};
    }

    std::filesystem::path app_;
};

// The file builds the views with their classes and properties, the controller's view comes from the
// "view" outlet before viewDidLoad, the other outlets reach the owner, and the masks keep working
// when the screen resizes the view.
TEST_F(UINibTest, BuildsTheScreenAndConnectsOutlets) {
    write("Picker", picker());
    auto owner = std::make_shared<Owner>(std::string("Picker"));
    auto root = owner->view();
    EXPECT_EQ(owner->loadedWithWebView, 1);
    ASSERT_TRUE(owner->webView && owner->imageView);
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[1], owner->webView);
    EXPECT_EQ(owner->webView->frame(), CGRectMake(0, 78, 320, 250));
    EXPECT_TRUE(owner->webView->isHidden());
    EXPECT_EQ(owner->imageView->contentMode(), UIViewContentMode::ScaleAspectFit);
    auto hint = std::dynamic_pointer_cast<UILabel>(root->viewWithTag(7));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), "Tap an image");
    EXPECT_EQ(hint->font()->pointSize(), 13);
    EXPECT_EQ(hint->textAlignment(), NSTextAlignment::Center);

    root->setFrame(CGRectMake(0, 0, 320, 500));
    EXPECT_EQ(owner->webView->frame(), CGRectMake(0, 78, 320, 334)) << "flexible height takes the growth";
    EXPECT_EQ(owner->imageView->frame(), CGRectMake(110, 420, 100, 70)) << "flexible top margin: stays at the bottom";
}

TEST_F(UINibTest, EachInstantiationBuildsNewViews) {
    write("Picker", picker());
    auto nib = UINib::nibWithNibNameBundle("Picker");
    ASSERT_TRUE(nib);
    Owner a, b;
    auto first = nib->instantiateWithOwner(&a);
    auto second = nib->instantiateWithOwner(&b);
    ASSERT_TRUE(first && second);
    EXPECT_NE((*first)[0], (*second)[0]);
    EXPECT_NE(a.webView, b.webView);
}

// Faults in a file give no views and a log line; outlets connected before the fault are set back.
TEST_F(UINibTest, MalformedFilesBuildNothing) {
    auto with = [](const std::function<void(Dict& web, Dict& root)>& change) {
        Dict file = picker();
        Dict root = *(*file["Views"].asArray())[0].asDictionary();
        Dict web = *(*root["Subviews"].asArray())[1].asDictionary();
        change(web, root);
        (*root["Subviews"].asArray())[1] = web;
        return PlistValue(Dict{{"Views", Array{root}}});
    };
    Dict deep{{"Class", "UIView"}};
    for (int i = 0; i < 40; ++i) deep = Dict{{"Class", "UIView"}, {"Subviews", Array{deep}}};
    const std::pair<const char*, PlistValue> cases[] = {
        {"not a dictionary", Array{}},
        {"no views", Dict{}},
        {"unknown top-level key", Dict{{"Views", Array{}}, {"Version", 1}}},
        {"unknown class", with([](Dict& w, Dict&) { w["Class"] = "UIWebVeiw"; })},
        {"unknown key", with([](Dict& w, Dict&) { w["Frmae"] = frame(0, 0, 1, 1); })},
        {"label key on a web view", with([](Dict& w, Dict&) { w["Text"] = "x"; })},
        {"short frame", with([](Dict& w, Dict&) { w["Frame"] = Array{0, 0, 320}; })},
        {"negative size", with([](Dict& w, Dict&) { w["Frame"] = frame(0, 0, -1, 10); })},
        {"mask out of range", with([](Dict& w, Dict&) { w["AutoresizingMask"] = 64; })},
        {"hidden as text", with([](Dict& w, Dict&) { w["Hidden"] = "YES"; })},
        {"colour out of range", with([](Dict&, Dict& r) { r["BackgroundColor"] = Array{1.5, 0, 0}; })},
        {"unknown colour name", with([](Dict&, Dict& r) { r["BackgroundColor"] = "mauve"; })},
        {"unknown outlet", with([](Dict& w, Dict&) { w["Outlet"] = "webview"; })},
        {"outlet of the wrong class", with([](Dict& w, Dict&) { w["Class"] = "UIView"; })},
        {"too deep", Dict{{"Views", Array{deep}}}},
    };
    for (const auto& [what, contents] : cases) {
        foundation::NSLogCapture log;
        Owner owner;
        auto views = UINib::nibWithContents(contents, "Broken")->instantiateWithOwner(&owner);
        EXPECT_FALSE(views) << what;
        EXPECT_FALSE(owner.webView || owner.imageView || owner.root) << what << ": outlets left connected";
        EXPECT_TRUE(log.contains("Interface file Broken: ")) << what;
    }
}

// A controller whose file is missing, unreadable or connects no "view" keeps the plain view.
TEST_F(UINibTest, ControllerFallsBackWithoutAUsableFile) {
    std::ofstream(app_ / "Garbage.ui.plist") << "<plist><dict><key>Views";
    Dict noView = picker();
    (*(*noView["Views"].asArray())[0].asDictionary()).erase("Outlet");
    write("NoView", noView);
    for (const char* name : {"Missing", "Garbage", "NoView"}) {
        foundation::NSLogCapture log;
        auto owner = std::make_shared<Owner>(std::string(name));
        ASSERT_TRUE(owner->view()) << name;
        EXPECT_TRUE(owner->view()->subviews().empty()) << name;
        EXPECT_FALSE(owner->webView || owner->imageView) << name;
        EXPECT_TRUE(log.contains(std::string(name) + ".ui.plist")) << name;
    }
}

}  // namespace
