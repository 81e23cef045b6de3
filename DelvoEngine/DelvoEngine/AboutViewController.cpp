#include "DelvoEngine/AboutViewController.h"

#include <cmath>

#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/ProductFamily.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/SystemVersion.h"
#include "graphics/NSStringDrawing.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "ui/SLComposeViewController.h"
#include "ui/UIApplication.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"

namespace delvo {

using foundation::NSBundle;
using foundation::NSString;
using ui::NSIndexPath;
using ui::NSInteger;
using ui::UITableView;

namespace {

constexpr const char* kSliderKey = "ringtoneDurationSlider";
constexpr const char* kDurationKey = "ringtoneDurationValue";
// The slider's top value, which means the whole song.
constexpr long long kFullLength = 60;

std::shared_ptr<AboutProductHooks>& installedHooks() {
    static std::shared_ptr<AboutProductHooks> hooks;
    return hooks;
}

std::optional<std::string> infoString(const std::shared_ptr<NSBundle>& bundle, std::string_view key) {
    if (!bundle) return std::nullopt;
    auto value = bundle->objectForInfoDictionaryKey(key);
    return value ? value->stringValue() : std::nullopt;
}

// The page's title: engine texts for the named pages, the bundle name for the description.
std::optional<std::string> titleForPage(std::int64_t displayId) {
    switch (displayId) {
        case AboutViewController::kRootPage: return DelvoLocalizedString("About");
        case AboutViewController::kDescriptionPage: return infoString(NSBundle::mainBundle(), "CFBundleName");
        case AboutViewController::kFAQPage: return DelvoLocalizedString("FAQ");
        case AboutViewController::kHelpPage: return DelvoLocalizedString("More help");
        case AboutViewController::kSharePage: return DelvoLocalizedString("Share");
        case AboutViewController::kSettingsPage: return DelvoLocalizedString("Settings");
        default: return std::nullopt;
    }
}

void openAddress(const std::optional<std::string>& address) {
    // An address that is missing or no URL opens nothing.
    if (!address) return;
    (void)ui::UIApplication::sharedApplication()->openURL(foundation::NSURL::URLWithString(*address));
}

}  // namespace

AboutViewController::AboutViewController(ui::UITableViewStyle style) : UITableViewController(style) {}

std::shared_ptr<AboutViewController> AboutViewController::initWithStyleAndDisplayId(ui::UITableViewStyle style,
                                                                                    std::int64_t displayId) {
    auto page = std::make_shared<AboutViewController>(style);
    std::weak_ptr<AboutViewController> weak = page;
    page->settingObserver_ = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        std::string(kit::kAppSettingChanged), {}, [weak](const foundation::NSNotification& notification) {
            if (auto me = weak.lock()) me->settingDidChange(notification);
        });
    page->displayId_ = displayId;
    page->setTitle(titleForPage(displayId));
    if (displayId == kRootPage && !page->appSettingsViewController_) {
        // The settings screen's own texts are engine texts too.
        kit::AppSettingsViewController::setTextLookup([](std::string_view key) { return DelvoLocalizedString(key); });
        page->appSettingsViewController_ = std::make_shared<kit::AppSettingsViewController>();
        page->appSettingsViewController_->setDelegate(page);
    }
    return page;
}

void AboutViewController::setProductHooks(std::shared_ptr<AboutProductHooks> hooks) {
    installedHooks() = std::move(hooks);
}

std::shared_ptr<AboutProductHooks> AboutViewController::productHooks() { return installedHooks(); }

void AboutViewController::setTextsHelper() {
    if (auto hooks = installedHooks()) {
        hooks->setTextsHelper(*this);
        return;
    }
    static bool logged = false;
    if (!logged) {
        logged = true;
        foundation::NSLog("AboutViewController: the product installed no About hooks; its texts are missing");
    }
}

void AboutViewController::settingsViewControllerButtonTappedForSpecifier(kit::AppSettingsViewController& sender,
                                                                         const kit::SettingsSpecifier& specifier) {
    if (auto hooks = installedHooks()) hooks->settingsViewControllerButtonTappedForSpecifier(*this, sender, specifier);
}

void AboutViewController::settingDidChange(const foundation::NSNotification& notification) {
    const std::string* key = notification.object().asString();
    if (!key || *key != kSliderKey) return;
    double value = 0;
    if (const auto& info = notification.userInfo()) {
        if (auto it = info->find(kSliderKey); it != info->end()) value = it->second.doubleValue();
    }
    // std::round takes halves away from zero.
    const auto seconds = static_cast<long long>(std::round(value));
    auto defaults = foundation::NSUserDefaults::standardUserDefaults();
    if (seconds == kFullLength) {
        defaults->setValueForKey(foundation::PlistValue("Full length"), kDurationKey);
    } else {
        defaults->setIntegerForKey(seconds, kDurationKey);
    }
}

