#pragma once
// A full-screen interstitial ad for one ad unit, served from the house inventory.
//
// Life of one object: loadRequest once (a later call is logged and ignored); the answer comes in a later
// turn of the main loop: interstitialDidReceiveAd once an ad is ready, or
// interstitialDidFailToReceiveAdWithError (no ad unit identifier, or nothing to serve). When ready,
// presentFromRootViewController shows the ad as a full-screen modal screen of root with a "Close"
// button; closing sends interstitialWillDismissScreen, dismisses it and sends
// interstitialDidDismissScreen. A house ad stays ready after it was closed, so presenting it again
// shows it again; presenting while it is on screen, before it is ready, or from a root that cannot
// present (it already presents a screen, or it is in no window) is logged and shows nothing.
//
// Owned through std::shared_ptr; the delegate is held weakly. Main thread only; loading REQUIRES an
// installed main loop.

#include <memory>
#include <optional>
#include <string>

#include "ads/HouseAdInventory.h"
#include "foundation/NSError.h"

namespace ui {
class UIViewController;
}

namespace ads {

class AdRequest;
class Interstitial;

class InterstitialDelegate {
public:
    virtual ~InterstitialDelegate() = default;
    virtual void interstitialDidReceiveAd(Interstitial& interstitial) {}
    virtual void interstitialDidFailToReceiveAdWithError(Interstitial& interstitial, const foundation::NSError& error) {}
    virtual void interstitialWillPresentScreen(Interstitial& interstitial) {}
    virtual void interstitialWillDismissScreen(Interstitial& interstitial) {}
    virtual void interstitialDidDismissScreen(Interstitial& interstitial) {}
};

class Interstitial : public std::enable_shared_from_this<Interstitial> {
public:
    // initWithAdUnitID:
    static std::shared_ptr<Interstitial> initWithAdUnitID(std::string adUnitID);
    explicit Interstitial(std::string adUnitID) : adUnitID_(std::move(adUnitID)) {}
    Interstitial(const Interstitial&) = delete;
    Interstitial& operator=(const Interstitial&) = delete;

    const std::string& adUnitID() const { return adUnitID_; }
    std::shared_ptr<InterstitialDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<InterstitialDelegate>& delegate) { delegate_ = delegate; }

    void loadRequest(const std::shared_ptr<AdRequest>& request);
    bool isReady() const { return ad_.has_value(); }
    // The ad once ready.
    const std::optional<HouseAd>& ad() const { return ad_; }

    void presentFromRootViewController(const std::shared_ptr<ui::UIViewController>& root);
    // The ad's screen while it is presented; none otherwise.
    std::shared_ptr<ui::UIViewController> presentedScreen() const { return screen_.lock(); }

    // Internal: the ad's screen reports its "Close" button.
    void close();

private:
    enum class State { New, Loading, Done };
    void answerLoad();

    const std::string adUnitID_;
    std::weak_ptr<InterstitialDelegate> delegate_;
    State state_ = State::New;
    std::optional<HouseAd> ad_;
    std::weak_ptr<ui::UIViewController> screen_;
};

}  // namespace ads
