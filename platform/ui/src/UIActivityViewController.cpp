#include "ui/UIActivityViewController.h"

#include <algorithm>

#include "Draw.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/SystemVersion.h"
#include "ui/UIAlertView.h"
#include "ui/UIButton.h"
#include "ui/FileHandOff.h"
#include "ui/UILabel.h"
#include "ui/UIScreen.h"
#include "ui/UIView.h"
#include "ui/UIWindow.h"

namespace ui {

namespace {
constexpr CGFloat kMargin = 8;
constexpr CGFloat kRowHeight = 44;
constexpr CGFloat kTitleHeight = 36;
constexpr CGFloat kPadWidth = 272;

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad; }
}  // namespace

struct UIActivityViewController::Activity {
    enum class Kind { Desktop, Copy, App } kind;
    std::string title;
    FileHandOff::App app;
};

// The sheet: a transparent layer over the window's content with the box of buttons in it.
class UIActivityViewController::SheetView : public UIView {
public:
    explicit SheetView(UIActivityViewController* owner) : UIView(CGRect{{0, 0}, {320, 460}}), owner_(owner) {
        setOpaque(false);
        title_ = std::make_shared<UILabel>();
        title_->setFont(UIFont::systemFontOfSize(13));
        title_->setTextColor(draw::secondaryText());
        title_->setTextAlignment(NSTextAlignment::Center);
        addSubview(title_);
    }

    void setContent(std::string title, const std::vector<std::string>& buttons, bool withCancel) {
        title_->setText(std::move(title));
        for (auto& b : buttons_) b->removeFromSuperview();
        buttons_.clear();
        for (std::size_t i = 0; i < buttons.size(); ++i) buttons_.push_back(makeButton(buttons[i], static_cast<NSInteger>(i)));
        if (cancel_) cancel_->removeFromSuperview();
        cancel_ = withCancel ? makeButton("Cancel", -1) : nullptr;
        setNeedsLayout();
    }

    CGRect panel() const {
        const CGSize area = bounds().size;
        const CGFloat groupHeight = kTitleHeight + static_cast<CGFloat>(buttons_.size()) * kRowHeight;
        if (!isPad()) {
            const CGFloat height = groupHeight + (cancel_ ? kMargin + kRowHeight : 0);
            return {{kMargin, area.height - height - kMargin}, {area.width - 2 * kMargin, height}};
        }
        CGPoint origin{(area.width - kPadWidth) / 2, (area.height - groupHeight) / 2};
        if (anchor_) {
            const CGRect a = *anchor_;
            origin.x = std::clamp<CGFloat>(a.origin.x + a.size.width / 2 - kPadWidth / 2, kMargin,
                                           std::max<CGFloat>(kMargin, area.width - kPadWidth - kMargin));
            origin.y = a.origin.y + a.size.height + kMargin;
            if (origin.y + groupHeight > area.height) origin.y = std::max<CGFloat>(kMargin, a.origin.y - groupHeight - kMargin);
        }
        return {origin, {kPadWidth, groupHeight}};
    }

    void setAnchor(std::optional<CGRect> anchor) {
        anchor_ = anchor;
        setNeedsLayout();
    }

    void layoutSubviews() override {
        const CGRect p = panel();
        title_->setFrame({{p.origin.x + 10, p.origin.y}, {p.size.width - 20, kTitleHeight}});
        CGFloat y = p.origin.y + kTitleHeight;
        for (auto& b : buttons_) {
            b->setFrame({{p.origin.x, y}, {p.size.width, kRowHeight}});
            y += kRowHeight;
        }
        if (cancel_) cancel_->setFrame({{p.origin.x, y + kMargin}, {p.size.width, kRowHeight}});
    }

    void drawRect(CGRect) override {
        const CGRect p = panel();
        if (!isPad()) draw::fillRect(bounds(), draw::dimming());
        const CGFloat groupHeight = kTitleHeight + static_cast<CGFloat>(buttons_.size()) * kRowHeight;
        const CGRect group{p.origin, {p.size.width, groupHeight}};
        draw::fillRoundedRect(group, 7, draw::sheetBackground());
        if (isPad()) draw::strokeRoundedRect(group, 7, 1, draw::separator());
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            const CGFloat y = p.origin.y + kTitleHeight + static_cast<CGFloat>(i) * kRowHeight;
            draw::fillRect({{p.origin.x, y}, {p.size.width, 1}}, draw::separator());
        }
        if (cancel_) draw::fillRoundedRect(cancel_->frame(), 7, UIColor::whiteColor());
    }

    // A touch outside the box cancels; touches on the buttons go to them (hit testing finds them).
    void touchesBeganWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesMovedWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesCancelledWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent&) override {
        if (touches.empty() || !owner_) return;
        if (!CGRectContainsPoint(panel(), touches.front()->locationInView(this))) owner_->cancel();
    }

    void detach() { owner_ = nullptr; }

private:
    std::shared_ptr<UIButton> makeButton(const std::string& title, NSInteger index) {
        auto b = UIButton::buttonWithType(UIButtonType::System);
        b->setTitleForState(title, UIControlState::Normal);
        b->addTargetActionForControlEvents(
            [this, index](UIControl&) {
                if (!owner_) return;
                if (index < 0) owner_->cancel();
                else owner_->performActivityAtIndex(static_cast<std::size_t>(index));
            },
            UIControlEvents::TouchUpInside);
        addSubview(b);
        return b;
    }

    // Cleared by the controller's destructor.
    UIActivityViewController* owner_;
    std::shared_ptr<UILabel> title_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
    std::shared_ptr<UIButton> cancel_;
    std::optional<CGRect> anchor_;  // in this view's coordinates
};

