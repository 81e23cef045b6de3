#include "ui/SLComposeViewController.h"

#include "foundation/DeviceProfile.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/PropertyList.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UIScreen.h"
#include "ui/UIView.h"

namespace ui {

using foundation::PlistValue;

namespace {

constexpr CGFloat kCardMargin = 10;
constexpr CGFloat kCardTop = 40;
constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kBodyHeight = 160;
constexpr CGFloat kButtonWidth = 70;

bool isFacebook(std::string_view type) { return type == SLServiceTypeFacebook; }
bool isTwitter(std::string_view type) { return type == SLServiceTypeTwitter; }

// Appends one post to the record, replacing the file atomically.
bool recordPost(const std::string& service, const std::string& text) {
    const std::string path(SLComposeViewController::kPostsPath);
    const std::string folder = foundation::NSString::stringByDeletingLastPathComponent(path);
    if (!foundation::NSFileManager::defaultManager()->createDirectoryAtPathWithIntermediateDirectoriesAttributesError(
            folder, true, nullptr, nullptr)) {
        return false;
    }
    PlistValue::Array posts;
    if (foundation::NSFileManager::defaultManager()->fileExistsAtPath(path)) {
        auto existing = foundation::arrayWithContentsOfFile(path);
        // Never replace a record that cannot be read: the posts in it would be lost.
        if (!existing) return false;
        posts = std::move(*existing);
    }
    posts.push_back(PlistValue::Dictionary{{"Service", service}, {"Text", text}});
    return foundation::writePropertyList(posts, path);
}

}  // namespace

SLComposeViewController::SLComposeViewController(std::string serviceType) : serviceType_(std::move(serviceType)) {
    setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
}

bool SLComposeViewController::isAvailableForServiceType(std::string_view serviceType) {
    auto profile = foundation::DeviceProfile::current();
    if (!profile) return false;
    if (isFacebook(serviceType)) return profile->hasFacebookAccount();
    if (isTwitter(serviceType)) return profile->hasTwitterAccount();
    return false;
}

std::shared_ptr<SLComposeViewController> SLComposeViewController::composeViewControllerForServiceType(
    std::string_view serviceType) {
    if (!isAvailableForServiceType(serviceType)) return nullptr;
    return std::make_shared<SLComposeViewController>(std::string(serviceType));
}

std::string SLComposeViewController::serviceName() const {
    if (isFacebook(serviceType_)) return "Facebook";
    if (isTwitter(serviceType_)) return "Twitter";
    return serviceType_;
}

bool SLComposeViewController::setInitialText(std::string text) {
    if (shown_) return false;
    text_ = std::move(text);
    if (body_) body_->setText(text_);
    return true;
}

void SLComposeViewController::loadView() {
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    auto root = std::make_shared<UIView>(CGRect{{0, 0}, frame.size});
    root->setBackgroundColor(graphics::UIColor::colorWithWhiteAlpha(0, 0.4));
    root->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);

    const CGFloat width = frame.size.width - 2 * kCardMargin;
    auto card = std::make_shared<UIView>(CGRect{{kCardMargin, kCardTop}, {width, kBarHeight + kBodyHeight}});
    card->setBackgroundColor(graphics::UIColor::whiteColor());
    card->layer().setCornerRadius(8);
    card->setClipsToBounds(true);
    card->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth);
    root->addSubview(card);

    auto title = std::make_shared<UILabel>(CGRect{{kButtonWidth, 0}, {width - 2 * kButtonWidth, kBarHeight}});
    title->setText(serviceName());
    title->setFont(graphics::UIFont::boldSystemFontOfSize(17));
    title->setTextAlignment(NSTextAlignment::Center);
    card->addSubview(title);

    auto me = self<SLComposeViewController>();
    auto cancelButton = UIButton::buttonWithType(UIButtonType::System);
    cancelButton->setFrame({{0, 0}, {kButtonWidth, kBarHeight}});
    cancelButton->setTitleForState("Cancel", UIControlState::Normal);
    cancelButton->addTargetActionForControlEvents(targetAction(me, &SLComposeViewController::cancel),
                                                  UIControlEvents::TouchUpInside);
    card->addSubview(cancelButton);

    auto postButton = UIButton::buttonWithType(UIButtonType::System);
    postButton->setFrame({{width - kButtonWidth, 0}, {kButtonWidth, kBarHeight}});
    postButton->setTitleForState("Post", UIControlState::Normal);
    postButton->addTargetActionForControlEvents(targetAction(me, &SLComposeViewController::post),
                                                UIControlEvents::TouchUpInside);
    card->addSubview(postButton);

    body_ = std::make_shared<UILabel>(CGRect{{kCardMargin, kBarHeight}, {width - 2 * kCardMargin, kBodyHeight}});
    body_->setNumberOfLines(0);
    body_->setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    body_->setFont(graphics::UIFont::systemFontOfSize(16));
    body_->setText(text_);
    card->addSubview(body_);

    setView(root);
}

void SLComposeViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    shown_ = true;
}

void SLComposeViewController::post() {
    if (finished_) return;
    if (!recordPost(serviceType_, text_)) {
        foundation::NSLog("SLComposeViewController: could not record the post in %@", std::string(kPostsPath));
        return;
    }
    finish(SLComposeViewControllerResult::Done);
}

void SLComposeViewController::cancel() {
    if (finished_) return;
    finish(SLComposeViewControllerResult::Cancelled);
}

void SLComposeViewController::finish(SLComposeViewControllerResult result) {
    finished_ = true;
    // Keep this sheet alive through the dismissal and the handler, which may drop the last owner.
    auto keep = self<SLComposeViewController>();
    if (presentingViewController()) dismissViewControllerAnimatedCompletion(true, nullptr);
    if (auto handler = std::move(completion_)) handler(result);
}

}  // namespace ui