void AboutViewController::viewWillAppear(bool animated) {
    if (appSettingsViewController_) (void)appSettingsViewController_->synchronizeSettings();
    UITableViewController::viewWillAppear(animated);
}

void AboutViewController::viewWillDisappear(bool animated) {
    if (appSettingsViewController_) (void)appSettingsViewController_->synchronizeSettings();
    UITableViewController::viewWillDisappear(animated);
}

void AboutViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    texts_.clear();
    images_.clear();
    setTexts();
}

void AboutViewController::setTexts() {
    auto main = NSBundle::mainBundle();
    const auto bundleName = infoString(main, "CFBundleName");
    const std::string version =
        NSString::stringWithFormat(DelvoLocalizedString("Version %@"), infoString(main, "CFBundleShortVersionString"));
    const std::string header = NSString::stringWithFormat("%@ %@", bundleName, version);

    aboutTexts_.clear();
    FAQTexts_.clear();
    if (bundleName == "Tamble+" || bundleName == "Orrin") {
        FAQTexts_.push_back(DelvoLocalizedString(
            "Q: What's up with this queue thing? \n\nA: The queue helps you change the metadata (title, artist, "
            "album art, etc.) for a file you're importing; just double tap on the file to make changes, and then "
            "click the Save button when done."));
    }
    // The credits are the main bundle's text (a product may word them its own way); shown nowhere here.
    const auto credits = ProductFamily::load().text(ProductFamily::kEngineCreditsText);
    commonLicenseText_.reset();
    if (credits) commonLicenseText_ = main ? main->localizedStringForKeyValueTable(*credits, "", std::nullopt) : *credits;

    setTextsHelper();

    texts_.clear();
    images_.clear();
    switch (displayId_) {
        case kRootPage: {
            texts_.push_back(header);
            texts_.push_back(NSString::stringWithFormat(DelvoLocalizedString("About %@"), bundleName));
            for (const char* key : {"FAQ", "More help", "Delvo Apps", "Share"}) texts_.push_back(DelvoLocalizedString(key));
            const bool hasSettings =
                main && (main->pathForResourceOfType("Settings", "bundle") || main->pathForResourceOfType("InAppSettings", "bundle"));
            if (hasSettings) texts_.push_back(DelvoLocalizedString("Settings"));
            break;
        }
        case kDescriptionPage:
            texts_ = aboutTexts_;
            break;
        case kFAQPage:
            texts_ = FAQTexts_;
            break;
        case kHelpPage:
            fillHelpPage();
            break;
        case kProductsPage:
            fillProductsPage();
            break;
        case kSharePage:
            texts_ = {"Facebook", "Twitter"};
            break;
        default:
            break;
    }
}

void AboutViewController::fillHelpPage() {
    const ProductFamily family = ProductFamily::load();
    auto lookup = [](const std::optional<std::string>& text) { return text ? DelvoLocalizedString(*text) : std::string(); };
    texts_.push_back(lookup(family.text(ProductFamily::kHelpForumText)));
    texts_.push_back(DelvoLocalizedString("For major problems, please use the contact form in Cydia. ") +
                     "Please check the FAQ before asking general questions. I am not able to reply to all messages.");
    texts_.push_back(family.text(ProductFamily::kHelpSocialText).value_or(""));
    texts_.push_back(family.text(ProductFamily::kHelpWebPageAddress).value_or(""));
    texts_.push_back(lookup(family.text(ProductFamily::kHelpDonationText)));
}

void AboutViewController::fillProductsPage() {
    auto main = NSBundle::mainBundle();
    auto enginePath = main ? main->pathForResourceOfType("DelvoEngine", "bundle") : std::nullopt;
    auto engine = enginePath ? NSBundle::bundleWithPath(*enginePath) : nullptr;
    const ProductFamily family = ProductFamily::load();
    for (const auto& product : family.products()) {
        texts_.push_back(product.description);
        // An icon that is missing keeps its place as "", so images stay in step with the rows.
        auto icon = engine ? engine->pathForResourceOfTypeInDirectory(product.icon, "png", "OtherAppIcons") : std::nullopt;
        images_.push_back(icon.value_or(""));
    }
}

NSInteger AboutViewController::tableViewNumberOfRowsInSection(UITableView&, NSInteger) {
    return static_cast<NSInteger>(texts_.size());
}

