#pragma once
// ProgressOverlay: the "working, please wait" overlay (a HUD) that covers a view while work runs
// elsewhere: a dark rounded box in the middle with a running spinner and an optional label.
//
//   auto hud = kit::ProgressOverlay::showHUDAddedToAnimated(view, true);
//   hud->setLabelText("Zipping files");
//   ... later, on the main thread:
//   hud->hideAnimated(true);      // or ProgressOverlay::hideHUDForViewAnimated(view, true)
//
// The overlay fills the view's bounds (and follows its size) and takes every touch that lands on it,
// so the covered controls cannot be used until it goes. Animations end at once here: a shown overlay
// is on screen when the call returns, a hidden one is gone from the view tree. Hiding twice is
// harmless.
//
// Owned through std::shared_ptr; the view it is added to keeps it while it is shown, so a caller may
// keep a reference or not. Main thread only (a work queue may hold a reference, but must hand it back
// to the main queue rather than drop the last one itself).

#include <memory>
#include <optional>
#include <string>

#include "ui/UIView.h"

namespace ui {
class UIActivityIndicatorView;
class UILabel;
}  // namespace ui

namespace kit {

class ProgressOverlay : public ui::UIView {
public:
    // showHUDAddedTo:animated: — a new overlay on top of view's subviews, spinner running. None (and a
    // log line) when view is none.
    static std::shared_ptr<ProgressOverlay> showHUDAddedToAnimated(const std::shared_ptr<ui::UIView>& view,
                                                                   bool animated);
    // hideHUDForView:animated: — hides the overlay added last to view that is still shown. YES when
    // there was one.
    static bool hideHUDForViewAnimated(const std::shared_ptr<ui::UIView>& view, bool animated);
    // The overlay added last to view that is still shown; none when there is none.
    static std::shared_ptr<ProgressOverlay> HUDForView(const std::shared_ptr<ui::UIView>& view);

    // Use showHUDAddedToAnimated; public for make_shared.
    explicit ProgressOverlay(ui::CGRect frame);
    ~ProgressOverlay() override;

    // The text under the spinner; none or empty shows the spinner alone.
    const std::optional<std::string>& labelText() const { return labelText_; }
    void setLabelText(std::optional<std::string> text);

    // hide: — stops the spinner and takes the overlay out of the view tree.
    void hideAnimated(bool animated);
    // From show until hide.
    bool isShown() const { return shown_; }

    // The box in the middle, in the overlay's coordinates.
    ui::CGRect boxRect() const;
    const std::shared_ptr<ui::UIActivityIndicatorView>& spinner() const { return spinner_; }

    void layoutSubviews() override;
    void drawRect(ui::CGRect rect) override;
    // Every point inside the bounds lands on the overlay itself.
    std::shared_ptr<ui::UIView> hitTestWithEvent(ui::CGPoint point, const ui::UIEvent* event) override;
    void touchesBeganWithEvent(const ui::UITouches&, const ui::UIEvent&) override {}
    void touchesMovedWithEvent(const ui::UITouches&, const ui::UIEvent&) override {}
    void touchesEndedWithEvent(const ui::UITouches&, const ui::UIEvent&) override {}
    void touchesCancelledWithEvent(const ui::UITouches&, const ui::UIEvent&) override {}

private:
    std::optional<std::string> labelText_;
    std::shared_ptr<ui::UIActivityIndicatorView> spinner_;
    std::shared_ptr<ui::UILabel> label_;
    bool shown_ = false;
};

}  // namespace kit
