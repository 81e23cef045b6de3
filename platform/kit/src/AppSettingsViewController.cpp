#include "kit/AppSettingsViewController.h"

#include "SettingsCells.h"
#include "SettingsStore.h"
#include "foundation/NSUserDefaults.h"
#include "kit/SettingsMultiValueViewController.h"
#include "ui/UIBarItem.h"
#include "ui/UILabel.h"
#include "ui/UINavigationController.h"
#include "ui/UISwitch.h"

namespace kit {

using foundation::PlistValue;
using ui::NSIndexPath;
using ui::NSInteger;
using ui::UIControl;
using ui::UIControlEvents;
using ui::UITableView;
using ui::UITableViewCell;

namespace {

const std::string kSwitchCell = "SettingsSwitch";
const std::string kTextFieldCell = "SettingsTextField";
const std::string kSliderCell = "SettingsSlider";
const std::string kValueCell = "SettingsValue";
const std::string kButtonCell = "SettingsButton";

AppSettingsViewController::TextLookup& sharedTextLookup() {
    static AppSettingsViewController::TextLookup lookup;
    return lookup;
}

ui::UIKeyboardType keyboardTypeFor(const std::optional<std::string>& name) {
    if (!name) return ui::UIKeyboardType::Default;
    if (*name == "NumbersAndPunctuation") return ui::UIKeyboardType::NumbersAndPunctuation;
    if (*name == "NumberPad") return ui::UIKeyboardType::NumberPad;
    if (*name == "URL") return ui::UIKeyboardType::URL;
    if (*name == "EmailAddress") return ui::UIKeyboardType::EmailAddress;
    return ui::UIKeyboardType::Default;
}

// The text a row shows for its value: the paired title when the row has titles, else the value's own
// text.
std::optional<std::string> displayText(const SettingsSpecifier& specifier, const std::optional<PlistValue>& value) {
    if (!value) return std::nullopt;
    if (auto title = specifier.titleForValue(*value)) return title;
    return value->stringValue();
}

}  // namespace

AppSettingsViewController::AppSettingsViewController() : AppSettingsViewController("Root") {}

AppSettingsViewController::AppSettingsViewController(std::string file)
    : UITableViewController(ui::UITableViewStyle::Grouped), file_(std::move(file)), lookup_(sharedTextLookup()) {
    setTitle(text("Settings"));
    updateDoneButton();
}

void AppSettingsViewController::setTextLookup(TextLookup lookup) { sharedTextLookup() = std::move(lookup); }

std::string AppSettingsViewController::text(std::string_view key) const {
    return lookup_ ? lookup_(key) : std::string(key);
}

void AppSettingsViewController::setShowDoneButton(bool show) {
    showDoneButton_ = show;
    updateDoneButton();
}

void AppSettingsViewController::updateDoneButton() {
    if (!showDoneButton_) {
        navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    // The action finds the screen again at each tap, so the screen does not own itself through it.
    auto item = ui::UIBarButtonItem::initWithBarButtonSystemItemTargetAction(ui::UIBarButtonSystemItem::Done, nullptr);
    navigationItem()->setRightBarButtonItem(item);
    if (!weak_from_this().expired()) {
        item->setAction(ui::targetAction(self<AppSettingsViewController>(), &AppSettingsViewController::dismiss));
    }
}

const SettingsReader& AppSettingsViewController::settingsReader() {
    if (!reader_) reader_.emplace(file_);
    return *reader_;
}

void AppSettingsViewController::dismiss() {
    // The screen is usually presented inside a navigation controller: close the presented ancestor.
    std::shared_ptr<ui::UIViewController> presented = self<ui::UIViewController>();
    while (presented && !presented->presentingViewController()) presented = presented->parentViewController();
    if (presented) presented->dismissViewControllerAnimatedCompletion(true, nullptr);
    if (auto d = delegate()) d->settingsViewControllerDidEnd(*this);
}

bool AppSettingsViewController::synchronizeSettings() {
    if (isViewLoaded()) tableView()->endEditing(true);
    return foundation::NSUserDefaults::standardUserDefaults()->synchronize();
}

void AppSettingsViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    if (const auto& title = settingsReader().title()) setTitle(title);
    // The Done button's action needs the shared owner, which the constructor could not reach.
    updateDoneButton();
}

void AppSettingsViewController::viewWillAppear(bool animated) {
    // Values may have changed while the screen was away (the list of choices stores one).
    tableView()->reloadData();
    UITableViewController::viewWillAppear(animated);
}

void AppSettingsViewController::viewWillDisappear(bool animated) {
    (void)synchronizeSettings();
    UITableViewController::viewWillDisappear(animated);
}

const SettingsSpecifier* AppSettingsViewController::specifierForIndexPath(const NSIndexPath& indexPath) {
    const auto& sections = settingsReader().sections();
    if (indexPath.section() < 0 || static_cast<std::size_t>(indexPath.section()) >= sections.size()) return nullptr;
    const auto& rows = sections[static_cast<std::size_t>(indexPath.section())].rows;
    if (indexPath.row() < 0 || static_cast<std::size_t>(indexPath.row()) >= rows.size()) return nullptr;
    return &rows[static_cast<std::size_t>(indexPath.row())];
}

NSInteger AppSettingsViewController::numberOfSectionsInTableView(UITableView&) {
    return static_cast<NSInteger>(settingsReader().sections().size());
}

NSInteger AppSettingsViewController::tableViewNumberOfRowsInSection(UITableView&, NSInteger section) {
    const auto& sections = settingsReader().sections();
    if (section < 0 || static_cast<std::size_t>(section) >= sections.size()) return 0;
    return static_cast<NSInteger>(sections[static_cast<std::size_t>(section)].rows.size());
}

std::optional<std::string> AppSettingsViewController::tableViewTitleForHeaderInSection(UITableView&,
                                                                                      NSInteger section) {
    const auto& sections = settingsReader().sections();
    if (section < 0 || static_cast<std::size_t>(section) >= sections.size()) return std::nullopt;
    const auto& group = sections[static_cast<std::size_t>(section)].group;
    return group ? group->title() : std::nullopt;
}

std::optional<std::string> AppSettingsViewController::tableViewTitleForFooterInSection(UITableView&,
                                                                                      NSInteger section) {
    const auto& sections = settingsReader().sections();
    if (section < 0 || static_cast<std::size_t>(section) >= sections.size()) return std::nullopt;
    const auto& group = sections[static_cast<std::size_t>(section)].group;
    return group ? group->footerText() : std::nullopt;
}

std::shared_ptr<UITableViewCell> AppSettingsViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    const SettingsSpecifier* specifier = specifierForIndexPath(indexPath);
    if (!specifier) return std::make_shared<UITableViewCell>(ui::UITableViewCellStyle::Default, std::nullopt);
    const std::string key = specifier->key().value_or("");
    const auto value = detail::storedValue(*specifier);
    std::weak_ptr<AppSettingsViewController> weak = self<AppSettingsViewController>();
    // A control's action finds its row again by key: cells are reused, and the screen may be gone.
    auto rowAction = [weak, key](auto body) {
        return [weak, key, body](UIControl& control) {
            auto me = weak.lock();
            if (!me) return;
            if (const SettingsSpecifier* s = me->settingsReader().specifierForKey(key)) body(*s, control);
        };
    };