ui::CGFloat AboutViewController::tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    if (indexPath.row() < 0 || static_cast<std::size_t>(indexPath.row()) >= texts_.size()) return 0.0;
    if (displayId_ == kRootPage) return 44.0;
    const auto size = graphics::sizeWithFontConstrainedToSizeLineBreakMode(
        texts_[static_cast<std::size_t>(indexPath.row())], graphics::UIFont::systemFontOfSize(20.0),
        ui::CGSizeMake(300.0, graphics::CGFLOAT_MAX), ui::NSLineBreakMode::ByWordWrapping);
    return size.height + (displayId_ == kProductsPage ? 35.0 : 20.0);
}

std::shared_ptr<ui::UITableViewCell> AboutViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                       const NSIndexPath& indexPath) {
    static const std::string kIdentifier = "Cell";
    auto cell = tableView.dequeueReusableCellWithIdentifier(kIdentifier);
    if (!cell) cell = std::make_shared<ui::UITableViewCell>(ui::UITableViewCellStyle::Default, kIdentifier);
    const auto row = static_cast<std::size_t>(std::max<NSInteger>(0, indexPath.row()));
    // A reused cell may come from another row: set the indicator both ways.
    cell->setAccessoryType(displayId_ == kRootPage && row > 0 ? ui::UITableViewCellAccessoryType::DisclosureIndicator
                                                              : ui::UITableViewCellAccessoryType::None);
    auto label = cell->textLabel();
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::NSLineBreakMode::ByWordWrapping);
    auto imageView = cell->imageView();
    imageView->setImage(nullptr);
    cell->setSelectionStyle(ui::UITableViewCellSelectionStyle::Blue);

    if (displayId_ == kRootPage && row == 0) {
        label->setText(texts_.empty() ? std::nullopt : std::optional(texts_[0]));
        auto icon = graphics::UIImage::imageNamed("Icon.png");
        if (!icon) icon = graphics::UIImage::imageNamed("icon.png");
        imageView->setImage(icon);
    } else {
        label->setText(row < texts_.size() ? std::optional(texts_[row]) : std::nullopt);
        if (row < images_.size() && foundation::NSFileManager::defaultManager()->fileExistsAtPath(images_[row])) {
            imageView->setImage(graphics::UIImage::imageWithContentsOfFile(images_[row]));
        }
    }
    imageView->layer().setCornerRadius(10.0);
    imageView->layer().setMasksToBounds(true);
    cell->layoutSubviews();
    return cell;
}

void AboutViewController::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    if (indexPath.row() < 0) return;
    const auto row = static_cast<std::size_t>(indexPath.row());
    switch (displayId_) {
        case kRootPage: {
            auto nav = navigationController();
            if (row == static_cast<std::size_t>(kSettingsPage)) {
                if (!appSettingsViewController_) return;
                appSettingsViewController_->setDelegate(self<AboutViewController>());
                appSettingsViewController_->setShowDoneButton(false);
                if (nav) nav->pushViewControllerAnimated(appSettingsViewController_, true);
            } else if (row != 0 && nav) {
                nav->pushViewControllerAnimated(
                    initWithStyleAndDisplayId(ui::UITableViewStyle::Grouped, static_cast<std::int64_t>(row)), true);
            }
            break;
        }
        case kHelpPage:
            openHelpRow(row);
            break;
        case kProductsPage:
            openProductRow(row);
            break;
        case kSharePage:
            openShareRow(row);
            break;
        default:
            break;
    }
}

void AboutViewController::openHelpRow(std::size_t row) {
    // Counted from the end, so that the page's last rows keep their links whatever comes before them.
    const std::size_t count = texts_.size();
    const ProductFamily family = ProductFamily::load();
    if (row + 1 == count) {
        openAddress(family.text(ProductFamily::kHelpDonationAddress));
    } else if (row + 2 == count) {
        openAddress(texts_[row]);
    } else if (row + 3 == count) {
        openAddress(family.text(ProductFamily::kHelpSocialAddress));
    } else if (row == 0) {
        openAddress(family.text(ProductFamily::kHelpForumAddress));
    }
}

void AboutViewController::openProductRow(std::size_t row) {
    const auto products = ProductFamily::load().products();
    if (row < products.size()) openAddress(products[row].packageAddress);
}

void AboutViewController::openShareRow(std::size_t row) {
    if (!foundation::SystemVersion::current().isAtLeast6_0()) return;
    const char* service = row == 0 ? ui::SLServiceTypeFacebook : row == 1 ? ui::SLServiceTypeTwitter : nullptr;
    if (!service) return;
    auto composer = ui::SLComposeViewController::composeViewControllerForServiceType(service);
    if (!composer) return;
    (void)composer->setInitialText(shareText_.value_or(""));
    if (auto nav = navigationController()) nav->presentViewControllerAnimatedCompletion(composer, true, nullptr);
}

}  // namespace delvo
