/*
 * Lets the user pick a cover picture from a web page. Once the view is loaded, the address stored
 * in the settings is filled with the escaped query and opened in the web view. A tap on the page
 * asks its script for the source under the finger and shows that picture in the image view; a tap
 * below the page asks for confirmation. The choice is held only in imageView_ until OK hands it to
 * the delegate and returns to the root screen. The outlets must be set before viewDidLoad, which
 * starts the page.
 */
#include "app/GleanerController.h"

#include "app/LocalizedString.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSDataURL.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/NSURLRequest.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/SystemVersion.h"
#include "graphics/UIImage.h"
#include "ui/TargetAction.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"

namespace lumarc {

namespace {

// Every "%@" of the template replaced by text, in one pass: nothing else in the template is read.
std::string fillTemplate(const std::string& templ, const std::string& text) {
    std::string out;
    std::size_t from = 0;
    // The search resumes after the placeholder in the template, so inserted text is never scanned:
    // "a=%@&b=%@" with "x" gives "a=x&b=x", and other percent signs, as in "%20", pass through.
    for (std::size_t at; (at = templ.find("%@", from)) != std::string::npos; from = at + 2) {
        out.append(templ, from, at - from);
        out += text;
    }
    out.append(templ, from, std::string::npos);
    return out;
}

void setTabBarHidden(ui::UIViewController& screen, bool hidden) {
    if (auto tabs = screen.tabBarController()) tabs->tabBar()->setHidden(hidden);
}

}  // namespace

std::shared_ptr<GleanerController> GleanerController::initWithQuery(std::optional<std::string> query) {
    return std::make_shared<GleanerController>(std::move(query));
}

GleanerController::GleanerController(std::optional<std::string> query)
    : UIViewController(std::string(foundation::SystemVersion::current().isAtLeast7_0() ? kInterfaceFileIOS7 : kInterfaceFile)) {
    if (query) query_ = foundation::NSString::stringByAddingPercentEscapesUsingEncoding(*query);
}

void GleanerController::loadView() {
    if (!ui::loadViewFromNib(*this, this)) UIViewController::loadView();
}

// A failed cast and a null view both give a null pointer, so view is tested too: null clears the
// outlet and succeeds, while a view of the wrong class is refused and the outlet keeps its value.
bool GleanerController::setOutletForKey(const std::shared_ptr<ui::UIView>& view, std::string_view key) {
    if (key == "webView") {
        auto web = std::dynamic_pointer_cast<ui::UIWebView>(view);
        if (view && !web) return false;
        webView_ = std::move(web);
        return true;
    }
    if (key == "imageView") {
        auto image = std::dynamic_pointer_cast<ui::UIImageView>(view);
        if (view && !image) return false;
        imageView_ = std::move(image);
        return true;
    }
    return false;
}

void GleanerController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (foundation::SystemVersion::current().isAtLeast7_0()) setTabBarHidden(*this, true);
    if (!query_) query_ = std::string();
    const std::optional<std::string> templ = foundation::NSUserDefaults::standardUserDefaults()->stringForKey(kSearchUrlKey);
    if (!templ) {
        auto alert = std::make_shared<ui::UIAlertView>(
            localizedString("Missing setting"),
            localizedString("There is no URL for search stored in the settings. Please enter one as explained in the "
                            "settings and try again."),
            nullptr, localizedString("OK"));
        alert->show();
        // Without an address the method ends before the tap recognizer and the title are set, so
        // only the alert appears.
        return;
    }
    std::string words = *query_;
    std::erase(words, '\'');
    const std::string address = fillTemplate(*templ, words);
    const auto request = foundation::NSURLRequest::requestWithURL(foundation::NSURL::URLWithString(address));
    auto me = self<GleanerController>();
    if (webView_) {
        webView_->setDelegate(me);
        webView_->loadRequest(request);
    }
    auto tap = std::make_shared<ui::UITapGestureRecognizer>(ui::targetAction(me, &GleanerController::handleTap));
    tap->setDelegate(me);
    view()->addGestureRecognizer(tap);
    setTitle(std::string("Select Image"));
}

