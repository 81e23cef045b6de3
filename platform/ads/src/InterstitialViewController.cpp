#include "InterstitialViewController.h"

#include <algorithm>
#include <functional>

#include "ads/Interstitial.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "ui/TargetAction.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UIScreen.h"

namespace ads {

namespace {

ui::UIColorRef colour(const HouseAd::Colour& c) {
    return graphics::UIColor::colorWithRedGreenBlueAlpha(c.red, c.green, c.blue, 1);
}

class AdView : public ui::UIView {
public:
    std::function<void(AdView&)> layout;
    void layoutSubviews() override {
        if (layout) layout(*this);
    }
};

}  // namespace

void InterstitialViewController::loadView() {
    // Not drawn (the screen has no bar); it names the screen for the text front end.
    setTitle("Advertisement: " + ad_.product);
    auto view = std::make_shared<AdView>();
    view->setFrame(ui::UIScreen::mainScreen()->applicationFrame());
    view->setAutoresizingMask(ui::UIViewAutoresizing::FlexibleWidth | ui::UIViewAutoresizing::FlexibleHeight);
    view->setBackgroundColor(colour(ad_.background));

    auto headline = std::make_shared<ui::UILabel>();
    headline->setText(ad_.product);
    headline->setFont(graphics::UIFont::boldSystemFontOfSize(40));
    headline->setTextColor(colour(ad_.text));
    headline->setTextAlignment(ui::NSTextAlignment::Center);
    headline->setAdjustsFontSizeToFitWidth(true);
    auto line = std::make_shared<ui::UILabel>();
    line->setText(ad_.line);
    line->setFont(graphics::UIFont::systemFontOfSize(20));
    line->setTextColor(colour(ad_.text));
    line->setTextAlignment(ui::NSTextAlignment::Center);
    line->setNumberOfLines(0);
    auto close = ui::UIButton::buttonWithType(ui::UIButtonType::Custom);
    close->setTitleForState("Close", ui::UIControlState::Normal);
    close->setTitleColorForState(colour(ad_.text), ui::UIControlState::Normal);
    close->addTargetActionForControlEvents(ui::targetAction(self<InterstitialViewController>(),
                                                            &InterstitialViewController::closeTapped),
                                           ui::UIControlEvents::TouchUpInside);
    view->addSubview(headline);
    view->addSubview(line);
    view->addSubview(close);
    view->layout = [headline, line, close](AdView& v) {
        const ui::CGSize s = v.bounds().size;
        const ui::CGFloat width = std::max<ui::CGFloat>(0, s.width - 40);
        headline->setFrame({{20, s.height / 2 - 70}, {width, 56}});
        line->setFrame({{20, s.height / 2 - 6}, {width, 80}});
        close->setFrame({{8, 8}, {72, 36}});
    };
    setView(view);
    view->layoutSubviews();
}

void InterstitialViewController::closeTapped() {
    if (auto interstitial = interstitial_.lock()) {
        interstitial->close();
    } else {
        dismissViewControllerAnimatedCompletion(true, nullptr);
    }
}

}  // namespace ads
