#pragma once
// The engine's About tab: a grouped table whose root page leads to the product's description, the FAQ,
// help texts, the maker's other products, a share page and the in-app settings. One class serves every
// page; each page is its own instance with a display number, pushed on the About tab's navigation
// stack:
//
//   0 root "About" · 1 the product's description (the bundle name) · 2 "FAQ" · 3 "More help" ·
//   4 the maker's products (no title) · 5 "Share" · 6 settings (never pushed: the root page pushes the
//   settings screen itself) · 7 and more: no title, no rows.
//
// The product completes every page through AboutProductHooks, installed once with setProductHooks()
// before the first page loads: setTextsHelper adds the product's description, FAQ entries and share
// text, and the settings screen's button callback answers the Settings bundle's button rows. Every
// page, pushed ones included, runs the installed hooks. Without hooks a page shows the engine's texts
// only (logged once).
//
// The family's texts and addresses (help page, products page, credits) come from ProductFamily.h.
// Texts marked as engine texts go through DelvoLocalizedString.
//
// Owned through std::shared_ptr: make pages with initWithStyleAndDisplayId. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NSNotificationCenter.h"
#include "kit/AppSettingsViewController.h"
#include "ui/UITableViewController.h"

namespace delvo {

class AboutViewController;

// What a product supplies to the About screen. Both are required of a product that shows the screen.
class AboutProductHooks {
public:
    virtual ~AboutProductHooks() = default;
    // Sent by setTexts on every page, after aboutTexts and FAQTexts were replaced by fresh lists and
    // the engine's own FAQ entry (if any) was added: appends the product's texts and sets shareText.
    virtual void setTextsHelper(AboutViewController& page) = 0;
    // settingsViewController:buttonTappedForSpecifier:, sent to the root page (the settings screen's
    // delegate) when the user taps a button row.
    virtual void settingsViewControllerButtonTappedForSpecifier(AboutViewController& page,
                                                                kit::AppSettingsViewController& sender,
                                                                const kit::SettingsSpecifier& specifier) = 0;
};

class AboutViewController : public ui::UITableViewController, public kit::AppSettingsViewControllerDelegate {
public:
    // The page numbers.
    static constexpr std::int64_t kRootPage = 0;
    static constexpr std::int64_t kDescriptionPage = 1;
    static constexpr std::int64_t kFAQPage = 2;
    static constexpr std::int64_t kHelpPage = 3;
    static constexpr std::int64_t kProductsPage = 4;
    static constexpr std::int64_t kSharePage = 5;
    static constexpr std::int64_t kSettingsPage = 6;

    // initWithStyle:AndDisplayId: — observes the settings screen's change notification for the page's
    // life, sets the page's title and, for the root page, creates the settings screen with this page as
    // its delegate.
    static std::shared_ptr<AboutViewController> initWithStyleAndDisplayId(ui::UITableViewStyle style,
                                                                          std::int64_t displayId);

    // The product's hooks for every page; none removes them.
    static void setProductHooks(std::shared_ptr<AboutProductHooks> hooks);
    static std::shared_ptr<AboutProductHooks> productHooks();

    // --- product hooks, run through the installed AboutProductHooks
    void setTextsHelper();
    void settingsViewControllerButtonTappedForSpecifier(kit::AppSettingsViewController& sender,
                                                        const kit::SettingsSpecifier& specifier) override;

    // settingDidChange: — the slider "ringtoneDurationSlider" stores its value, rounded to the nearest
    // integer (halves away from zero), under "ringtoneDurationValue": the text "Full length" for 60,
    // else the integer. Other keys are ignored.
    void settingDidChange(const foundation::NSNotification& notification);

    // Both write the settings screen's pending values first (pages with the screen only).
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Fresh empty texts and images, then setTexts.
    void viewDidLoad() override;
    // Fills the page's rows (and the description, FAQ and share texts, through the product hook).
    void setTexts();

    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    // 44 on the root page; elsewhere the row's text measured in the system font of 20 points in a width
    // of 300 (word wrapping), plus 35 on the products page and 20 on the others; 0 beyond the rows.
    ui::CGFloat tableViewHeightForRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(ui::UIInterfaceOrientation orientation) override { return true; }

    // --- accessors (plain reads and writes; the lists are mutable in place, as the hooks append)
    std::vector<std::string>& texts() { return texts_; }
    const std::vector<std::string>& texts() const { return texts_; }
    void setTexts(std::vector<std::string> texts) { texts_ = std::move(texts); }
    std::vector<std::string>& images() { return images_; }
    const std::vector<std::string>& images() const { return images_; }
    void setImages(std::vector<std::string> images) { images_ = std::move(images); }
    std::int64_t displayId() const { return displayId_; }
    void setDisplayId(std::int64_t displayId) { displayId_ = displayId; }
    std::vector<std::string>& aboutTexts() { return aboutTexts_; }
    const std::vector<std::string>& aboutTexts() const { return aboutTexts_; }
    void setAboutTexts(std::vector<std::string> texts) { aboutTexts_ = std::move(texts); }
    std::vector<std::string>& FAQTexts() { return FAQTexts_; }
    const std::vector<std::string>& FAQTexts() const { return FAQTexts_; }
    void setFAQTexts(std::vector<std::string> texts) { FAQTexts_ = std::move(texts); }
    const std::optional<std::string>& shareText() const { return shareText_; }
    void setShareText(std::optional<std::string> text) { shareText_ = std::move(text); }
    const std::shared_ptr<kit::AppSettingsViewController>& appSettingsViewController() const {
        return appSettingsViewController_;
    }
    void setAppSettingsViewController(std::shared_ptr<kit::AppSettingsViewController> controller) {
        appSettingsViewController_ = std::move(controller);
    }
    const std::optional<std::string>& commonLicenseText() const { return commonLicenseText_; }
    void setCommonLicenseText(std::optional<std::string> text) { commonLicenseText_ = std::move(text); }

    // Use initWithStyleAndDisplayId; public only for make_shared.
    explicit AboutViewController(ui::UITableViewStyle style);

private:
    void fillHelpPage();
    void fillProductsPage();
    void openHelpRow(std::size_t row);
    void openProductRow(std::size_t row);
    void openShareRow(std::size_t row);

    std::vector<std::string> texts_;
    std::vector<std::string> images_;
    std::int64_t displayId_ = 0;
    std::vector<std::string> aboutTexts_;
    std::vector<std::string> FAQTexts_;
    std::optional<std::string> shareText_;
    std::shared_ptr<kit::AppSettingsViewController> appSettingsViewController_;
    std::optional<std::string> commonLicenseText_;
    // Last: the observer goes before anything it uses.
    foundation::NotificationToken settingObserver_;
};

}  // namespace delvo
