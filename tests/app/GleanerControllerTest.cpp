#include "app/GleanerController.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "support/AppTestSupport.h"
#include "foundation/NSDataURL.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "support/LoopbackHttpServer.h"
#include "support/AppBundle.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"
#include "ui/UIWindow.h"
#include "support/RunLoopUntil.h"

namespace {

using namespace std::chrono_literals;
using lumarc::GleanerController;
using Response = testsupport::LoopbackHttpServer::Response;
using ui::CGPoint;
using ui::CGSize;

std::string png(int width, int height, const graphics::UIColorRef& color) {
    graphics::UIGraphicsBeginImageContextWithOptions(graphics::CGSize{double(width), double(height)}, false, 1);
    color->setFill();
    graphics::UIRectFill({{0, 0}, {double(width), double(height)}});
    const auto data = graphics::UIImagePNGRepresentation(graphics::UIGraphicsGetImageFromCurrentImageContext());
    graphics::UIGraphicsEndImageContext();
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// The list screen's side: counts what it is handed and answers as told.
class Chooser : public lumarc::GleanerControllerDelegate {
public:
    std::vector<graphics::UIImageRef> chosen;
    bool answer = false;
    bool gleanerControllerDidSelectImage(GleanerController&, const graphics::UIImageRef& image) override {
        chosen.push_back(image);
        return answer;
    }
};

// Records what viewDidLoad left behind, before anything else on the way on screen changes it.
class ProbedPicker : public GleanerController {
public:
    using GleanerController::GleanerController;
    std::optional<bool> tabBarHiddenAfterLoad;
    void viewDidLoad() override {
        GleanerController::viewDidLoad();
        if (auto tabs = tabBarController()) tabBarHiddenAfterLoad = tabs->tabBar()->isHidden();
    }
};

// The search page: images one above the other at their declared sizes (page y 8..48, 50..110,
// 112..142), then a line of text, so a tap's page point says which was asked for.
constexpr const char* kSearchPage =
    "<title>Results</title><img src=/red.png width=100 height=40><br><img src=/blue.png width=100 height=60><br>"
    "<img src=/missing.png width=100 height=30><br><img src=/hang.png width=100 height=30><p>Nothing else here</p>";

class GleanerControllerTest : public apptest::AppTest {
protected:
    GleanerControllerTest() {
        images_["/red.png"] = png(40, 30, graphics::UIColor::redColor());
        images_["/blue.png"] = png(60, 50, graphics::UIColor::blueColor());
        auto limits = ui::UIWebViewLimits::defaults();
        limits.page.timeout = 400ms;
        limits.image.timeout = 400ms;
        limits.page.maxBytes = 100000;
        ui::UIWebView::setLoadLimits(limits);
        foundation::URLLoadLimits download;
        download.timeout = 400ms;
        download.maxBytes = 100000;
        foundation::setDataWithContentsOfURLLimits(download);
    }
    ~GleanerControllerTest() override {
        ui::UIWebView::resetLoadLimits();
        foundation::resetDataWithContentsOfURLLimits();
    }

    Response route(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
        }
        const std::string page = path.substr(0, path.find('?'));
        Response r;
        if (images_.count(path)) r.body = images_.at(path), r.headers = {"Content-Type: image/png"};
        if (path.rfind("/search", 0) == 0) r.body = kSearchPage, r.headers = {"Content-Type: text/html"};
        if (path == "/missing.png") r.status = 404;
        if (path.rfind("/hang", 0) == 0) r.kind = Response::Kind::Hang;
        if (page == "/error-page") r.status = 503, r.body = "<p>Try later</p>";
        if (page == "/huge-page") r.body = std::string(300000, 'x');
        if (page == "/broken-page") r.body = std::string("\x00\xFF<img src=/red.png width=5 height=5><b", 38), r.contentLength = false;
        // The bad pages wait for the test, so that it sees the load still running whatever the machine's load.
        if (page == "/error-page" || page == "/huge-page" || page == "/broken-page") r.kind = Response::Kind::Gated;
        return r;
    }
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

    // A device of the version with the built bundle, the template stored (unless none), and the
    // picker pushed on a list's navigation stack inside a tab bar, on screen.
    void open(const std::string& version, std::optional<std::string> templ, std::optional<std::string> query = "Abbey Road") {
        useDevice(version);
        testsupport::installAppBundle(*device_);
        if (templ) foundation::NSUserDefaults::standardUserDefaults()->setObjectForKey(*templ, GleanerController::kSearchUrlKey);
        list_ = std::make_shared<ui::UIViewController>();
        nav_ = ui::UINavigationController::initWithRootViewController(list_);
        tabs_ = std::make_shared<ui::UITabBarController>();
        tabs_->setViewControllers({nav_});
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->setRootViewController(tabs_);
        window_->makeKeyAndVisible();
        picker_ = std::make_shared<ProbedPicker>(std::move(query));
        picker_->setDelegate(chooser_);
        nav_->pushViewControllerAnimated(picker_, true);
        loop_.runUntilIdle();
    }

    std::string search(const std::string& pathAndQuery = "/search?q=%@") { return server_.url(pathAndQuery); }

    // Runs the main loop until done() holds; false when 10 s of real time pass first.
    bool runUntil(const std::function<bool()>& done) { return testsupport::runLoopUntil(loop_.loop(), done); }
    bool pageShown() {
        return runUntil([&] { return !picker_->webView()->isLoading() && !picker_->webView()->pageElements().empty(); });
    }

    // A tap at a point of the picker's root view, through the window.
    bool tap(double x, double y) {
        const CGPoint p = picker_->view()->convertPointToView(CGPoint{x, y}, nullptr);
        return ui::EventInjection::tap(p);
    }
    CGSize preview() const {
        auto image = picker_->imageView()->image();
        return image ? image->size() : CGSize{0, 0};
    }
    double pageBottom() const { return picker_->webView()->frame().origin.y + picker_->webView()->frame().size.height; }

    std::map<std::string, std::string> images_;
    std::mutex mutex_;
    std::vector<std::string> paths_;
    testsupport::LoopbackHttpServer server_{[this](const std::string& p) { return route(p); }};
    std::shared_ptr<Chooser> chooser_ = std::make_shared<Chooser>();
    std::shared_ptr<ui::UIViewController> list_;
    std::shared_ptr<ui::UINavigationController> nav_;
    std::shared_ptr<ui::UITabBarController> tabs_;
    std::shared_ptr<ui::UIWindow> window_;
    std::shared_ptr<ProbedPicker> picker_;
};

// 7.0 and later: the iOS 7 interface file, the tab bar hidden while the picker shows, the page asked at
// y - 78; before 7.0: the other file, the tab bar left alone, y - 20. Either way the page area starts
// where the tap rule expects it, so a tap at y 100 finds what is drawn there.
TEST_F(GleanerControllerTest, InterfaceFileTabBarAndTapOffsetFollowTheSystemVersion) {
    struct Case {
        const char* version;
        const char* file;
        double pageTop;
        bool tabBarHidden;
        CGSize imageAtY100;  // page y 22 (red, 40 x 30) or 80 (blue, 60 x 50)
    };
    for (const Case& c : {Case{"7.0", "GleanerController_iOS7", 78, true, {40, 30}},
                          Case{"6.9", "GleanerController", 20, false, {60, 50}}}) {
        SCOPED_TRACE(c.version);
        open(c.version, search());
        EXPECT_EQ(picker_->nibName(), c.file);
        ASSERT_TRUE(picker_->webView() && picker_->imageView());
        EXPECT_EQ(picker_->webView()->frame().origin, (CGPoint{0, c.pageTop}));
        EXPECT_GT(picker_->imageView()->frame().origin.y, pageBottom()) << "the preview lies below the page";
        EXPECT_EQ(picker_->tabBarHiddenAfterLoad, c.tabBarHidden);
        EXPECT_EQ(picker_->title(), "Select Image");
        ASSERT_TRUE(pageShown());

        ASSERT_TRUE(tap(50, 100));
        EXPECT_EQ(preview(), c.imageAtY100);

        nav_->popViewControllerAnimated(false);
        EXPECT_FALSE(tabs_->tabBar()->isHidden()) << "shown again on leaving";
        picker_.reset();
        window_.reset();
    }
}

// The query is escaped when the picker is made and loses its apostrophes in the address; every "%@"
// of the template takes it, and nothing else in the template is read.
TEST_F(GleanerControllerTest, SearchAddressFromTheTemplate) {
    struct Case {
        std::optional<std::string> query;
        std::optional<std::string> stored;
        std::string templ;
        std::string requested;
    };
    const Case cases[] = {
        {"It's Here", "It's%20Here", "/search?q=%@", "/search?q=Its%20Here"},
        {"Café Del Mar", "Caf%C3%A9%20Del%20Mar", "/search?q=%@", "/search?q=Caf%C3%A9%20Del%20Mar"},
        {"x", "x", "/search?fixed=1", "/search?fixed=1"},
        {"a b", "a%20b", "/search?q=%@&again=%@&pct=%25", "/search?q=a%20b&again=a%20b&pct=%25"},
        {std::nullopt, std::nullopt, "/search?q=%@", "/search?q="},
        {"100%@", "100%25@", "/search?q=%@", "/search?q=100%25@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ + " " + c.query.value_or("(none)"));
        auto made = GleanerController::initWithQuery(c.query);
        EXPECT_EQ(made->query(), c.stored);
        open("8.4", search(c.templ), c.query);
        ASSERT_TRUE(pageShown());
        EXPECT_EQ(picker_->webView()->request()->URL()->absoluteString(), server_.url(c.requested));
        EXPECT_EQ(paths().front(), c.requested);
        picker_.reset();
        window_.reset();
        std::lock_guard lock(mutex_);
        paths_.clear();
    }
}

// A tap on text, above the page, or on an image that cannot be downloaded clears the preview.
TEST_F(GleanerControllerTest, TapsThatFindNoImageClearThePreview) {
    open("7.0", search());
    ASSERT_TRUE(pageShown());
    const double textY = 78 + picker_->webView()->pageElements().back().frame.origin.y + 5;
    const std::pair<const char*, CGPoint> cases[] = {
        {"text", {20, textY}},
        {"the help line above the page", {20, 30}},
        {"an image that is not there (404)", {50, 78 + 120}},
        {"an image that never comes", {50, 78 + 150}},
        {"beside the images", {250, 100}},
    };
    for (const auto& [what, at] : cases) {
        ASSERT_TRUE(tap(50, 100));
        ASSERT_EQ(preview(), (CGSize{40, 30}));
        ASSERT_TRUE(tap(at.x, at.y)) << what;
        EXPECT_FALSE(picker_->imageView()->image()) << what;
    }
    ASSERT_TRUE(tap(50, 100));
    ASSERT_TRUE(tap(50, pageBottom())) << "a tap on the bottom edge is a page tap";
    EXPECT_FALSE(picker_->imageView()->image());
    EXPECT_FALSE(ui::EventInjection::frontAlert());
}

// Below the page: nothing without a preview; with one, the confirmation. Cancel keeps the picker and
// its preview; OK hands the image over once and returns to the list, whatever the answer.
TEST_F(GleanerControllerTest, ConfirmationBelowThePage) {
    open("7.0", search());
    ASSERT_TRUE(pageShown());
    const double below = pageBottom() + 10;
    ASSERT_TRUE(tap(160, below));
    EXPECT_FALSE(ui::EventInjection::frontAlert()) << "no preview: nothing to confirm";

    ASSERT_TRUE(tap(50, 140));
    ASSERT_EQ(preview(), (CGSize{60, 50}));
    ASSERT_TRUE(tap(160, below));
    auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "Select this image to use for cover art?");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle("Cancel"));
    EXPECT_TRUE(chooser_->chosen.empty());
    EXPECT_EQ(nav_->topViewController(), picker_);
    EXPECT_EQ(preview(), (CGSize{60, 50}));

