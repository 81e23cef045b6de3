#pragma once
// GleanerController: the web image picker. It opens the image search of the "searchUrl" setting for a
// query (the address template's every "%@" filled with the percent-escaped query, apostrophes taken
// out) in a web view. A tap on the page takes the image under the finger into the preview below the
// page; a tap below the page asks "Select this image to use for cover art?", and "OK" hands the preview
// image to the delegate and takes the navigation stack back to its root.
//
// The screen comes from the interface file "GleanerController_iOS7" (system 7.0 and later) or
// "GleanerController" (before), both in the main bundle: the web view spans the upper part of the
// screen, its page area 78 points (7.0 and later) or 20 points (before) below the top of the root view
// (above it a line of help), and the preview lies below the web view's bottom edge. The web view starts
// hidden and shows 2.0 s after each page load starts.
//
// Threads: main thread only. The image under a tap is downloaded on the main thread (the screen stands
// still meanwhile), within dataWithContentsOfURL's time and size limits.
// Owned through std::shared_ptr (create with initWithQuery); the delegate is held weakly.

#include <memory>
#include <optional>
#include <string>

#include "foundation/NSError.h"
#include "graphics/GraphicsFwd.h"
#include "ui/UIAlertView.h"
#include "ui/UIGestureRecognizer.h"
#include "ui/UIImageView.h"
#include "ui/UINib.h"
#include "ui/UIViewController.h"
#include "ui/UIWebView.h"

namespace lumarc {

class GleanerController;

// The receiver of the picked image (the list screen).
class GleanerControllerDelegate {
public:
    virtual ~GleanerControllerDelegate() = default;
    // gleanerController:didSelectImage: — sent once, on "OK", with the preview's image; the picker
    // ignores the answer.
    virtual bool gleanerControllerDidSelectImage(GleanerController& picker, const graphics::UIImageRef& image) = 0;
};

class GleanerController : public ui::UIViewController,
                          public ui::UIWebViewDelegate,
                          public ui::UIGestureRecognizerDelegate,
                          public ui::UIAlertViewDelegate,
                          public ui::UINibOwner {
public:
    static constexpr const char* kSearchUrlKey = "searchUrl";
    static constexpr const char* kInterfaceFileIOS7 = "GleanerController_iOS7";
    static constexpr const char* kInterfaceFile = "GleanerController";

    // initWithQuery: — the interface file by the system version; the query stored percent-escaped
    // (none stays none, as does text that is no UTF-8).
    static std::shared_ptr<GleanerController> initWithQuery(std::optional<std::string> query);
    // Use initWithQuery; public for make_shared.
    explicit GleanerController(std::optional<std::string> query);

    // --- properties
    const std::shared_ptr<ui::UIWebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<ui::UIWebView> view) { webView_ = std::move(view); }
    const std::shared_ptr<ui::UIImageView>& imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<ui::UIImageView> view) { imageView_ = std::move(view); }
    const std::optional<std::string>& query() const { return query_; }
    void setQuery(std::optional<std::string> query) { query_ = std::move(query); }
    std::shared_ptr<GleanerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<GleanerControllerDelegate>& delegate) { delegate_ = delegate; }

    // --- the screen
    // Builds the interface file; without a usable one, a plain view (and no web view or preview).
    void loadView() override;
    // Hides the tab bar (7.0 and later), then loads the search page, installs the tap recogniser and
    // sets the title; without a "searchUrl", the "Missing setting" alert instead.
    void viewDidLoad() override;
    // Passes the notice on, then shows the tab bar again (7.0 and later).
    void viewWillDisappear(bool animated) override;

    // --- callbacks
    // 2.0 s later, on the main queue, makes the web view visible.
    void webViewDidStartLoad(ui::UIWebView& webView) override;
    // Always YES: the tap recogniser works alongside the web view's own touch handling.
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(ui::UIGestureRecognizer& recognizer,
                                                                            ui::UIGestureRecognizer& other) override;
    // A page tap loads the image under the finger into the preview (or clears it); a tap below the
    // page with a preview image asks for confirmation.
    void handleTap(ui::UIGestureRecognizer& recognizer);
    // image:didFinishSavingWithError:contextInfo: — the outcome of a save to the photo album in an
    // alert. Nothing here starts such a save.
    void imageDidFinishSavingWithErrorContextInfo(const graphics::UIImageRef& image,
                                                  const std::optional<foundation::NSError>& error, void* contextInfo);
    // The confirmation: "OK" (index 1) hands the preview image to the delegate, then returns to the
    // navigation stack's root.
    void alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, ui::NSInteger buttonIndex) override;

    // The interface file's outlets "webView" and "imageView".
    bool setOutletForKey(const std::shared_ptr<ui::UIView>& view, std::string_view key) override;

private:
    std::shared_ptr<ui::UIWebView> webView_;
    std::shared_ptr<ui::UIImageView> imageView_;
    std::optional<std::string> query_;
    std::weak_ptr<GleanerControllerDelegate> delegate_;
};

}  // namespace lumarc
