#include "ads/AdBannerController.h"

#include <algorithm>
#include <functional>

#include "ads/AdRequest.h"
#include "foundation/NSLog.h"
#include "graphics/UIColor.h"
#include "ui/UIApplication.h"
#include "ui/UIApplicationDelegate.h"
#include "ui/UIView.h"

namespace ads {

namespace {

// The container's own view lays out the content and the banner whenever its size changes.
class ContainerView : public ui::UIView {
public:
    explicit ContainerView(std::function<void()> layout) : layout_(std::move(layout)) {}
    void layoutSubviews() override {
        if (layout_) layout_();
    }

private:
    std::function<void()> layout_;
};

// Kept for the life of the process; never destroyed at exit, when the view tree's statics may be gone.
std::shared_ptr<AdBannerController>& sharedSlot() {
    static auto* slot = new std::shared_ptr<AdBannerController>();
    return *slot;
}

std::optional<std::string>& adUnitSlot() {
    static auto* slot = new std::optional<std::string>();
    return *slot;
}

}  // namespace

AdBannerController::AdBannerController() = default;

std::shared_ptr<AdBannerController> AdBannerController::sharedManager() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<AdBannerController>();
    return slot;
}

void AdBannerController::resetSharedManager() { sharedSlot().reset(); }

void AdBannerController::setAdUnitID(std::optional<std::string> unit) { adUnitSlot() = std::move(unit); }

std::optional<std::string> AdBannerController::adUnitID() { return adUnitSlot(); }

std::shared_ptr<AdBannerController> AdBannerController::initWithContentViewController(
    const std::shared_ptr<ui::UIViewController>& content) {
    auto me = self<AdBannerController>();
    if (content == content_ || content.get() == this) return me;
    const bool onScreen = isAppearingOrAppeared() && isViewLoaded();
    auto old = content_;
    if (onScreen) {
        if (content) content->beginAppearanceTransition(true, false);
        if (old) old->beginAppearanceTransition(false, false);
    }
    if (old) {
        if (old->isViewLoaded() && old->view()->superview() == view()) old->view()->removeFromSuperview();
        old->removeFromParentViewController();
    }
    content_ = content;
    if (content_) {
        addChildViewController(content_);
        if (isViewLoaded()) {
            auto v = content_->view();
            if (banner_ && banner_->superview() == view()) view()->insertSubviewBelowSubview(v, banner_);
            else view()->addSubview(v);
            layout();
        }
        content_->didMoveToParentViewController(me);
    }
    if (onScreen) {
        if (old) old->endAppearanceTransition();
        if (content_) content_->endAppearanceTransition();
    }
    return me;
}

void AdBannerController::setBannerPosition(AdBannerPosition position) {
    position_ = position;
    layout();
}

void AdBannerController::setBannerPosition(std::string_view position) {
    if (position == "bottom") {
        setBannerPosition(AdBannerPosition::Bottom);
    } else if (position == "top") {
        setBannerPosition(AdBannerPosition::Top);
    } else {
        foundation::NSLog("Ad banner: unknown banner position \"%@\"", std::string(position));
    }
}

std::shared_ptr<AdRequest> AdBannerController::request() {
    if (!request_) request_ = AdRequest::request();
    return request_;
}

void AdBannerController::restoreBanner() {
    if (!banner_) {
        auto unit = adUnitID();
        if (!unit) return;
        banner_ = std::make_shared<BannerView>();
        banner_->setAdUnitID(std::move(unit));
        banner_->setAutoresizingMask(ui::UIViewAutoresizing::FlexibleWidth);
        banner_->setDelegate(self<AdBannerController>());
    }
    bannerInPlace_ = true;
    if (isViewLoaded() && banner_->superview() != view()) view()->addSubview(banner_);
    layout();
    banner_->loadRequest(request());
}

void AdBannerController::removeBanner() {
    bannerInPlace_ = false;
    if (banner_) banner_->removeFromSuperview();
    layout();
}

bool AdBannerController::isBannerShown() const { return banner_ && bannerInPlace_ && banner_->currentAd().has_value(); }

ui::CGRect AdBannerController::bannerFrame() {
    const ui::CGRect b = isViewLoaded() ? view()->bounds() : ui::CGRect{};
    const ui::CGFloat height = BannerView::adSizeForCurrentDevice().height;
    const ui::CGFloat y = position_ == AdBannerPosition::Top ? 0 : std::max<ui::CGFloat>(0, b.size.height - height);
    return {{0, y}, {b.size.width, std::min(height, b.size.height)}};
}

ui::CGRect AdBannerController::contentFrame() {
    const ui::CGRect b = isViewLoaded() ? view()->bounds() : ui::CGRect{};
    if (!isBannerShown()) return {{0, 0}, b.size};
    const ui::CGRect banner = bannerFrame();
    const ui::CGFloat height = std::max<ui::CGFloat>(0, b.size.height - banner.size.height);
    const ui::CGFloat y = position_ == AdBannerPosition::Top ? banner.size.height : 0;
    return {{0, y}, {b.size.width, height}};
}

void AdBannerController::layout() {
    if (!isViewLoaded()) return;
    if (content_ && content_->isViewLoaded() && content_->view()->superview() == view()) {
        content_->view()->setFrame(contentFrame());
    }
    if (banner_) {
        banner_->setFrame(bannerFrame());
        banner_->setHidden(!isBannerShown());
    }
}

void AdBannerController::loadView() {
    std::weak_ptr<AdBannerController> weak = self<AdBannerController>();
    auto container = std::make_shared<ContainerView>([weak] {
        if (auto me = weak.lock()) me->layout();
    });
    container->setFrame({{0, 0}, {320, 460}});
    container->setAutoresizingMask(ui::UIViewAutoresizing::FlexibleWidth | ui::UIViewAutoresizing::FlexibleHeight);
    container->setBackgroundColor(graphics::UIColor::blackColor());
    setView(container);
    if (content_) container->addSubview(content_->view());
    if (banner_ && bannerInPlace_) container->addSubview(banner_);
    layout();
}

bool AdBannerController::shouldAutorotateToInterfaceOrientation(ui::UIInterfaceOrientation orientation) {
    return content_ ? content_->shouldAutorotateToInterfaceOrientation(orientation)
                    : UIViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

std::vector<std::shared_ptr<ui::UIViewController>> AdBannerController::visibleChildViewControllers() const {
    if (content_) return {content_};
    return {};
}

std::shared_ptr<BannerViewDelegate> AdBannerController::applicationBannerDelegate() {
    auto app = ui::UIApplication::existingApplication();
    if (!app) return nullptr;
    return std::dynamic_pointer_cast<BannerViewDelegate>(app->delegate());
}

void AdBannerController::adViewDidReceiveAd(BannerView& bannerView) {
    layout();
    if (auto d = applicationBannerDelegate()) d->adViewDidReceiveAd(bannerView);
}

void AdBannerController::adViewDidFailToReceiveAdWithError(BannerView& bannerView, const foundation::NSError& error) {
    layout();
    if (auto d = applicationBannerDelegate()) d->adViewDidFailToReceiveAdWithError(bannerView, error);
}

}  // namespace ads
