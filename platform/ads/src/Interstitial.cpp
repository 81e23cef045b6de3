#include "ads/Interstitial.h"

#include "InterstitialViewController.h"
#include "ads/AdRequest.h"
#include "ads/BannerView.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSLog.h"
#include "ui/UIView.h"
#include "ui/UIViewController.h"

namespace ads {

std::shared_ptr<Interstitial> Interstitial::initWithAdUnitID(std::string adUnitID) {
    return std::make_shared<Interstitial>(std::move(adUnitID));
}

void Interstitial::loadRequest(const std::shared_ptr<AdRequest>&) {
    if (state_ != State::New) {
        foundation::NSLog("Interstitial: an interstitial is loaded only once; make a new one");
        return;
    }
    state_ = State::Loading;
    std::weak_ptr<Interstitial> weak = weak_from_this();
    dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [weak] {
        if (auto me = weak.lock()) me->answerLoad();
    });
}

void Interstitial::answerLoad() {
    state_ = State::Done;
    auto keep = shared_from_this();
    std::optional<foundation::NSError> failure;
    if (adUnitID_.empty()) {
        failure = foundation::NSError{kAdErrorDomain, kAdErrorInvalidRequest, "Invalid request: no ad unit identifier", {}};
    } else if (!(ad_ = HouseAdInventory::shared().nextAd())) {
        failure = foundation::NSError{kAdErrorDomain, kAdErrorNoFill, "Request error: no ad to show", {}};
    }
    auto d = delegate();
    if (!d) return;
    if (failure) {
        d->interstitialDidFailToReceiveAdWithError(*this, *failure);
    } else {
        d->interstitialDidReceiveAd(*this);
    }
}

void Interstitial::presentFromRootViewController(const std::shared_ptr<ui::UIViewController>& root) {
    if (!ad_) {
        foundation::NSLog("Interstitial: not ready; nothing is presented");
        return;
    }
    if (presentedScreen()) {
        foundation::NSLog("Interstitial: already on screen");
        return;
    }
    if (!root) {
        foundation::NSLog("Interstitial: no root view controller to present from");
        return;
    }
    auto keep = shared_from_this();
    auto screen = std::make_shared<InterstitialViewController>(*ad_, weak_from_this());
    screen->setModalPresentationStyle(ui::UIModalPresentationStyle::FullScreen);
    root->presentViewControllerAnimatedCompletion(screen, true, nullptr);
    // The root refuses (and logs) when it cannot present; then nothing was shown.
    if (root->presentedViewController() != screen) return;
    screen_ = screen;
    if (auto d = delegate()) d->interstitialWillPresentScreen(*this);
}

void Interstitial::close() {
    auto screen = presentedScreen();
    if (!screen) return;
    auto keep = shared_from_this();
    if (auto d = delegate()) d->interstitialWillDismissScreen(*this);
    screen->dismissViewControllerAnimatedCompletion(true, nullptr);
    screen_.reset();
    if (auto d = delegate()) d->interstitialDidDismissScreen(*this);
}

}  // namespace ads
