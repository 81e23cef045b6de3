#pragma once
// The ad banner container: a screen that shows a content screen (the application's root screen) and one
// banner above or below it, so that every screen of the application keeps the banner in view.
//
// One container serves the process (sharedManager). The application gives it the ad unit identifier
// first (setAdUnitID), wraps its root screen with initWithContentViewController, makes the container the
// window's root screen and places the banner (setBannerPosition). restoreBanner creates the banner when
// there is none (with the ad unit identifier set at that time; without one no banner is made), puts it
// back in place and loads it with the container's request. The banner's strip is taken from the content
// only while the banner shows an ad; before its first ad, and after removeBanner, the content fills the
// container.
//
// Banner callbacks go to the application's delegate when it adopts BannerViewDelegate.
//
// Main thread only; loading REQUIRES an installed main loop.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/BannerView.h"
#include "ui/UIViewController.h"

namespace ads {

class AdRequest;

enum class AdBannerPosition { Bottom = 0, Top = 1 };

class AdBannerController : public ui::UIViewController, public BannerViewDelegate {
public:
    // The process's container, made on first use.
    static std::shared_ptr<AdBannerController> sharedManager();
    // Tests: drops the shared container, so the next sharedManager() starts afresh.
    static void resetSharedManager();

    // The ad unit identifier of banners made from now on; none (the start) makes no banner.
    static void setAdUnitID(std::optional<std::string> unit);
    static std::optional<std::string> adUnitID();

    // initWithContentViewController: — shows content in the container, in place of any earlier content.
    // Returns the container.
    std::shared_ptr<AdBannerController> initWithContentViewController(const std::shared_ptr<ui::UIViewController>& content);
    std::shared_ptr<ui::UIViewController> contentViewController() const { return content_; }

    AdBannerPosition bannerPosition() const { return position_; }
    void setBannerPosition(AdBannerPosition position);
    // The position by name: "bottom" or "top"; another name is logged and changes nothing.
    void setBannerPosition(std::string_view position);

    void restoreBanner();
    // Takes the banner out; the content fills the container until restoreBanner.
    void removeBanner();

    // The banner; none until restoreBanner made one.
    std::shared_ptr<BannerView> bannerView() const { return banner_; }
    // The request the banner is loaded with, made on first use; the same object every time.
    std::shared_ptr<AdRequest> request();
    // Whether the banner is in place and shows an ad (its strip is then taken from the content).
    bool isBannerShown() const;

    // Where the content and the banner go in the container's bounds (zero sizes until the view loads).
    ui::CGRect contentFrame();
    ui::CGRect bannerFrame();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(ui::UIInterfaceOrientation orientation) override;

    void adViewDidReceiveAd(BannerView& bannerView) override;
    void adViewDidFailToReceiveAdWithError(BannerView& bannerView, const foundation::NSError& error) override;

    AdBannerController();

protected:
    std::vector<std::shared_ptr<ui::UIViewController>> visibleChildViewControllers() const override;

private:
    void layout();
    static std::shared_ptr<BannerViewDelegate> applicationBannerDelegate();

    std::shared_ptr<ui::UIViewController> content_;
    std::shared_ptr<BannerView> banner_;
    std::shared_ptr<AdRequest> request_;
    AdBannerPosition position_ = AdBannerPosition::Bottom;
    bool bannerInPlace_ = false;
};

}  // namespace ads
