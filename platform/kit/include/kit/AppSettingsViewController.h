#pragma once
// The in-app settings screen: a grouped table built from the application's Settings bundle
// (SettingsReader.h), which edits the standard user defaults in place.
//
// Rows: a toggle switch (a switch at the right), a text field (title at the left, the field beside it),
// a slider (across the row), a multi-value row (the chosen value's title at the right; a tap pushes
// the list of choices), a title-value row (shows the value; no taps) and a button row (a tap is
// reported to the delegate with the row's specifier). A row shows the stored value of its key, else
// the entry's DefaultValue.
//
// Every change the user makes is stored at once under the row's key (a switch's TrueValue/FalseValue,
// the field's text at each keystroke, the slider's value as a real number, the chosen entry of Values)
// and announced by posting kAppSettingChanged on the default notification centre, with the key (text)
// as the notification's object and the user information {key: new value}.
//
// The Done button (the right bar button, shown unless setShowDoneButton(false)) tells the delegate
// that the user is done and dismisses the screen when it is presented.
//
// Texts of the screen itself (its title "Settings") go through the text lookup set with
// setTextLookup(), so that the application can take them from its own tables.
//
// Owned through std::shared_ptr; the delegate is held weakly. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/SettingsReader.h"
#include "kit/SettingsSpecifier.h"
#include "ui/UITableViewController.h"

namespace kit {

inline constexpr const char* kAppSettingChanged = "kAppSettingChanged";

class AppSettingsViewController;

// Every operation is optional.
class AppSettingsViewControllerDelegate {
public:
    virtual ~AppSettingsViewControllerDelegate() = default;
    // The Done button was tapped (after the screen was dismissed, when it was presented).
    virtual void settingsViewControllerDidEnd(AppSettingsViewController& sender) {}
    // settingsViewController:buttonTappedForSpecifier: — a button row was tapped; its key names it.
    virtual void settingsViewControllerButtonTappedForSpecifier(AppSettingsViewController& sender,
                                                                const SettingsSpecifier& specifier) {}
};

class AppSettingsViewController : public ui::UITableViewController {
public:
    using TextLookup = std::function<std::string(std::string_view)>;

    // The page "Root" of the Settings bundle. The bundle is read when the view loads.
    AppSettingsViewController();
    explicit AppSettingsViewController(std::string file);

    // The lookup for the screen's own texts, for every settings screen made afterwards; empty shows
    // them as written.
    static void setTextLookup(TextLookup lookup);

    std::shared_ptr<AppSettingsViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<AppSettingsViewControllerDelegate>& delegate) { delegate_ = delegate; }

    bool showDoneButton() const { return showDoneButton_; }
    void setShowDoneButton(bool show);

    // synchronizeSettings — ends the editing of a text field (its text is stored) and asks the user
    // defaults to write their values to storage. Answers whether the storage is up to date.
    bool synchronizeSettings();

    const std::string& file() const { return file_; }
    // The page as read (read on first use).
    const SettingsReader& settingsReader();

    // Done: what the Done button does.
    void dismiss();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::UIInterfaceOrientation) override { return true; }

    ui::NSInteger numberOfSectionsInTableView(ui::UITableView& tableView) override;
    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::UITableView& tableView,
                                                                ui::NSInteger section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(ui::UITableView& tableView,
                                                                ui::NSInteger section) override;
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) override;
    std::optional<ui::NSIndexPath> tableViewWillSelectRowAtIndexPath(ui::UITableView& tableView,
                                                                    const ui::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;

    // The row's specifier; null for a path that does not exist.
    const SettingsSpecifier* specifierForIndexPath(const ui::NSIndexPath& indexPath);

private:
    void updateDoneButton();
    std::string text(std::string_view key) const;

    std::string file_;
    std::optional<SettingsReader> reader_;
    std::weak_ptr<AppSettingsViewControllerDelegate> delegate_;
    bool showDoneButton_ = true;
    TextLookup lookup_;
};

}  // namespace kit
