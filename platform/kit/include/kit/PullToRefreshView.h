#pragma once
// PullToRefreshView: pull to refresh for any scroll view, the component screens use before the
// platform's own refresh control (UIRefreshControl, from 7.0). It stands above the scroll view's
// content; dragging the content down past its height (60 points) and letting go starts its animation,
// keeps it in view (the scroll view's top inset grows by its height) and calls the action handler; the
// owner calls stopAnimating when done.
//
//   kit::PullToRefreshView::addPullToRefreshWithActionHandler(table, [weakSelf] { ... });
//   ... when the work is done:
//   kit::PullToRefreshView::pullToRefreshView(*table)->stopAnimating();
//
// A scroll view has at most one: adding a second handler keeps the one installed first. With
// showsPullToRefresh off it is hidden and pulls do nothing.
//
// The scroll view keeps the view (as a subview) and the view keeps its handler: a handler that captures
// the screen owning the scroll view must capture it weakly. Main thread only.

#include <functional>
#include <memory>

#include "ui/UIScrollView.h"

namespace ui {
class UILabel;
}

namespace kit {

class PullToRefreshView : public ui::UIView, public ui::UIScrollViewDragObserver {
public:
    static constexpr ui::CGFloat kHeight = 60;

    // addPullToRefreshWithActionHandler: — the scroll view's pull-to-refresh view, made with handler
    // when it has none (an existing one keeps its handler). None for no scroll view.
    static std::shared_ptr<PullToRefreshView> addPullToRefreshWithActionHandler(
        const std::shared_ptr<ui::UIScrollView>& scrollView, std::function<void()> handler);
    // The scroll view's pull-to-refresh view; none when it has none.
    static std::shared_ptr<PullToRefreshView> pullToRefreshView(const ui::UIScrollView& scrollView);
    // showsPullToRefresh: NO hides the view and stops it answering pulls (the scroll view keeps it).
    static bool showsPullToRefresh(const ui::UIScrollView& scrollView);
    static void setShowsPullToRefresh(ui::UIScrollView& scrollView, bool shows);

    bool isAnimating() const { return animating_; }
    // Shows the loading state without calling the handler.
    void startAnimating();
    void stopAnimating();

    void scrollViewDragWillEndAtOffset(ui::UIScrollView& scrollView, ui::CGPoint offset) override;
    void layoutSubviews() override;

    explicit PullToRefreshView(std::function<void()> handler);

private:
    void setInsetGrown(bool grown);

    std::function<void()> handler_;
    bool animating_ = false;
    bool insetGrown_ = false;
    std::shared_ptr<ui::UILabel> label_;
};

}  // namespace kit