    ASSERT_TRUE(tap(160, below));
    chooser_->answer = false;
    ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle("OK"));
    loop_.runUntilIdle();
    ASSERT_EQ(chooser_->chosen.size(), 1u);
    EXPECT_EQ(chooser_->chosen[0], picker_->imageView()->image());
    EXPECT_EQ(nav_->viewControllers(), (std::vector<std::shared_ptr<ui::UIViewController>>{list_}));
    EXPECT_FALSE(tabs_->tabBar()->isHidden());
}

TEST_F(GleanerControllerTest, ConfirmationWithTheDelegateGone) {
    open("6.9", search());
    ASSERT_TRUE(pageShown());
    ASSERT_TRUE(tap(50, 40));
    ASSERT_EQ(preview(), (CGSize{40, 30}));
    chooser_.reset();
    ASSERT_TRUE(tap(160, pageBottom() + 10));
    ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle("OK"));
    EXPECT_EQ(nav_->topViewController(), list_);
}

// Without a template: the alert, and no page, tap recogniser or title.
TEST_F(GleanerControllerTest, MissingSetting) {
    open("7.0", std::nullopt);
    EXPECT_EQ(frontAlertMessage(),
              "There is no URL for search stored in the settings. Please enter one as explained in the settings and try again.");
    auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Missing setting");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_FALSE(alert->delegate());
    EXPECT_FALSE(picker_->webView()->isLoading());
    EXPECT_FALSE(picker_->webView()->request());
    EXPECT_TRUE(picker_->view()->gestureRecognizers().empty());
    EXPECT_NE(picker_->title(), "Select Image");
    EXPECT_TRUE(server_.totalRequests() == 0);
}

