#include "ui/UIDocumentInteractionController.h"

#include "foundation/NSFileManager.h"
#include "ui/FileHandOff.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"

namespace ui {

namespace {

void showMessage(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<UIAlertView>(title, message, nullptr, std::string("OK"));
    alert->show();
}

}  // namespace

struct UIDocumentInteractionController::Choice {
    enum class Kind { Desktop, Copy, App } kind;
    std::string title;
    FileHandOff::App app;
};

class UIDocumentInteractionController::SheetDelegate : public UIActionSheetDelegate {
public:
    explicit SheetDelegate(std::weak_ptr<UIDocumentInteractionController> owner) : owner_(std::move(owner)) {}
    void actionSheetClickedButtonAtIndex(UIActionSheet& sheet, NSInteger index) override {
        clicked_ = index == sheet.cancelButtonIndex() ? -1 : index;
    }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, NSInteger) override {
        const NSInteger index = clicked_;
        clicked_ = -1;
        // The menu was what kept the controller alive; it must live on to act on the choice.
        auto owner = owner_.lock();
        if (!owner) return;
        owner->closed();
        if (index >= 0) owner->chosen(static_cast<std::size_t>(index));
    }

private:
    std::weak_ptr<UIDocumentInteractionController> owner_;
    NSInteger clicked_ = -1;
};

// The menu's sheet, which owns its controller and its delegate while it is up.
class UIDocumentInteractionController::Menu : public UIActionSheet {
public:
    Menu(std::optional<std::string> title, std::shared_ptr<SheetDelegate> delegate, std::vector<std::string> titles)
        : UIActionSheet(std::move(title), delegate, std::string("Cancel"), std::nullopt, std::move(titles)),
          sheetDelegate(std::move(delegate)) {}
    std::shared_ptr<UIDocumentInteractionController> owner;
    std::shared_ptr<SheetDelegate> sheetDelegate;
};

std::shared_ptr<UIDocumentInteractionController> UIDocumentInteractionController::interactionControllerWithURL(
    std::shared_ptr<foundation::NSURL> url) {
    auto c = std::make_shared<UIDocumentInteractionController>();
    c->url_ = std::move(url);
    return c;
}

UIDocumentInteractionController::~UIDocumentInteractionController() = default;

std::shared_ptr<UIActionSheet> UIDocumentInteractionController::visibleMenu() const {
    auto menu = menu_.lock();
    return menu && menu->isVisible() ? menu : nullptr;
}

std::optional<std::string> UIDocumentInteractionController::name() const {
    if (!url_) return std::nullopt;
    return url_->lastPathComponent();
}

bool UIDocumentInteractionController::presentOptionsMenuFromRectInViewAnimated(CGRect rect, const std::shared_ptr<UIView>& view,
                                                                              bool) {
    return present(MenuKind::Options, rect, view);
}

bool UIDocumentInteractionController::presentOpenInMenuFromRectInViewAnimated(CGRect rect, const std::shared_ptr<UIView>& view,
                                                                             bool) {
    return present(MenuKind::OpenIn, rect, view);
}

bool UIDocumentInteractionController::present(MenuKind kind, CGRect rect, const std::shared_ptr<UIView>& view) {
    dismissMenuAnimated(false);
    if (!url_ || !url_->isFileURL()) return false;
    const std::string path = url_->path();
    bool isFolder = false;
    if (!foundation::NSFileManager::defaultManager()->fileExistsAtPathIsDirectory(path, &isFolder) || isFolder) return false;

    std::vector<Choice> choices;
    const bool desktop = kind == MenuKind::Options || FileHandOff::desktopAvailable();
    if (desktop) choices.push_back({Choice::Kind::Desktop, "Open with Default Application", {}});
    if (kind == MenuKind::Options) choices.push_back({Choice::Kind::Copy, "Copy to Folder…", {}});
    for (auto& app : FileHandOff::appsOpeningFiles({path})) {
        std::string title = "Open in " + app.displayName;
        choices.push_back({Choice::Kind::App, std::move(title), std::move(app)});
    }
    if (choices.empty()) return false;

    auto keep = shared_from_this();
    if (auto d = delegate()) {
        if (kind == MenuKind::Options) d->documentInteractionControllerWillPresentOptionsMenu(*this);
        else d->documentInteractionControllerWillPresentOpenInMenu(*this);
    }
    kind_ = kind;
    choices_ = std::move(choices);
    std::vector<std::string> titles;
    for (const auto& c : choices_) titles.push_back(c.title);
    std::optional<std::string> title = kind == MenuKind::Options ? name() : std::optional<std::string>("Open in");
    auto menu = std::make_shared<Menu>(title, std::make_shared<SheetDelegate>(keep), std::move(titles));
    menu->owner = keep;
    menu_ = menu;
    lastRect_ = rect;
    lastView_ = view;
    menu->showFromRectInViewAnimated(rect, view, true);
    return true;
}

void UIDocumentInteractionController::dismissMenuAnimated(bool animated) {
    if (auto menu = visibleMenu()) menu->dismissWithClickedButtonIndexAnimated(menu->cancelButtonIndex(), animated);
}

void UIDocumentInteractionController::closed() {
    auto keep = shared_from_this();
    if (auto menu = menu_.lock()) menu->owner.reset();
    menu_.reset();
    if (auto d = delegate()) {
        if (kind_ == MenuKind::Options) d->documentInteractionControllerDidDismissOptionsMenu(*this);
        else d->documentInteractionControllerDidDismissOpenInMenu(*this);
    }
}

void UIDocumentInteractionController::chosen(std::size_t index) {
    if (index >= choices_.size() || !url_) return;
    auto keep = shared_from_this();
    const Choice choice = choices_[index];
    const std::string path = url_->path();
    switch (choice.kind) {
        case Choice::Kind::Desktop: {
            if (auto d = delegate()) d->documentInteractionControllerWillBeginSendingToApplication(*this, FileHandOff::kDesktopApplication);
            if (!FileHandOff::openWithDesktop(path)) showMessage("Could Not Open", "The file could not be opened on the desktop.");
            if (auto d = delegate()) d->documentInteractionControllerDidEndSendingToApplication(*this, FileHandOff::kDesktopApplication);
            break;
        }
        case Choice::Kind::Copy:
            FileHandOff::promptCopyFilesToFolder({path}, nullptr);
            break;
        case Choice::Kind::App: {
            if (auto d = delegate()) d->documentInteractionControllerWillBeginSendingToApplication(*this, choice.app.bundleIdentifier);
            std::string why;
            if (!FileHandOff::sendFileToApp(path, choice.app, &why)) showMessage("Could Not Open", why);
            if (auto d = delegate()) d->documentInteractionControllerDidEndSendingToApplication(*this, choice.app.bundleIdentifier);
            break;
        }
    }
}

}  // namespace ui
