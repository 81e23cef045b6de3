#pragma once
// The social networks' compose sheet: a post with an initial text, sent to an account of the service.
//
// Availability follows the device profile's accounts (DeviceProfile "FacebookAccount",
// "TwitterAccount"): composeViewControllerForServiceType gives none for a service without an account,
// as the phone does, and for services other than these two.
//
// The sheet, presented modally, shows the service's name, the text and the buttons "Cancel" and
// "Post". Nothing leaves the device: a post is recorded in the device root, appended to the property
// list kPostsPath (an array of dictionaries {"Service": type, "Text": text}), so that runs and tests
// can read what was posted. Either button dismisses the sheet and then calls the completion handler
// (Done after a post, Cancelled after Cancel). A post that cannot be recorded is logged and leaves the
// sheet open, so the text is not lost.
//
// Owned through std::shared_ptr; main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/UIViewController.h"

namespace ui {

class UILabel;

inline constexpr const char* SLServiceTypeFacebook = "com.apple.social.facebook";
inline constexpr const char* SLServiceTypeTwitter = "com.apple.social.twitter";

enum class SLComposeViewControllerResult { Cancelled = 0, Done = 1 };

class SLComposeViewController : public UIViewController {
public:
    using CompletionHandler = std::function<void(SLComposeViewControllerResult)>;

    // Where posts are recorded (a device path).
    static constexpr std::string_view kPostsPath = "/var/mobile/Library/Social/Posts.plist";

    static bool isAvailableForServiceType(std::string_view serviceType);
    // None when the service is unknown or the device has no account for it.
    static std::shared_ptr<SLComposeViewController> composeViewControllerForServiceType(std::string_view serviceType);

    const std::string& serviceType() const { return serviceType_; }
    // The service's name as the sheet shows it ("Facebook", "Twitter").
    std::string serviceName() const;

    // setInitialText: — NO, leaving the text as it is, once the sheet has been shown.
    bool setInitialText(std::string text);
    const std::string& text() const { return text_; }
    void setCompletionHandler(CompletionHandler handler) { completion_ = std::move(handler); }

    // What the sheet's buttons do.
    void post();
    void cancel();

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // Use composeViewControllerForServiceType.
    explicit SLComposeViewController(std::string serviceType);

private:
    void finish(SLComposeViewControllerResult result);

    std::string serviceType_;
    std::string text_;
    bool shown_ = false;
    bool finished_ = false;
    CompletionHandler completion_;
    std::shared_ptr<UILabel> body_;
};

}  // namespace ui
