#pragma once
// The share sheet: a screen, presented modally, that offers what can be done with a list of files.
//
// Its activities are this platform's (FileHandOff.h), for the
// items that are file URLs of existing files:
//   "Open with Default Application" (each file on the desktop; headless: recorded only),
//   "Copy to Folder…" (all files into one folder of the user's own), and
//   "Open in <app>" for every app of the device root that takes every one of the files.
// Other items are ignored (logged). With no usable item only "Cancel" is offered.
//
// Presentation: presentViewControllerAnimatedCompletion from a screen. On the phone the sheet rises
// from the bottom of the window, with a "Cancel" button set apart. On the pad it is a box at the
// anchor that popoverPresentationController() names (sourceView's sourceRect), without a "Cancel"
// button; without an anchor it stands in the middle. A tap outside the sheet cancels, on both.
// Choosing an activity dismisses the sheet, then performs the activity; the completion handler is then
// told the activity type and whether it completed. A cancel tells it none and NO.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NSURL.h"
#include "ui/UIViewController.h"

namespace ui {

class UIButton;
class UILabel;
class UIView;

// Activity types, as the completion handler is told them.
inline constexpr const char* UIActivityTypeOpenWithDefaultApplication = "ui.activity.open-with-default-application";
inline constexpr const char* UIActivityTypeCopyToFolder = "ui.activity.copy-to-folder";
// Followed by the app's bundle identifier.
inline constexpr const char* UIActivityTypeOpenInPrefix = "ui.activity.open-in.";

// Where a presented screen points on the pad (system 8.0 and later).
class UIPopoverPresentationController {
public:
    std::shared_ptr<UIView> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<UIView>& view) { sourceView_ = view; }
    // In sourceView's coordinates.
    CGRect sourceRect() const { return sourceRect_; }
    void setSourceRect(CGRect rect) { sourceRect_ = rect; }

private:
    std::weak_ptr<UIView> sourceView_;
    CGRect sourceRect_ = CGRectZero;
};

class UIActivityViewController : public UIViewController {
public:
    using CompletionHandler = std::function<void(const std::optional<std::string>& activityType, bool completed)>;

    // initWithActivityItems:applicationActivities: — the items to share (file URLs); extra activities
    // of the application are not supported (the callers pass none).
    static std::shared_ptr<UIActivityViewController> initWithActivityItemsApplicationActivities(
        std::vector<std::shared_ptr<foundation::NSURL>> activityItems);

    const std::vector<std::shared_ptr<foundation::NSURL>>& activityItems() const { return items_; }

    // None below system 8.0, where the phone's share sheet has no such property; from 8.0 on, the same
    // object on every call.
    std::shared_ptr<UIPopoverPresentationController> popoverPresentationController();

    const CompletionHandler& completionHandler() const { return completion_; }
    void setCompletionHandler(CompletionHandler handler) { completion_ = std::move(handler); }

    // The activities offered, in order, by their titles (worked out when the sheet is presented, and on
    // each call before that).
    std::vector<std::string> activityTitles();
    // Chooses an activity, as a tap on its button does. NO when the index is out of range or the sheet is
    // not presented.
    bool performActivityAtIndex(std::size_t index);
    // Cancels, as "Cancel" or a tap outside does. NO when the sheet is not presented.
    bool cancel();
    // The sheet's box, in the view's coordinates (its view fills the window's content area).
    CGRect panelRect();

    void loadView() override;
    void viewWillAppear(bool animated) override;

    UIActivityViewController() = default;
    ~UIActivityViewController() override;

private:
    struct Activity;
    class SheetView;
    void buildActivities();
    void finish(const std::optional<std::string>& type, bool completed);

    std::vector<std::shared_ptr<foundation::NSURL>> items_;
    std::shared_ptr<UIPopoverPresentationController> popover_;
    CompletionHandler completion_;
    std::vector<Activity> activities_;
    std::shared_ptr<SheetView> sheet_;
};

}  // namespace ui