    switch (specifier->type()) {
        case SettingsSpecifierType::ToggleSwitch: {
            auto cell = tableView.dequeueReusableCellWithIdentifier(kSwitchCell);
            if (!cell) {
                cell = std::make_shared<UITableViewCell>(ui::UITableViewCellStyle::Default, kSwitchCell);
                auto control = std::make_shared<ui::UISwitch>();
                control->sizeToFit();
                cell->setAccessoryView(control);
            }
            cell->setSelectionStyle(ui::UITableViewCellSelectionStyle::None);
            cell->textLabel()->setText(specifier->title());
            auto control = std::static_pointer_cast<ui::UISwitch>(cell->accessoryView());
            control->setOn(value && specifier->isOnValue(*value));
            control->removeAllTargetsForControlEvents(UIControlEvents::AllEvents);
            control->addTargetActionForControlEvents(
                rowAction([](const SettingsSpecifier& s, UIControl& c) {
                    detail::storeValue(s, static_cast<ui::UISwitch&>(c).isOn() ? s.trueValue() : s.falseValue());
                }),
                UIControlEvents::ValueChanged);
            return cell;
        }
        case SettingsSpecifierType::TextField: {
            auto cell = std::dynamic_pointer_cast<detail::SettingsTextFieldCell>(
                tableView.dequeueReusableCellWithIdentifier(kTextFieldCell));
            if (!cell) cell = std::make_shared<detail::SettingsTextFieldCell>(kTextFieldCell);
            cell->setSelectionStyle(ui::UITableViewCellSelectionStyle::None);
            cell->textLabel()->setText(specifier->title());
            const auto& field = cell->textField();
            field->setText(value ? value->stringValue() : std::nullopt);
            field->setSecureTextEntry(specifier->isSecure());
            field->setKeyboardType(keyboardTypeFor(specifier->keyboardType()));
            field->removeAllTargetsForControlEvents(UIControlEvents::AllEvents);
            field->addTargetActionForControlEvents(
                rowAction([](const SettingsSpecifier& s, UIControl& c) {
                    detail::storeValue(s, static_cast<ui::UITextField&>(c).text());
                }),
                UIControlEvents::EditingChanged);
            // Listening for Return makes the field give up the keyboard, as the phone's does.
            field->addTargetActionForControlEvents([](UIControl&) {}, UIControlEvents::EditingDidEndOnExit);
            cell->layoutSubviews();
            return cell;
        }
        case SettingsSpecifierType::Slider: {
            auto cell = std::dynamic_pointer_cast<detail::SettingsSliderCell>(
                tableView.dequeueReusableCellWithIdentifier(kSliderCell));
            if (!cell) cell = std::make_shared<detail::SettingsSliderCell>(kSliderCell);
            cell->setSelectionStyle(ui::UITableViewCellSelectionStyle::None);
            const auto& slider = cell->slider();
            slider->setMinimumValue(specifier->minimumValue());
            slider->setMaximumValue(specifier->maximumValue());
            slider->setValue(value ? value->floatValue() : specifier->minimumValue());
            slider->removeAllTargetsForControlEvents(UIControlEvents::AllEvents);
            slider->addTargetActionForControlEvents(
                rowAction([](const SettingsSpecifier& s, UIControl& c) {
                    detail::storeValue(s, static_cast<ui::UISlider&>(c).value());
                }),
                UIControlEvents::ValueChanged);
            cell->layoutSubviews();
            return cell;
        }
        case SettingsSpecifierType::MultiValue:
        case SettingsSpecifierType::TitleValue: {
            auto cell = tableView.dequeueReusableCellWithIdentifier(kValueCell);
            if (!cell) cell = std::make_shared<UITableViewCell>(ui::UITableViewCellStyle::Value1, kValueCell);
            const bool choice = specifier->type() == SettingsSpecifierType::MultiValue;
            cell->setSelectionStyle(choice ? ui::UITableViewCellSelectionStyle::Blue
                                           : ui::UITableViewCellSelectionStyle::None);
            cell->setAccessoryType(choice ? ui::UITableViewCellAccessoryType::DisclosureIndicator
                                          : ui::UITableViewCellAccessoryType::None);
            cell->textLabel()->setText(specifier->title());
            cell->detailTextLabel()->setText(displayText(*specifier, value));
            cell->detailTextLabel()->setTextAlignment(ui::NSTextAlignment::Right);
            cell->layoutSubviews();
            return cell;
        }
        case SettingsSpecifierType::Button:
        default: {
            auto cell = tableView.dequeueReusableCellWithIdentifier(kButtonCell);
            if (!cell) cell = std::make_shared<UITableViewCell>(ui::UITableViewCellStyle::Default, kButtonCell);
            cell->setSelectionStyle(ui::UITableViewCellSelectionStyle::Blue);
            cell->textLabel()->setText(specifier->title());
            return cell;
        }
    }
}

