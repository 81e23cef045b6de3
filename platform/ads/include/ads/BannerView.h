#pragma once
// A banner ad: a strip that shows one house ad (HouseAdInventory) for its ad unit.
//
// loadRequest answers in a later turn of the main loop, never inside the call: the banner shows the
// next ad of the inventory and tells its delegate adViewDidReceiveAd, or, when it has no ad unit
// identifier or the inventory serves none, keeps what it showed and tells it
// adViewDidFailToReceiveAdWithError. A newer load replaces an unanswered one.
//
// Owned through std::shared_ptr; the delegate is held weakly. Main thread only; loading REQUIRES an
// installed main loop.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ads/HouseAdInventory.h"
#include "foundation/NSError.h"
#include "ui/UIView.h"

namespace ads {

class AdRequest;
class BannerView;

inline constexpr const char* kAdErrorDomain = "net.delvo.ads";
enum AdErrorCode : long {
    kAdErrorInvalidRequest = 0,  // no ad unit identifier
    kAdErrorNoFill = 1,          // the inventory had nothing to serve
};

class BannerViewDelegate {
public:
    virtual ~BannerViewDelegate() = default;
    virtual void adViewDidReceiveAd(BannerView& bannerView) {}
    virtual void adViewDidFailToReceiveAdWithError(BannerView& bannerView, const foundation::NSError& error) {}
};

class BannerView : public ui::UIView {
public:
    // The banner's size on this device: 320 x 50 points on a phone, 728 x 90 on a pad.
    static ui::CGSize adSizeForCurrentDevice();

    BannerView();
    explicit BannerView(ui::CGRect frame);

    const std::optional<std::string>& adUnitID() const { return adUnitID_; }
    void setAdUnitID(std::optional<std::string> unit) { adUnitID_ = std::move(unit); }

    std::shared_ptr<BannerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<BannerViewDelegate>& delegate) { delegate_ = delegate; }

    // loadRequest: (see above).
    void loadRequest(const std::shared_ptr<AdRequest>& request);

    // The ad on show; none before the first load succeeded.
    const std::optional<HouseAd>& currentAd() const { return ad_; }

    void layoutSubviews() override;

private:
    void answerLoad(std::uint64_t load);
    void show(const HouseAd& ad);

    std::optional<std::string> adUnitID_;
    std::weak_ptr<BannerViewDelegate> delegate_;
    std::optional<HouseAd> ad_;
    std::uint64_t loads_ = 0;  // the latest load; earlier answers are dropped
    std::shared_ptr<ui::UIView> headline_;  // UILabel
    std::shared_ptr<ui::UIView> line_;      // UILabel
};

}  // namespace ads