void GleanerController::webViewDidStartLoad(ui::UIWebView&) {
    // The task holds the picker until it has run.
    auto me = self<GleanerController>();
    // Each load start queues its own task two seconds ahead; later ones merely unhide the web view
    // again. webView_ is tested when the task runs, not when it is queued.
    dispatch::dispatch_after(dispatch::dispatch_time(dispatch::DISPATCH_TIME_NOW, 2 * static_cast<std::int64_t>(dispatch::NSEC_PER_SEC)),
                             dispatch::dispatch_get_main_queue(), [me] {
                                 if (me->webView_) me->webView_->setHidden(false);
                             });
}

// Undoes the hiding done in viewDidLoad, under the same version test, since the tab bar belongs to
// the tab bar controller and outlives this screen's turn.
void GleanerController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (foundation::SystemVersion::current().isAtLeast7_0()) setTabBarHidden(*this, false);
}

// The web view has gesture recognizers of its own, and without this answer one of them could keep
// handleTap from firing.
bool GleanerController::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(ui::UIGestureRecognizer&,
                                                                                           ui::UIGestureRecognizer&) {
    return true;
}

void GleanerController::handleTap(ui::UIGestureRecognizer& recognizer) {
    const ui::CGPoint p = recognizer.locationInView(view());
    const ui::CGRect frame = webView_ ? webView_->frame() : ui::CGRectZero;
    const double bottom = frame.origin.y + frame.size.height;
    if (p.y <= bottom) {
        const double offset = foundation::SystemVersion::current().isAtLeast7_0() ? -78.0 : -20.0;
        // The tap is measured in this screen's view, while the script takes a point in the page's
        // visible part, so y is shifted: a tap at (100, 300) asks for (100, 222) on 7.0 and later,
        // and for (100, 280) before.
        const std::string script =
            foundation::NSString::stringWithFormat("document.elementFromPoint(%f, %f).src", p.x, p.y + offset);
        const std::string source = webView_ ? webView_->stringByEvaluatingJavaScriptFromString(script) : std::string();
        const auto data = foundation::dataWithContentsOfURL(foundation::NSURL::URLWithString(source));
        graphics::UIImageRef image = data ? graphics::UIImage::imageWithData(*data) : nullptr;
        // A failed fetch or decode sets a null image, which clears the preview and makes the next
        // tap below the page do nothing.
        if (imageView_) imageView_->setImage(std::move(image));
        return;
    }
    if (!imageView_ || !imageView_->image()) return;
    auto alert = std::make_shared<ui::UIAlertView>(std::string(), std::string("Select this image to use for cover art?"),
                                                   self<GleanerController>(), std::string("Cancel"),
                                                   std::vector<std::string>{"OK"});
    alert->show();
}

void GleanerController::imageDidFinishSavingWithErrorContextInfo(const graphics::UIImageRef&,
                                                                 const std::optional<foundation::NSError>& error, void*) {
    auto alert = error ? std::make_shared<ui::UIAlertView>(std::string("Error!"), std::string("I need access to your gallery."),
                                                           nullptr, std::string("Ok"))
                       : std::make_shared<ui::UIAlertView>(std::string("Saved!"), std::string("Image saved in your photo album."),
                                                           nullptr, std::string("Ok"));
    alert->show();
}

void GleanerController::alertViewDidDismissWithButtonIndex(ui::UIAlertView&, ui::NSInteger buttonIndex) {
    // Index 0 is Cancel and 1 is the OK button added after it in handleTap.
    if (buttonIndex != 1) return;
    // Returning to the root lets go of this screen; it stays alive until the handler is done.
    auto keep = self<GleanerController>();
    // The delegate gets the picture before the pop, while this screen is still on the navigation
    // stack.
    if (auto d = delegate()) d->gleanerControllerDidSelectImage(*this, imageView_ ? imageView_->image() : nullptr);
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

}  // namespace lumarc