std::optional<NSIndexPath> AppSettingsViewController::tableViewWillSelectRowAtIndexPath(UITableView& tableView,
                                                                                       const NSIndexPath& indexPath) {
    const SettingsSpecifier* specifier = specifierForIndexPath(indexPath);
    if (!specifier) return std::nullopt;
    switch (specifier->type()) {
        case SettingsSpecifierType::MultiValue:
        case SettingsSpecifierType::Button:
            return indexPath;
        case SettingsSpecifierType::TextField:
            // A tap anywhere on the row starts typing into its field.
            if (auto cell = std::dynamic_pointer_cast<detail::SettingsTextFieldCell>(
                    tableView.cellForRowAtIndexPath(indexPath))) {
                cell->textField()->becomeFirstResponder();
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void AppSettingsViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    const SettingsSpecifier* specifier = specifierForIndexPath(indexPath);
    if (!specifier) return;
    if (specifier->type() == SettingsSpecifierType::Button) {
        tableView.deselectRowAtIndexPathAnimated(indexPath, true);
        // The delegate may reload or replace things; hand it a copy that outlives this call's lookups.
        const SettingsSpecifier tapped = *specifier;
        if (auto d = delegate()) d->settingsViewControllerButtonTappedForSpecifier(*this, tapped);
    } else if (specifier->type() == SettingsSpecifierType::MultiValue) {
        if (auto nav = navigationController()) {
            nav->pushViewControllerAnimated(std::make_shared<SettingsMultiValueViewController>(*specifier), true);
        }
    }
}

}  // namespace kit