// The web view starts hidden and shows 2.0 s after each page load starts.
TEST_F(GleanerControllerTest, WebViewShowsTwoSecondsAfterEachLoadStarts) {
    open("7.0", search());
    auto web = picker_->webView();
    EXPECT_TRUE(web->isHidden());
    loop_.advanceBySeconds(1.9);
    EXPECT_TRUE(web->isHidden());
    loop_.advanceBySeconds(0.1);
    EXPECT_FALSE(web->isHidden());

    web->setHidden(true);
    web->loadRequest(foundation::NSURLRequest::requestWithURL(foundation::NSURL::URLWithString(server_.url("/search?q=2"))));
    loop_.runUntilIdle();
    loop_.advanceBySeconds(1.9);
    EXPECT_TRUE(web->isHidden());
    loop_.advanceBySeconds(0.1);
    EXPECT_FALSE(web->isHidden());
    ASSERT_TRUE(pageShown());
}

// A search page that never answers, answers with an error, is too big or is broken: the screen goes
// on taking taps while it loads, the load ends within the limit, and the picker stays usable.
TEST_F(GleanerControllerTest, BadSearchPagesLeaveThePickerUsable) {
    for (const char* path : {"/hang?q=%@", "/error-page?q=%@", "/huge-page?q=%@", "/broken-page?q=%@"}) {
        SCOPED_TRACE(path);
        open("7.0", search(path));
        auto web = picker_->webView();
        EXPECT_TRUE(web->isLoading());
        EXPECT_TRUE(tap(160, 200)) << "the main thread is free while the page loads";
        server_.release();
        ASSERT_TRUE(runUntil([&] { return !web->isLoading(); }));
        server_.hold();
        loop_.advanceBySeconds(2.0);
        EXPECT_FALSE(web->isHidden());
        EXPECT_FALSE(web->pageElements().empty()) << "a page or the note of why there is none";
        ASSERT_TRUE(tap(50, 100));
        ASSERT_TRUE(tap(160, pageBottom() + 10));
        if (auto alert = ui::EventInjection::frontAlert()) ui::EventInjection::pressAlertButtonWithTitle("Cancel");
        EXPECT_EQ(nav_->topViewController(), picker_);
        picker_.reset();
        window_.reset();
    }
}

TEST_F(GleanerControllerTest, SavingOutcomeAlerts) {
    open("7.0", search());
    picker_->imageDidFinishSavingWithErrorContextInfo(nullptr, std::nullopt, nullptr);
    auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Saved!");
    EXPECT_EQ(alert->message(), "Image saved in your photo album.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    ui::EventInjection::pressAlertButtonAtIndex(0);
    picker_->imageDidFinishSavingWithErrorContextInfo(nullptr, foundation::NSError{"ALAssetsLibraryErrorDomain", -3311, "denied", {}},
                                                      nullptr);
    alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error!");
    EXPECT_EQ(alert->message(), "I need access to your gallery.");
}

}  // namespace