std::shared_ptr<UIActivityViewController> UIActivityViewController::initWithActivityItemsApplicationActivities(
    std::vector<std::shared_ptr<foundation::NSURL>> activityItems) {
    auto c = std::make_shared<UIActivityViewController>();
    c->items_ = std::move(activityItems);
    return c;
}

UIActivityViewController::~UIActivityViewController() {
    if (sheet_) sheet_->detach();
}

std::shared_ptr<UIPopoverPresentationController> UIActivityViewController::popoverPresentationController() {
    if (!foundation::SystemVersion::current().isAtLeast8_0()) return nullptr;
    if (!popover_) popover_ = std::make_shared<UIPopoverPresentationController>();
    return popover_;
}

void UIActivityViewController::buildActivities() {
    activities_.clear();
    auto fm = foundation::NSFileManager::defaultManager();
    std::vector<std::string> files;
    for (const auto& url : items_) {
        bool folder = false;
        if (url && url->isFileURL() && fm->fileExistsAtPathIsDirectory(url->path(), &folder) && !folder) {
            files.push_back(url->path());
        } else {
            foundation::NSLog("Share sheet: nothing to share at %@", url ? url->absoluteString() : std::string("(null)"));
        }
    }
    if (files.empty()) return;
    activities_.push_back({Activity::Kind::Desktop, "Open with Default Application", {}});
    activities_.push_back({Activity::Kind::Copy, "Copy to Folder…", {}});
    for (auto& app : FileHandOff::appsOpeningFiles(files)) {
        std::string title = "Open in " + app.displayName;
        activities_.push_back({Activity::Kind::App, std::move(title), std::move(app)});
    }
}

std::vector<std::string> UIActivityViewController::activityTitles() {
    if (!sheet_ || !presentingViewController()) buildActivities();
    std::vector<std::string> titles;
    for (const auto& a : activities_) titles.push_back(a.title);
    return titles;
}

void UIActivityViewController::loadView() {
    sheet_ = std::make_shared<SheetView>(this);
    sheet_->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    setView(sheet_);
}

void UIActivityViewController::viewWillAppear(bool) {
    buildActivities();
    std::vector<std::string> titles;
    for (const auto& a : activities_) titles.push_back(a.title);
    std::string title;
    if (activities_.empty()) title = "Nothing to share";
    else if (items_.size() == 1) title = items_[0]->lastPathComponent();
    else title = std::to_string(items_.size()) + " files";
    view();
    sheet_->setContent(std::move(title), titles, !isPad());
    // The anchor, in the sheet's coordinates; the sheet fills the window's content area.
    std::optional<CGRect> anchor;
    if (popover_) {
        if (auto source = popover_->sourceView(); source && source->window()) {
            CGRect inWindow = source->convertRectToView(popover_->sourceRect(), nullptr);
            CGRect content = source->window()->contentFrame();
            anchor = CGRect{{inWindow.origin.x - content.origin.x, inWindow.origin.y - content.origin.y}, inWindow.size};
        }
    }
    if (isPad() && !anchor) foundation::NSLog("Share sheet: no anchor on the pad; shown in the middle");
    sheet_->setAnchor(anchor);
}

CGRect UIActivityViewController::panelRect() {
    view();
    return sheet_->panel();
}

bool UIActivityViewController::performActivityAtIndex(std::size_t index) {
    if (!presentingViewController() || index >= activities_.size()) return false;
    auto keep = self<UIActivityViewController>();
    const Activity activity = activities_[index];
    std::vector<std::string> files;
    for (const auto& url : items_) {
        if (url && url->isFileURL() && foundation::NSFileManager::defaultManager()->fileExistsAtPath(url->path())) {
            files.push_back(url->path());
        }
    }
    dismissViewControllerAnimatedCompletion(true, nullptr);
    switch (activity.kind) {
        case Activity::Kind::Desktop: {
            bool all = true;
            for (const auto& f : files) all = FileHandOff::openWithDesktop(f) && all;
            if (!all) {
                auto alert = std::make_shared<UIAlertView>(std::string("Could Not Open"),
                                                           std::string("The files could not be opened on the desktop: no "
                                                                       "application opens them here (xdg-open)."),
                                                           nullptr, std::string("OK"));
                alert->show();
            }
            finish(std::string(UIActivityTypeOpenWithDefaultApplication), all);
            break;
        }
        case Activity::Kind::Copy:
            FileHandOff::promptCopyFilesToFolder(files, [keep](bool copied) {
                keep->finish(std::string(UIActivityTypeCopyToFolder), copied);
            });
            break;
        case Activity::Kind::App: {
            bool all = true;
            std::string why;
            for (const auto& f : files) all = FileHandOff::sendFileToApp(f, activity.app, &why) && all;
            if (!all) {
                auto alert = std::make_shared<UIAlertView>(std::string("Could Not Open"), why, nullptr, std::string("OK"));
                alert->show();
            }
            finish(std::string(UIActivityTypeOpenInPrefix) + activity.app.bundleIdentifier, all);
            break;
        }
    }
    return true;
}

bool UIActivityViewController::cancel() {
    if (!presentingViewController()) return false;
    auto keep = self<UIActivityViewController>();
    dismissViewControllerAnimatedCompletion(true, nullptr);
    finish(std::nullopt, false);
    return true;
}

void UIActivityViewController::finish(const std::optional<std::string>& type, bool completed) {
    if (completion_) completion_(type, completed);
}

}  // namespace ui
