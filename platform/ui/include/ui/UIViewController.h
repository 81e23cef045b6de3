#pragma once
// A screen: owns a root view that it creates on first access, and receives the appearance calls as that
// view comes onto and leaves the screen.
//
// View loading: view() calls loadView() (the default makes a plain view the size of the screen's
// application frame) and then viewDidLoad(), once; isViewLoaded() tells without loading. Do not touch
// view() from a constructor: shared_from_this is not available there and a subclass's overrides are not
// yet in place.
//
// Appearance order, for every change of what is on screen (a window showing its root screen, a push or a
// pop, a tab switch, a modal presentation or dismissal): viewWillAppear: of the incoming screen and
// viewWillDisappear: of the outgoing one, then the views are swapped, then viewDidDisappear: of the
// outgoing and viewDidAppear: of the incoming screen. A container (navigation, tab bar controller) passes
// each call on to the child it shows, after its own. Animations end at once here: an animated change is
// complete when the call returns, and a completion block runs before the call returns.
//
// Owned through std::shared_ptr; the parent and the presenting screen are held weakly. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/UIBarItem.h"
#include "ui/UIResponder.h"

namespace ui {

class UINavigationController;
class UITabBarController;
class UIView;

enum class UIModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };

class UIViewController : public UIResponder {
public:
    UIViewController() = default;
    // initWithNibName:bundle: — the name is kept for loadView overrides that build the view from it.
    explicit UIViewController(std::optional<std::string> nibName) : nibName_(std::move(nibName)) {}
    ~UIViewController() override;

    // --- the view
    std::shared_ptr<UIView> view();
    void setView(std::shared_ptr<UIView> view);
    bool isViewLoaded() const { return view_ != nullptr; }
    const std::optional<std::string>& nibName() const { return nibName_; }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Default: portrait only, as on the phone.
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
        return orientation == UIInterfaceOrientation::Portrait;
    }
    UIInterfaceOrientation interfaceOrientation() const;

    // --- title and bar items
    const std::optional<std::string>& title() const { return title_; }
    // Also sets the navigation item's title and, when this screen has a tab bar item, its title.
    virtual void setTitle(std::optional<std::string> title);
    // Created on first access, with this screen's title.
    std::shared_ptr<UINavigationItem> navigationItem();
    // Created on first access, with this screen's title and no image.
    std::shared_ptr<UITabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<UITabBarItem> item) { tabBarItem_ = std::move(item); }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
    // The items a navigation controller's toolbar shows while this screen is on top of its stack.
    const std::vector<std::shared_ptr<UIBarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
        setToolbarItemsAnimated(std::move(items), false);
    }
    void setToolbarItemsAnimated(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated);

    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditingAnimated(editing, false); }
    virtual void setEditingAnimated(bool editing, bool animated) { editing_ = editing; }

    // --- containment
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    // The nearest navigation / tab bar controller among this screen's ancestors (its parent, the
    // parent's parent, ...); none when there is none (a screen presented on its own has none).
    std::shared_ptr<UINavigationController> navigationController() const;
    std::shared_ptr<UITabBarController> tabBarController() const;
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) {}
    virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) {}

    // --- modal presentation
    // Shows controller over the whole window of this screen. Refused, with a log line, when this screen
    // already presents one or its view is in no window (as on the phone).
    void presentViewControllerAnimatedCompletion(const std::shared_ptr<UIViewController>& controller, bool animated,
                                                 const std::function<void()>& completion);
    // Dismisses what this screen presents, or this screen when it is itself presented (and everything
    // presented above it).
    void dismissViewControllerAnimatedCompletion(bool animated, std::function<void()> completion);
    void presentModalViewControllerAnimated(const std::shared_ptr<UIViewController>& controller, bool animated) {
        presentViewControllerAnimatedCompletion(controller, animated, nullptr);
    }
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimatedCompletion(animated, nullptr); }
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> modalViewController() const { return presented_; }
    // The screen that presented this one or, as on the phone, the container it sits in.
    std::shared_ptr<UIViewController> presentingViewController() const;
    UIModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { modalPresentationStyle_ = style; }

    std::shared_ptr<UIResponder> nextResponder() const override;

    // --- appearance plumbing, used by containers and windows
    // Sends viewWillAppear:/viewWillDisappear: (and, at the end, the did- calls) to this screen and then
    // to the children it shows. A call that would repeat the current state does nothing.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // True between viewWillAppear: and viewWillDisappear:.
    bool isAppearingOrAppeared() const { return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared; }

    // Internal: set by containers.
    void setParent(const std::shared_ptr<UIViewController>& parent) { parent_ = parent; }

protected:
    // The children whose views are on screen while this screen is (the top of a navigation stack, the
    // selected tab); they receive the appearance calls after this screen. A container of another
    // library (a banner frame around a content screen) overrides it. Default: none.
    virtual std::vector<std::shared_ptr<UIViewController>> visibleChildViewControllers() const { return {}; }

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void dismissPresented(bool animated, const std::function<void()>& completion);

    std::optional<std::string> nibName_;
    std::shared_ptr<UIView> view_;
    std::optional<std::string> title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::shared_ptr<UITabBarItem> tabBarItem_;
    bool hidesBottomBarWhenPushed_ = false;
    std::vector<std::shared_ptr<UIBarButtonItem>> toolbarItems_;
    bool editing_ = false;
    bool loadingView_ = false;
    std::weak_ptr<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    UIModalPresentationStyle modalPresentationStyle_ = UIModalPresentationStyle::FullScreen;
    Appearance appearance_ = Appearance::Disappeared;
    bool pendingAnimated_ = false;
};

}  // namespace ui
