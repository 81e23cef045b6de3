#include "ads/BannerView.h"

#include <algorithm>

#include "ads/AdRequest.h"
#include "dispatch/Dispatch.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "ui/UILabel.h"
#include "ui/UIScreen.h"

namespace ads {

namespace {

bool isPad() { return ui::UI_USER_INTERFACE_IDIOM() == ui::UIUserInterfaceIdiom::Pad; }

ui::UIColorRef colour(const HouseAd::Colour& c) {
    return graphics::UIColor::colorWithRedGreenBlueAlpha(c.red, c.green, c.blue, 1);
}

std::shared_ptr<ui::UILabel> makeLabel(ui::UIFontRef font) {
    auto label = std::make_shared<ui::UILabel>();
    label->setFont(std::move(font));
    label->setTextAlignment(ui::NSTextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.6);
    label->setBackgroundColor(nullptr);
    return label;
}

}  // namespace

ui::CGSize BannerView::adSizeForCurrentDevice() { return isPad() ? ui::CGSize{728, 90} : ui::CGSize{320, 50}; }

BannerView::BannerView() : BannerView(ui::CGRect{{0, 0}, adSizeForCurrentDevice()}) {}

BannerView::BannerView(ui::CGRect frame) : ui::UIView(frame) {
    setBackgroundColor(graphics::UIColor::darkGrayColor());
    setClipsToBounds(true);
}

void BannerView::loadRequest(const std::shared_ptr<AdRequest>&) {
    const std::uint64_t load = ++loads_;
    std::weak_ptr<BannerView> weak = self<BannerView>();
    dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [weak, load] {
        if (auto banner = weak.lock()) banner->answerLoad(load);
    });
}

void BannerView::answerLoad(std::uint64_t load) {
    if (load != loads_) return;
    auto keep = self<BannerView>();
    std::optional<foundation::NSError> failure;
    std::optional<HouseAd> ad;
    if (!adUnitID_ || adUnitID_->empty()) {
        failure = foundation::NSError{kAdErrorDomain, kAdErrorInvalidRequest, "Invalid request: no ad unit identifier", {}};
    } else if (!(ad = HouseAdInventory::shared().nextAd())) {
        failure = foundation::NSError{kAdErrorDomain, kAdErrorNoFill, "Request error: no ad to show", {}};
    }
    if (failure) {
        if (auto d = delegate()) d->adViewDidFailToReceiveAdWithError(*this, *failure);
        return;
    }
    show(*ad);
    if (auto d = delegate()) d->adViewDidReceiveAd(*this);
}

void BannerView::show(const HouseAd& ad) {
    ad_ = ad;
    const bool pad = isPad();
    if (!headline_) {
        headline_ = makeLabel(graphics::UIFont::boldSystemFontOfSize(pad ? 30 : 17));
        line_ = makeLabel(graphics::UIFont::systemFontOfSize(pad ? 20 : 12));
        addSubview(headline_);
        addSubview(line_);
    }
    setBackgroundColor(colour(ad.background));
    auto* headline = static_cast<ui::UILabel*>(headline_.get());
    auto* line = static_cast<ui::UILabel*>(line_.get());
    headline->setText(ad.product);
    headline->setTextColor(colour(ad.text));
    line->setText(ad.line);
    line->setTextColor(colour(ad.text));
    layoutSubviews();
}

void BannerView::layoutSubviews() {
    if (!headline_) return;
    const ui::CGRect b = bounds();
    const ui::CGFloat inset = 8;
    const ui::CGFloat width = std::max<ui::CGFloat>(0, b.size.width - 2 * inset);
    // Headline over the line, both in the strip's upper and lower half.
    const ui::CGFloat half = b.size.height / 2;
    headline_->setFrame({{inset, 2}, {width, std::max<ui::CGFloat>(0, half - 1)}});
    line_->setFrame({{inset, half}, {width, std::max<ui::CGFloat>(0, half - 3)}});
}

}  // namespace ads
