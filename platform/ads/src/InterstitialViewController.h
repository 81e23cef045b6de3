#pragma once
// The screen of a presented interstitial: the ad over the whole window, with a "Close" button.

#include <memory>

#include "ads/HouseAdInventory.h"
#include "ui/UIViewController.h"

namespace ads {

class Interstitial;

class InterstitialViewController : public ui::UIViewController {
public:
    InterstitialViewController(HouseAd ad, std::weak_ptr<Interstitial> interstitial)
        : ad_(std::move(ad)), interstitial_(std::move(interstitial)) {}

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(ui::UIInterfaceOrientation) override { return true; }

private:
    void closeTapped();

    const HouseAd ad_;
    std::weak_ptr<Interstitial> interstitial_;
};

}  // namespace ads
