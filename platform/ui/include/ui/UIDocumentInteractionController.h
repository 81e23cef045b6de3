#pragma once
// The document interaction controller: the menus through which a user does something with one file.
//
// On this platform the menus offer what a desktop user can do with a file (FileHandOff.h):
//   - "Open with Default Application": the desktop's default application for the file (xdg-open) when
//     a display exists; without one (headless runs) the request is recorded and nothing is run;
//   - "Copy to Folder…": asks for a folder of the user's own (the Downloads folder is offered) and
//     copies the file there, never over an existing file;
//   - "Open in <app>": one per app of the device root whose Info.plist declares that it opens files of
//     this type; the file is copied into the app's Documents/Inbox, as the phone hands documents on.
// The options menu holds all three kinds and answers NO only when there is no file at the URL to act
// on; the open-in menu holds the apps (with the desktop's application first when a display exists) and
// answers NO when there is none. The menus are action sheets (UIActionSheet.h): from the bottom of the
// window on the phone, a box at the given rectangle on the pad, where a tap outside cancels.
//
// While a menu is up, the menu keeps the controller alive (so a caller need not); the controller holds
// its menu weakly, so a menu taken down with everything else (the application's end) frees both. The
// delegate is held weakly; every callback is optional. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NSURL.h"
#include "ui/UIKitTypes.h"

namespace ui {

class UIActionSheet;
class UIDocumentInteractionController;
class UIView;

class UIDocumentInteractionControllerDelegate {
public:
    virtual ~UIDocumentInteractionControllerDelegate() = default;
    virtual void documentInteractionControllerWillPresentOptionsMenu(UIDocumentInteractionController&) {}
    virtual void documentInteractionControllerDidDismissOptionsMenu(UIDocumentInteractionController&) {}
    virtual void documentInteractionControllerWillPresentOpenInMenu(UIDocumentInteractionController&) {}
    virtual void documentInteractionControllerDidDismissOpenInMenu(UIDocumentInteractionController&) {}
    // application: the bundle identifier of the app, or the desktop's pseudo-identifier (FileHandOff).
    virtual void documentInteractionControllerWillBeginSendingToApplication(UIDocumentInteractionController&,
                                                                           const std::string& application) {}
    virtual void documentInteractionControllerDidEndSendingToApplication(UIDocumentInteractionController&,
                                                                        const std::string& application) {}
};

class UIDocumentInteractionController : public std::enable_shared_from_this<UIDocumentInteractionController> {
public:
    // interactionControllerWithURL: — nil url gives a controller whose menus answer NO.
    static std::shared_ptr<UIDocumentInteractionController> interactionControllerWithURL(std::shared_ptr<foundation::NSURL> url);
    ~UIDocumentInteractionController();

    const std::shared_ptr<foundation::NSURL>& URL() const { return url_; }
    void setURL(std::shared_ptr<foundation::NSURL> url) { url_ = std::move(url); }
    // The file's name (the URL's last path component); none without a URL.
    std::optional<std::string> name() const;
    std::shared_ptr<UIDocumentInteractionControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIDocumentInteractionControllerDelegate>& d) { delegate_ = d; }

    // rect is in view's coordinates; it anchors the menu on the pad. YES when a menu was shown, NO
    // (nothing shown) when there is no choice (see above). A menu already up is dismissed first.
    bool presentOptionsMenuFromRectInViewAnimated(CGRect rect, const std::shared_ptr<UIView>& view, bool animated);
    bool presentOpenInMenuFromRectInViewAnimated(CGRect rect, const std::shared_ptr<UIView>& view, bool animated);
    // Closes a menu that is up, as a cancel would.
    void dismissMenuAnimated(bool animated);

    // The menu that is up, none when none is.
    std::shared_ptr<UIActionSheet> visibleMenu() const;
    // What the last shown menu was presented from: the rectangle and the view given.
    CGRect lastPresentationRect() const { return lastRect_; }
    std::shared_ptr<UIView> lastPresentationView() const { return lastView_.lock(); }

    UIDocumentInteractionController() = default;

private:
    enum class MenuKind { Options, OpenIn };
    struct Choice;
    class SheetDelegate;
    class Menu;
    bool present(MenuKind kind, CGRect rect, const std::shared_ptr<UIView>& view);
    void chosen(std::size_t index);
    void closed();

    std::shared_ptr<foundation::NSURL> url_;
    std::weak_ptr<UIDocumentInteractionControllerDelegate> delegate_;
    std::weak_ptr<Menu> menu_;
    std::vector<Choice> choices_;
    MenuKind kind_ = MenuKind::Options;
    CGRect lastRect_ = CGRectZero;
    std::weak_ptr<UIView> lastView_;
};

}  // namespace ui
